// The tool-type dialog: its kinds and codes, its texts from the text table, the choice,
// how it is left and its download animation. Offscreen.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QCoreApplication>
#include <QTest>
#include <vector>
#include <set>

#include "app_test_support.h"
#include "core/texts/text_table.h"
#include "tarvik/test/support.h"
#include "tool_groups.h"
#include "tool_type_dialog.h"
#include "tool_type_images.h"

namespace {

using tarvik::app::TMcGroupForm;
using tarvik::app::ToolTypeResult;
using tarvik::app::TPelPrgText;

// Each test gets the Qt application and a data folder under its own TempRoot member, with the
// Language subfolder in place before any text table is built.
class ToolTypeDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tarvik::apptest::ensureQtApp();
    // dataDir_ ends in a slash because filePath() and the text table append relative names such as
    // "Language/..." directly to it.
    dataDir_ = QString::fromStdString(root_.path().string()) + "/shared/";
    // The Language folder must exist beforehand. The text table tests show that saving never
    // creates it, so without it the seeded texts would stay unsaved.
    ASSERT_TRUE(QDir().mkpath(dataDir_ + "Language"));
  }
  // The file where TPelPrgText keeps the German texts, named "<culture>_TarvikAppText.xml" below
  // Language.
  QString filePath() const { return dataDir_ + "Language/de-DE_TarvikAppText.xml"; }

  tarvik::test::TempRoot root_;
  QString dataDir_;
};

TEST(ToolGroupItems, CodesFollowTheHostTypesWithoutTwentyAndTheTapsCrossTheirImages) {
  tarvik::apptest::ensureQtApp();  // the images are pixmaps
  const auto& items = tarvik::app::toolGroupItems();
  std::set<int> codes, images;
  for (const auto& item : items) {
    codes.insert(item.code);
    images.insert(item.image);
    EXPECT_FALSE(tarvik::app::toolTypeImage(item.image).isNull()) << item.caption;
    EXPECT_EQ(tarvik::app::toolTypeImage(item.image).size(), QSize(48, 37)) << item.caption;
  }
  // Codes run from 0 to 27, which is 28 values. With 20 missing and 27 distinct codes seen, the
  // set is exactly 0 to 27 without 20.
  EXPECT_EQ(codes.size(), 27u) << "every kind has its own code";
  EXPECT_EQ(images.size(), 27u) << "every kind has its own image";
  for (int missing : {20, 28, 29}) EXPECT_EQ(codes.count(missing), 0u) << missing;
  EXPECT_EQ(*codes.begin(), 0);
  EXPECT_EQ(*codes.rbegin(), 27);
  // The two taps sit at indices 13 and 14 with their images crossed: right-hand takes image 14 and
  // left-hand takes image 13.
  EXPECT_STREQ(items[13].caption, "Gewindebohrer Rechts");
  EXPECT_EQ(items[13].image, 14);
  EXPECT_STREQ(items[14].caption, "Gewindebohrer Links");
  EXPECT_EQ(items[14].image, 13);
  // Sections use the 1-based item number padded to two digits, so item 1 is "TOOL_ICON_01" and
  // item 27 is "TOOL_ICON_27".
  EXPECT_EQ(tarvik::app::toolIconSection(1), "TOOL_ICON_01");
  EXPECT_EQ(tarvik::app::toolIconSection(27), "TOOL_ICON_27");
  // The items use images 0 to 26 (see the table in EachItemShowsItsPictureAndGivesItsCode), so 27
  // lies past the end and gives a null pixmap.
  EXPECT_TRUE(tarvik::app::toolTypeImage(27).isNull());
}

TEST_F(ToolTypeDialogTest, AFreshTextTableGetsEveryCaptionAndHintAndKeepsTranslatedOnes) {
  {
    TPelPrgText text(dataDir_, "de-DE");
    TMcGroupForm form(nullptr, &text);
    EXPECT_EQ(form.gallery()->count(), 27);
    EXPECT_EQ(form.gallery()->item(0)->text(), "Schaftfräser");
    // Index 19 is the user-defined kind. Its tooltip equals its caption because the seeded Hint is
    // the German caption.
    EXPECT_EQ(form.gallery()->item(19)->toolTip(), "Benutzerdef. Werkzeug");
  }
  // The first opening saved the defaults of all 27 items.
  TPelPrgText stored(dataDir_, "de-DE");
  ASSERT_TRUE(QFile::exists(filePath()));
  for (int n = 1; n <= 27; ++n) {
    // n counts from 1 for the section names, but the item table is 0-based, hence n - 1.
    const QString german = QString::fromUtf8(tarvik::app::toolGroupItems()[static_cast<std::size_t>(n - 1)].caption);
    for (const char* key : {"Caption", "Hint"}) {
      // A value the lookup cannot produce. GetText leaves it unchanged on a miss, so a missing key
      // fails the comparison below instead of passing silently.
      QString value = "absent";
      EXPECT_TRUE(stored.GetText(tarvik::app::toolIconSection(n), key, value)) << n << key;
      EXPECT_EQ(value, german) << n << key;
    }
  }
  // A translator's texts are what the gallery shows.
  QDomElement first = stored.GetSectionNode(TPelPrgText::AdditiveSection, "TOOL_ICON_01", false);
  ASSERT_FALSE(first.isNull());
  stored.WriteAttr(first, "Caption", "End mill");
  stored.WriteAttr(first, "Hint", "Flat end mill");
  ASSERT_TRUE(stored.SaveIfModified());
  TPelPrgText edited(dataDir_, "de-DE");
  TMcGroupForm form(nullptr, &edited);
  EXPECT_EQ(form.gallery()->item(0)->text(), "End mill");
  EXPECT_EQ(form.gallery()->item(0)->toolTip(), "Flat end mill");
  // Item 2 was not edited, so it keeps its seeded German caption.
  EXPECT_EQ(form.gallery()->item(1)->text(), "Kugelfräser");
}

// Clicks the n-th gallery item (from 1) as the user would.
void clickItem(TMcGroupForm& form, int n) {
  QListWidget* gallery = form.gallery();
  QListWidgetItem* item = gallery->item(n - 1);
  // Scrolling first brings the item into the viewport. The rect of an item scrolled out of view
  // lies outside the viewport, and the click would miss.
  gallery->scrollToItem(item);
  // visualItemRect is in viewport coordinates, so the click goes to the viewport rather than the
  // list widget itself.
  QTest::mouseClick(gallery->viewport(), Qt::LeftButton, {}, gallery->visualItemRect(item).center());
}

// Pixmaps are compared as images in one fixed format, so equal pixels compare equal whatever
// format each pixmap holds natively.
QImage argb(const QPixmap& pixmap) { return pixmap.toImage().convertToFormat(QImage::Format_ARGB32); }

TEST_F(ToolTypeDialogTest, EachItemShowsItsPictureAndGivesItsCode) {
  // Lists the items in gallery order with code and image. The codes do not follow that order
  // (Schaftfräser 10, Bohrer 3), the user-defined kind has code 0, and the taps cross their
  // images.
  const struct {
    const char* caption;
    int code;
    int image;
  } items[] = {
      {"Schaftfräser", 10, 0},      {"Kugelfräser", 11, 1},        {"Radienfräser", 19, 2},
      {"Stirnfräser", 13, 3},       {"Formfräser", 15, 4},         {"Fasenfräser", 12, 5},
      {"Nutenfräser", 14, 6},       {"Konikfräser", 17, 7},        {"Schwalbenschwanz", 16, 8},
      {"Ballfräser", 18, 9},        {"Bohrer", 3, 10},             {"Reibahle", 6, 11},
      {"Bohrstange", 7, 12},        {"Gewindebohrer Rechts", 4, 14}, {"Gewindebohrer Links", 5, 13},
      {"Zentrierbohrer", 1, 15},    {"Senkbohrer", 2, 16},         {"Flachsenker", 8, 17},
      {"Fasensenker", 9, 18},       {"Benutzerdef. Werkzeug", 0, 19}, {"Gravierwerkzeug/Stichel", 21, 20},
      {"Holzspiralbohrer", 22, 21}, {"Hochvorschubfräser", 23, 22}, {"Gewindefräser", 24, 23},
      {"Tonnenform", 25, 24},       {"Kegelform", 26, 25},         {"Linsenform", 27, 26},
  };
  // The pictures tell the kinds apart, so a picture on the wrong item shows.
  for (int a = 0; a < 27; ++a) {
    // 27 images give 27 * 26 / 2 = 351 pairs, and each pair is compared once.
    for (int b = a + 1; b < 27; ++b)
      ASSERT_NE(argb(tarvik::app::toolTypeImage(a)), argb(tarvik::app::toolTypeImage(b))) << a << " " << b;
  }
  // With no text table, the gallery shows the built-in German captions from the table above.
  TMcGroupForm form(nullptr, nullptr);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_EQ(form.gallery()->count(), 27);
  for (int n = 1; n <= 27; ++n) {
    const auto& expected = items[n - 1];
    SCOPED_TRACE(expected.caption);
    const QListWidgetItem* item = form.gallery()->item(n - 1);
    EXPECT_EQ(item->text(), QString::fromUtf8(expected.caption));
    // The icon is drawn at 48x37, the native size checked in ToolGroupItems, so no scaling stands
    // between it and the reference image.
    EXPECT_EQ(argb(item->icon().pixmap(QSize(48, 37))), argb(tarvik::app::toolTypeImage(expected.image)));
    clickItem(form, n);
    // A click sets SelGroup at once, so OK is not needed to read the choice.
    EXPECT_EQ(form.SelGroup(), expected.code);
  }
}

TEST_F(ToolTypeDialogTest, OkWaitsForAClickAndTheLastClickedItemGivesTheCode) {
  TMcGroupForm form(nullptr, nullptr);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  // Before any click, OK is disabled and SelGroup already reports 0, the same code the
  // user-defined kind gives. Only OK's state tells whether a choice was made.
  EXPECT_FALSE(form.okButton()->isEnabled());
  EXPECT_EQ(form.SelGroup(), 0);
  clickItem(form, 3);
  EXPECT_TRUE(form.okButton()->isEnabled());
  EXPECT_EQ(form.SelGroup(), 19) << "Radienfräser";
  // Each click replaces the previous choice, and the last one is what SelGroup reports.
  clickItem(form, 14);
  EXPECT_EQ(form.SelGroup(), 4) << "Gewindebohrer Rechts";
  clickItem(form, 20);
  EXPECT_EQ(form.SelGroup(), 0) << "the user-defined kind is passed on like any other";
  EXPECT_TRUE(form.okButton()->isEnabled());
  EXPECT_FALSE(form.isFinished());
  QTest::mouseClick(form.okButton(), Qt::LeftButton);
  EXPECT_TRUE(form.isFinished());
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.modalResult(), ToolTypeResult::Ok);
  // SelGroup still holds the chosen code after the dialog has finished, here 0 from item 20.
  EXPECT_EQ(form.SelGroup(), 0);
}

// Every way out finishes and hides the dialog. Only Cancel and Esc give Cancel; the close box
// leaves the result None, like a dialog never answered.
TEST_F(ToolTypeDialogTest, CancelEscAndTheCloseBoxEachHideItWithTheirResult) {
  const struct {
    const char* how;
    void (*leave)(TMcGroupForm&);
    ToolTypeResult expected;
  } cases[] = {
      {"Cancel", [](TMcGroupForm& f) { QTest::mouseClick(f.cancelButton(), Qt::LeftButton); }, ToolTypeResult::Cancel},
      {"Esc", [](TMcGroupForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }, ToolTypeResult::Cancel},
      {"close box", [](TMcGroupForm& f) { f.close(); }, ToolTypeResult::None},
  };
  for (const auto& c : cases) {
    TMcGroupForm form(nullptr, nullptr);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form)) << c.how;
    // Item 11 is Bohrer with code 3, a nonzero code so that a kept choice can be seen.
    clickItem(form, 11);
    EXPECT_EQ(form.SelGroup(), 3) << c.how;
    c.leave(form);
    EXPECT_TRUE(form.isFinished()) << c.how;
    EXPECT_FALSE(form.isVisible()) << c.how;
    EXPECT_EQ(form.modalResult(), c.expected) << c.how;
  }
}

TEST_F(ToolTypeDialogTest, WorksByKeyboard) {
  // Keys pressed in the gallery (it has the focus, its first item is current, nothing is
  // chosen yet); the item chosen, OK enabled, the result.
  const struct {
    const char* name;
    std::vector<int> keys;
    int selGroup;
    bool okEnabled;
    ToolTypeResult result;  // None: still open
  } cases[] = {
      {"the focus alone chooses nothing; Enter then does nothing", {Qt::Key_Return}, 0, false, ToolTypeResult::None},
      {"Space chooses the current item", {Qt::Key_Space}, 10, true, ToolTypeResult::None},
      {"an arrow chooses the item it moves to", {Qt::Key_Right, Qt::Key_Right}, 19, true, ToolTypeResult::None},
      {"a row down", {Qt::Key_Right, Qt::Key_Down}, 17, true, ToolTypeResult::None},
      {"Enter confirms the chosen item", {Qt::Key_End, Qt::Key_Enter}, 27, true, ToolTypeResult::Ok},
      {"Esc cancels a choice", {Qt::Key_Right, Qt::Key_Escape}, 11, true, ToolTypeResult::Cancel},
  };
  // Traces of the table: Right, Right moves from item 1 to item 3, Radienfräser, code 19. Right,
  // Down goes from item 2 to item 8, Konikfräser, code 17, so at this size a row holds six items.
  // End reaches Linsenform, code 27.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TMcGroupForm form(nullptr, nullptr);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.gallery()->setFocus();
    // Lets the focus change take effect before the first key arrives.
    QCoreApplication::processEvents();
    for (const int key : c.keys) QTest::keyClick(form.gallery(), static_cast<Qt::Key>(key));
    EXPECT_EQ(form.SelGroup(), c.selGroup);
    EXPECT_EQ(form.okButton()->isEnabled(), c.okEnabled);
    // The dialog is finished exactly when the case expects a result other than None.
    EXPECT_EQ(form.isFinished(), c.result != ToolTypeResult::None);
    EXPECT_EQ(form.modalResult(), c.result);
  }
}

// The animation has four frames, and each tick moves one frame on and wraps, so ten ticks end at
// 10 mod 4 = 2. After downloadReady it finishes its current cycle: one tick reaches frame 3, and
// the next tick returns false, stops it and leaves the frame at 3.
TEST(DownloadAnimation, LoopsUntilTheDownloadIsReadyThenEndsItsCycle) {
  tarvik::app::DownloadAnimation animation(4);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(animation.tick());
  EXPECT_EQ(animation.frame(), 2) << "ten steps through four frames";
  animation.downloadReady();
  EXPECT_TRUE(animation.tick());
  EXPECT_EQ(animation.frame(), 3);
  EXPECT_FALSE(animation.tick()) << "stops at the end of the cycle";
  EXPECT_FALSE(animation.running());
  EXPECT_EQ(animation.frame(), 3);
  EXPECT_FALSE(animation.tick());
}

TEST_F(ToolTypeDialogTest, TheDialogsAnimationStopsAfterDownloadReady) {
  TMcGroupForm form(nullptr, nullptr);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_TRUE(form.animationRunning());
  form.DownloadReady();
  // The animation runs as soon as the dialog is shown. After DownloadReady it ends its cycle on
  // its own timer, so the test waits up to a minute for that.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form.animationRunning(); }, 60000));
}

}  // namespace
