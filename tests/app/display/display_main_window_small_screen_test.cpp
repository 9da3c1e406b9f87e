// The main window maximized on a 1366 x 768 screen (this test's Xvfb screen), as a user
// with a small laptop screen sees it with a part of three machine groups: the window stays
// on the screen, no caption or label of the ribbon and the side panel is cut (gallery items
// included: every machine group and tool type can be told apart by its caption), and so in
// the tool-type dialog of a new tool; every column of the two tool grids and of the
// material list is on the screen (no horizontal scroll bar).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>

#include "display_support.h"
#include "main_window_scene.h"
#include "tarvik/protocol/records.h"
#include "tarvik/protocol/shared_key.h"
#include "tool_type_dialog.h"
#include "core/data/material_table.h"
#include "windows/material_choice.h"
#include "windows/tool_table_form.h"

namespace tarvik::displaytest {
namespace {

// The shown columns of the view that do not end inside its viewport (by caption), and
// whether a horizontal scroll bar shows.
QStringList columnsOffScreen(QTableView& view) {
  QStringList off;
  const QHeaderView* header = view.horizontalHeader();
  for (int c = 0; c < header->count(); ++c) {
    if (header->isSectionHidden(c)) continue;
    if (header->sectionViewportPosition(c) + header->sectionSize(c) > view.viewport()->width())
      off << header->model()->headerData(c, Qt::Horizontal).toString();
  }
  if (view.horizontalScrollBar()->isVisible()) off << QStringLiteral("(a horizontal scroll bar)");
  return off;
}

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

  // The machine-group gallery shows all its groups side by side, without scrolling.
  EXPECT_EQ(w.GroupGallery()->horizontalScrollBar()->maximum(), 0);

  // The tool-type gallery: 4 columns for a window this low, as far as the panel's width
  // leaves items room for their whole captions (the starting width holds 3); all 27 types.
  ui::RibbonGallery* gallery = w.SqlForm()->ToolGroup();
  EXPECT_EQ(w.SqlForm()->toolGroupColumns(), 4);
  EXPECT_EQ(w.SqlForm()->shownToolGroupColumns(), 3);
  EXPECT_EQ(gallery->count(), 27);

  // The tool-type dialog of a new tool over this window: every kind by its whole caption.
  app::TMcGroupForm dialog(w.SqlForm(), scene.globals().PrgText.get());
  dialog.show();
  settle(300);
  const QStringList kinds = cutCaptions(dialog);
  EXPECT_TRUE(kinds.isEmpty()) << kinds.join(QLatin1Char('\n')).toStdString();
  EXPECT_LE(dialog.frameGeometry().height(), 768);
  dialog.close();

  // Every column of both tool grids on the screen.
  for (QTableView* view : {&w.SqlForm()->PrgTools(), &w.SqlForm()->DbTools()}) {
    const QStringList off = columnsOffScreen(*view);
    EXPECT_TRUE(off.isEmpty()) << view->objectName().toStdString() << ": " << off.join(", ").toStdString();
  }
  // The material list, as the choice places it over the tool table window.
  app::MaterialTable& materials = scene.dataModule().materials().MatTable;
  for (int id = 1; id <= 3; ++id) materials.setText(materials.appendRow(id, 1.0), QStringLiteral("DIN"), "C45");
  app::TMaterialForm list(scene.globals(), scene.dataModule(), scene.boxes(), &w);
  ASSERT_TRUE(list.BuildData(scene.globals().CommonDataDir, 0));
  list.placeOver(*w.SqlForm());
  list.show();
  settle(300);
  EXPECT_LE(list.frameGeometry().right(), 1366);
  const QStringList off = columnsOffScreen(list.MatView());
  EXPECT_TRUE(off.isEmpty()) << off.join(", ").toStdString();
  list.close();
}

}  // namespace
}  // namespace tarvik::displaytest
