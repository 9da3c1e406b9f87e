// The grid headers' section colour (offscreen): drawn pixel for pixel as a style sheet's
// section background of that colour draws it, and handed to the style with one palette
// per colour, so that the style's cache of section pictures (kept under the palette's
// identity) holds one picture per section instead of one per paint.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QProxyStyle>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QStyleOption>
#include <memory>
#include <set>

#include "app_test_support.h"
#include "windows/coloured_header.h"
#include "windows/fitted_header.h"

namespace tarvik::app {
namespace {

const QString kHeaderSheet =
    QStringLiteral("QHeaderView{color:black;font-family:'Segoe UI Semibold';font-size:15px;}");

// Fusion, noting the palette of every section it is asked to draw.
class SectionRecorder : public QProxyStyle {
 public:
  SectionRecorder() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_HeaderSection) {
      paletteKeys.insert(option->palette.cacheKey());
      buttons.insert(option->palette.color(QPalette::Button).rgb());
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }
  void forget() {
    paletteKeys.clear();
    buttons.clear();
  }
  mutable std::set<qint64> paletteKeys;
  mutable std::set<QRgb> buttons;
};

struct QtApp {
  QtApp() { apptest::ensureQtApp(); }
};

// A grid's column header (FittedHeader) or a row header over a model of 4 x 4.
struct Header : QtApp {
  explicit Header(const QString& sheet, Qt::Orientation orientation = Qt::Horizontal)
      : owned(orientation == Qt::Horizontal ? new FittedHeader : new ColouredHeader(Qt::Vertical)), header(*owned) {
    for (int c = 0; c < 4; ++c) {
      model.setHorizontalHeaderItem(c, new QStandardItem(QStringLiteral("Spalte %1").arg(c + 1)));
      model.setVerticalHeaderItem(c, new QStandardItem(QString::number(c + 1)));
    }
    header.setModel(&model);
    header.setStyle(&style);
    header.setStyleSheet(sheet);
    header.resize(orientation == Qt::Horizontal ? QSize(480, 30) : QSize(24, 120));
  }
  QImage paint() { return header.grab().toImage(); }
  QStandardItemModel model;
  SectionRecorder style;
  std::unique_ptr<ColouredHeader> owned;
  ColouredHeader& header;
};

TEST(HeaderSections, LookLikeAStyleSheetSectionOfTheSameColour) {
  const struct {
    const char* colour;
    Qt::Orientation orientation;
  } cases[] = {{"#FFE6C4", Qt::Horizontal}, {"#E9ECED", Qt::Horizontal}, {"#FFB56A", Qt::Vertical}};
  for (const auto& [colour, orientation] : cases) {
    SCOPED_TRACE(colour);
    Header sheet(kHeaderSheet + QStringLiteral("QHeaderView::section{background:%1;color:black;}").arg(colour),
                 orientation);
    Header own(kHeaderSheet, orientation);
    own.header.setSectionBackground(QColor(QString::fromLatin1(colour)));
    const QImage expected = sheet.paint();
    const QImage painted = own.paint();
    ASSERT_EQ(painted.size(), expected.size());
    EXPECT_TRUE(painted == expected);
    EXPECT_EQ(own.style.buttons, std::set<QRgb>{QColor(QString::fromLatin1(colour)).rgb()});
  }
}

TEST(HeaderSections, OnePaletteForEachColourOverRepeatedPaints) {
  Header own(kHeaderSheet);
  const QColor active(0xFF, 0xE6, 0xC4), inactive(0xE9, 0xEC, 0xED);
  own.header.setSectionBackground(active);
  for (int i = 0; i < 3; ++i) own.paint();
  EXPECT_EQ(own.style.paletteKeys.size(), 1u);

  // The active grid changes back and forth: each colour keeps its palette.
  own.style.forget();
  for (int i = 0; i < 3; ++i)
    for (const QColor& colour : {inactive, active}) {
      own.header.setSectionBackground(colour);
      own.paint();
    }
  EXPECT_EQ(own.style.paletteKeys.size(), 2u);
  EXPECT_EQ(own.style.buttons, (std::set<QRgb>{active.rgb(), inactive.rgb()}));
}

}  // namespace
}  // namespace tarvik::app
