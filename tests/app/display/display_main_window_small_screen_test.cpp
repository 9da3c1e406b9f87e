// The main window maximized on a 1366 x 768 screen (this test's Xvfb screen), as a user
// with a small laptop screen sees it with a part of three machine groups: the window stays
// on the screen, no caption or label of the ribbon and the side panel is cut, and the side
// panel's tool-type gallery has its 4 columns.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>

#include "display_support.h"
#include "main_window_scene.h"
#include "tarvik/protocol/records.h"
#include "tarvik/protocol/shared_key.h"
#include "windows/tool_table_form.h"

namespace tarvik::displaytest {
namespace {

TEST(MainWindowSmallScreen, NoRibbonOrSidePanelCaptionIsCut) {
  TARVIK_SKIP_WITHOUT_XVFB();
  MainWindowScene scene;
  ASSERT_TRUE(scene.start()) << scene.error.toStdString();
  ASSERT_EQ(QGuiApplication::primaryScreen()->size(), QSize(1366, 768));
  app::TZorMainForm& w = scene.window();
  // A part with three machine groups: the ribbon shows its group gallery too.
  if (auto key = protocol::openSharedKeyForWrite()) {
    protocol::PartRecord part;
    protocol::readPartRecord(*key, part);
    part.groups = {{1, "Machine Group-1"}, {3, "Machine Group-3"}, {5, "Machine Group-5"}};
    ASSERT_EQ(protocol::writePartRecord(*key, part), platform::RegStatus::Ok);
  }
  w.SqlForm()->LoadPartTools(false);
  settle(300);
  ASSERT_TRUE(w.GroupGallery()->isVisible());
  EXPECT_TRUE(w.isMaximized());
  EXPECT_LE(w.frameGeometry().width(), 1366);

  const QStringList ribbon = cutCaptions(*w.MainRibbon());
  EXPECT_TRUE(ribbon.isEmpty()) << ribbon.join(QLatin1Char('\n')).toStdString();
  QWidget* side = w.SqlForm()->findChild<QWidget*>(QStringLiteral("CmdPanel"));
  ASSERT_NE(side, nullptr);
  const QStringList panel = cutCaptions(*side);
  EXPECT_TRUE(panel.isEmpty()) << panel.join(QLatin1Char('\n')).toStdString();

  // The gallery: 4 columns on this screen, every type readable by its picture: the items
  // are at least as wide as the 48-pixel pictures and all of them can be reached.
  ui::RibbonGallery* gallery = w.SqlForm()->ToolGroup();
  EXPECT_EQ(w.SqlForm()->toolGroupColumns(), 4);
  EXPECT_GE(gallery->gridSize().width(), 48);
  EXPECT_EQ(gallery->count(), 27);
}

}  // namespace
}  // namespace tarvik::displaytest
