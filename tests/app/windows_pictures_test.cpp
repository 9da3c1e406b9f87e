// The program's own pictures: every picture a window names is built in and draws, and
// what has no picture (an unknown number, region or field, a damaged file) gives none,
// so that the window shows its text instead.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "app_test_support.h"
#include "core/pictures/pictures.h"
#include "core/pictures/tool_pictures.h"
#include "core/tools/tool_table.h"
#include "windows/language_dialog.h"
#include "windows/tool_grid_columns.h"

namespace tarvik::app {
namespace {

// Draws something: at least one pixel is not transparent.
bool drawsSomething(const QPixmap& picture) {
  // A null pixmap counts as drawing nothing, so a picture that failed to load fails the check
  // rather than passing vacuously.
  if (picture.isNull()) return false;
  // Pixels are read from a QImage copy, because a QPixmap's pixels cannot be read one by one.
  const QImage image = picture.toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) != 0) return true;
  // Reached only when every pixel has alpha 0, for example a fully transparent 32×32 render.
  return false;
}

class Pictures : public ::testing::Test {
 protected:
  // Pixmaps and icons need a Qt application object, so each test makes sure one exists before any
  // picture is built.
  void SetUp() override { apptest::ensureQtApp(); }
};

TEST_F(Pictures, EveryPictureAWindowNamesIsBuiltInAndDraws) {
  const QSize size(32, 32);
  // Each number is checked twice: rendered at 32×32, and as an icon, which has no size.
  for (int number : {image::EditTool, image::Settings, image::Waiting, image::Ready, image::OpenLibrary,
                     image::MachineGroups, image::Cancel, image::DeleteTool, image::OnlineData, image::Material,
                     image::ConnectFailed, image::Attention, image::Success, image::Connecting, image::JobCancelled,
                     image::CreateTool, image::DataOk}) {
    // The trace puts the failing number into the failure message, because the loop alone would not
    // show which entry failed.
    SCOPED_TRACE(number);
    EXPECT_TRUE(drawsSomething(picture(number, size)));
    EXPECT_FALSE(pictureIcon(number).isNull());
  }
  for (NamedPicture name : {NamedPicture::Ok, NamedPicture::FilterReset, NamedPicture::MultiDrag, NamedPicture::Logo,
                            NamedPicture::UsedMark}) {
    SCOPED_TRACE(static_cast<int>(name));
    EXPECT_TRUE(drawsSomething(picture(name, size)));
  }
  // Each language's flag follows its culture code, and no two languages share one.
  QStringList flags;
  for (const LanguageItem& language : languageItems()) {
    SCOPED_TRACE(language.culture);
    const QString file = flagFile(QString::fromLatin1(language.culture));
    EXPECT_TRUE(drawsSomething(renderPicture(file, QSize(48, 48))));
    // A repeated file name would mean two languages fall back to the same flag.
    EXPECT_FALSE(flags.contains(file));
    flags << file;
  }
  // Pins the mapping for one culture: "hu-HU" gives the file ":/pictures/flag_hu.svg".
  EXPECT_EQ(flagFile(u"hu-HU"), ":/pictures/flag_hu.svg");
  // Groups run from 0 to 4 inclusive, and edge types from 0 to 3; the values just past these ends
  // (5 and 4) are the out-of-range cases below.
  for (int group = 0; group <= 4; ++group) EXPECT_TRUE(drawsSomething(renderPicture(machineGroupFile(group), QSize(48, 48))));
  for (int edge = 0; edge < 4; ++edge) EXPECT_TRUE(drawsSomething(renderPicture(edgeTypeFile(edge), QSize(20, 20))));
  // Each tool type has a file of its own.
  QStringList toolTypes;
  // kToolTypeImageCount is the first index that is not valid, and the next test uses it as such.
  for (int type = 0; type < kToolTypeImageCount; ++type) {
    SCOPED_TRACE(type);
    EXPECT_TRUE(drawsSomething(renderPicture(toolTypeFile(type), QSize(48, 37))));
    EXPECT_FALSE(toolTypes.contains(toolTypeFile(type)));
    toolTypes << toolTypeFile(type);
  }
  // Every column that shows a header picture has one.
  for (const GridColumnDef& column : gridColumns()) {
    if (!column.headerImage) continue;
    // The column's field number indexes toolFieldDefs, and that field's name is the key
    // headerPictureFile looks up.
    const QString field = QString::fromUtf8(toolFieldDefs()[static_cast<std::size_t>(column.field)].name);
    SCOPED_TRACE(field.toStdString());
    EXPECT_FALSE(pictureIcon(headerPictureFile(field)).isNull());
  }
}

TEST_F(Pictures, WhatHasNoPictureGivesNone) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString damaged = dir.filePath(QStringLiteral("damaged.svg"));
  {
    // The inner scope closes the file, so its truncated SVG is on disk before it is rendered.
    QFile file(damaged);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 32 32\"><path d=\"M0 0");
  }
  // Each case names a file that should have no picture, so that both the renderer and the icon
  // builder return null for it.
  const struct {
    const char* name;
    QString file;
  } cases[] = {
      {"an unknown number", pictureFile(5)},
      {"a region without a flag", flagFile(u"xx-XX")},
      {"a culture without a region", flagFile(u"de")},
      {"an edge type out of range", edgeTypeFile(4)},
      {"a group picture out of range", machineGroupFile(5)},
      {"a tool type out of range", toolTypeFile(kToolTypeImageCount)},
      {"a negative tool type", toolTypeFile(-1)},
      {"a negative edge type", edgeTypeFile(-1)},
      {"a field without a header picture", headerPictureFile(u"ToolName")},
      {"a missing file", QStringLiteral(":/pictures/missing.svg")},
      {"a damaged file", damaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(renderPicture(c.file, QSize(32, 32)).isNull());
    EXPECT_TRUE(pictureIcon(c.file).isNull());
  }
  // Even a valid picture renders to nothing when asked for an empty size.
  EXPECT_TRUE(renderPicture(pictureFile(image::Material), QSize()).isNull());
}

}  // namespace
}  // namespace tarvik::app
