// The pictures the tool grids show: the tool type of every gallery code and the used mark,
// in the grid's picture size, with their texts kept as tooltip and accessible text and for
// the find box. Offscreen.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <optional>
#include <set>

#include "app_test_support.h"
#include "core/pictures/tool_pictures.h"
#include "core/tools/tool_table.h"
#include "tarvik/test/support.h"
#include "windows/tool_grid_columns.h"
#include "windows/tool_grid_model.h"
#include "windows/tool_grid_view.h"

namespace tarvik::app {
namespace {

// True when the picture has at least one pixel that is not transparent.
bool drawsSomething(const QPixmap& picture) {
  const QImage image = picture.toImage();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) != 0) return true;
  return false;
}

class GridPictures : public ::testing::Test {
 protected:
  void SetUp() override { apptest::ensureQtApp(); }
  // One row per value of `field`, the rest null.
  void fill(int field, const std::vector<QVariant>& values) {
    table_.open();
    for (const QVariant& v : values) {
      ToolRow row;
      row.set(field, v);
      table_.append(row);
    }
  }

  test::TempRoot root_;
  ToolTable table_;
};

TEST_F(GridPictures, EveryGalleryCodeShowsItsToolTypePicture) {
  std::vector<QVariant> codes;
  for (const ToolTypeItem& item : toolTypeItems()) codes.push_back(item.code);
  fill(ToolField::MCToolType, codes);
  const int column = gridColumnIndex(ToolField::MCToolType);
  for (GridKind grid : {GridKind::Part, GridKind::Library}) {
    ToolTableModel model(table_, grid);
    ASSERT_EQ(model.rowCount(), static_cast<int>(codes.size()));
    std::set<QByteArray> distinct;
    for (int r = 0; r < model.rowCount(); ++r) {
      const ToolTypeItem& item = toolTypeItems()[static_cast<std::size_t>(r)];
      SCOPED_TRACE(item.caption);
      const QModelIndex index = model.index(r, column);
      const QVariant decoration = index.data(Qt::DecorationRole);
      ASSERT_EQ(decoration.typeId(), QMetaType::QPixmap);
      const QPixmap picture = decoration.value<QPixmap>();
      EXPECT_FALSE(picture.isNull());
      EXPECT_EQ(picture.size(), kGridPictureSize);
      EXPECT_TRUE(drawsSomething(picture));
      const QImage image = picture.toImage();
      distinct.insert(QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()));
      // The picture replaces the text; the caption stays tooltip and accessible text.
      EXPECT_EQ(index.data(Qt::DisplayRole).toString(), QString());
      EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), toolTypeCaption(item.code));
      EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(), toolTypeCaption(item.code));
      EXPECT_EQ(index.data(ImageIndexRole).toInt(), item.columnImage);
    }
    EXPECT_EQ(distinct.size(), codes.size()) << "every kind has its own picture";
  }
}

TEST_F(GridPictures, CodesOutsideTheGalleryAndTheUsedMark) {
  // 28 shows the picture of 27; an unknown code keeps its number as text.
  const struct {
    QVariant code;
    bool picture;
    const char* text;
  } types[] = {{28, true, ""}, {20, false, "20"}, {QVariant(), false, ""}};
  std::vector<QVariant> values;
  for (const auto& c : types) values.push_back(c.code);
  fill(ToolField::MCToolType, values);
  {
    ToolTableModel model(table_, GridKind::Part);
    const int column = gridColumnIndex(ToolField::MCToolType);
    for (int r = 0; r < model.rowCount(); ++r) {
      SCOPED_TRACE(types[r].code.toString().toStdString());
      const QModelIndex index = model.index(r, column);
      EXPECT_EQ(model.cellPicture(index).isNull(), !types[r].picture);
      EXPECT_EQ(index.data(Qt::DisplayRole).toString(), QString::fromUtf8(types[r].text));
    }
    EXPECT_EQ(model.cellPicture(model.index(0, column)).toImage(),
              smallToolTypeImage(toolTypeItems().back().columnImage, kGridPictureSize).toImage());
  }
  // Each type's column shows the gallery item's drawing, also the two taps whose column
  // image numbers cross the gallery's.
  {
    std::vector<QVariant> codes;
    for (const ToolTypeItem& item : toolTypeItems()) codes.push_back(item.code);
    fill(ToolField::MCToolType, codes);
    ToolTableModel model(table_, GridKind::Part);
    const int column = gridColumnIndex(ToolField::MCToolType);
    for (int r = 0; r < model.rowCount(); ++r) {
      const ToolTypeItem& item = toolTypeItems()[static_cast<std::size_t>(r)];
      SCOPED_TRACE(item.caption);
      EXPECT_EQ(model.cellPicture(model.index(r, column)).toImage(),
                toolTypeImage(item.image, kGridPictureSize).toImage());
    }
  }

  // The used mark: a tick for a used tool in both grids, nothing for an unused one.
  const struct {
    QVariant used;
    bool tick;
  } marks[] = {{1, true}, {2, false}, {0, false}, {QVariant(), false}};
  values.clear();
  for (const auto& m : marks) values.push_back(m.used);
  fill(ToolField::IsUsed, values);
  const int column = gridColumnIndex(ToolField::IsUsed);
  for (GridKind grid : {GridKind::Part, GridKind::Library}) {
    ToolTableModel model(table_, grid);
    for (int r = 0; r < model.rowCount(); ++r) {
      SCOPED_TRACE(marks[r].used.toString().toStdString());
      const QModelIndex index = model.index(r, column);
      const QVariant decoration = index.data(Qt::DecorationRole);
      EXPECT_EQ(decoration.isValid(), marks[r].tick);
      EXPECT_EQ(index.data(Qt::DisplayRole).toString(), QString());
      EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString(), marks[r].tick ? QStringLiteral("✔") : QString());
      if (!marks[r].tick) continue;
      const QPixmap tick = decoration.value<QPixmap>();
      EXPECT_EQ(tick.size(), kGridPictureSize);
      EXPECT_TRUE(drawsSomething(tick));
    }
  }
}

TEST_F(GridPictures, TheFindBoxStillFindsTheTextsOfPictureCells) {
  fill(ToolField::MCToolType, {10, 3});
  ToolTableModel model(table_, GridKind::Library);
  ToolGridFilter filter;
  filter.setSourceModel(&model);
  filter.setFindText(QStringLiteral("kugel"));  // no match
  EXPECT_EQ(filter.rowCount(), 0);
  filter.setFindText(QStringLiteral("schaftfr"));
  ASSERT_EQ(filter.rowCount(), 1);
  EXPECT_EQ(filter.index(0, gridColumnIndex(ToolField::MCToolType)).data(ImageIndexRole).toInt(), 0);
}

TEST(ToolPictures, SizesAndIndicesOutsideTheImages) {
  apptest::ensureQtApp();
  for (int i = 0; i < kToolTypeImageCount; ++i) {
    EXPECT_EQ(toolTypeImage(i).size(), kToolTypeImageSize) << i;
    EXPECT_EQ(toolTypeImage(i, QSize(13, 40)).size(), QSize(13, 40)) << i;
  }
  for (int bad : {-1, kToolTypeImageCount}) {
    EXPECT_TRUE(toolTypeImage(bad).isNull()) << bad;
    EXPECT_TRUE(toolTypeImage(bad, kGridPictureSize).isNull()) << bad;
  }
  EXPECT_TRUE(toolTypeImage(0, QSize()).isNull());
  EXPECT_TRUE(usedMarkPicture(QSize(0, 20)).isNull());
}

}  // namespace
}  // namespace tarvik::app

namespace tarvik::app {
namespace {

// The toolkit makes a drag cursor from the picture with its hotspot at the centre: the
// drop lands there, so the arrow's tip must be drawn there, every other part of the
// picture right of and below it (within the pixel its outline shades).
TEST(DragCursor, TheArrowsTipIsTheHotspot) {
  apptest::ensureQtApp();
  const QPixmap pixmap = ToolGridView::dragCursor();
  ASSERT_FALSE(pixmap.isNull());
  const QPoint hotspot = QCursor(pixmap).hotSpot();
  const QImage image = pixmap.toImage();
  EXPECT_GT(qAlpha(image.pixel(hotspot)), 128) << "the tip";
  int drawn = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) == 0) continue;
      ++drawn;
      // The outline's edge may shade the pixel before the tip.
      EXPECT_TRUE(x >= hotspot.x() - 1 && y >= hotspot.y() - 1) << "drawn at " << x << "," << y;
    }
  EXPECT_GT(drawn, 200);  // the arrow and the rows, not a dot
}

}  // namespace
}  // namespace tarvik::app
