// The row test of the tool filters (tool types, the three ranges, combinations, missing
// values) and what the side panel's handlers do to the filter, the tables' filtering and
// the panel's components (the panel over stand-alone components, offscreen).
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QToolButton>
#include <optional>

#include "app_test_support.h"
#include "core/texts/ui_kinds.h"
#include "tarvik/test/support.h"
#include "windows/tool_filter_panel.h"
#include "windows/tool_filters.h"

namespace tarvik::app {
namespace {

// A row; nullopt leaves the field null.
ToolRow tool(std::optional<int> type, std::optional<double> diameter, std::optional<double> depth,
             std::optional<double> radius) {
  ToolRow r;
  if (type) r.set(ToolField::MCToolType, *type);
  if (diameter) r.set(ToolField::OverallDiameter, *diameter);
  if (depth) r.set(ToolField::CuttingDepth, *depth);
  if (radius) r.set(ToolField::CornerRadius, *radius);
  return r;
}

TToolFilterRec filterOf(std::vector<int> codes, const char* diam, const char* cut, const char* rad) {
  TToolFilterRec f;
  f.Types = ToolTypesText(codes);
  ParseRangeFilter(f, RangeDiameter, QString::fromUtf8(diam));
  ParseRangeFilter(f, RangeCuttingDepth, QString::fromUtf8(cut));
  ParseRangeFilter(f, RangeCornerRadius, QString::fromUtf8(rad));
  ToolFilterActive(f, true);
  return f;
}

TEST(ToolFilters, TypesTextHoldsEachCodeBetweenBlanks) {
  EXPECT_EQ(ToolTypesText({}), " ");
  EXPECT_EQ(ToolTypesText({10, 11}), " 10 11 ");
  EXPECT_EQ(ToolTypesText({0}), " 0 ");
}

TEST(ToolFilters, RowTestTable) {
  const ToolRow endMill10 = tool(10, 10, 22, 0);
  const ToolRow ball6 = tool(11, 6, 12, 3);
  const ToolRow drill = tool(3, 8.5, 40, std::nullopt);
  const ToolRow userDefined = tool(0, 5, 10, 0.5);
  const ToolRow noType = tool(std::nullopt, 10, 22, 0);
  const ToolRow empty = tool(std::nullopt, std::nullopt, std::nullopt, std::nullopt);
  const ToolRow type1 = tool(1, 3, 5, 0);

  const struct {
    const char* what;
    TToolFilterRec filter;
    const ToolRow& row;
    bool passes;
  } cases[] = {
      {"no criterion", filterOf({}, "", "", ""), noType, true},
      {"type listed", filterOf({10, 11}, "", "", ""), ball6, true},
      {"type not listed", filterOf({10, 11}, "", "", ""), drill, false},
      {"code 1 is not code 10", filterOf({10}, "", "", ""), type1, false},
      {"code 10 is not code 1", filterOf({1}, "", "", ""), endMill10, false},
      {"user-defined tools are type 0", filterOf({0}, "", "", ""), userDefined, true},
      {"no type passes no type filter", filterOf({0}, "", "", ""), noType, false},
      {"no type, other codes", filterOf({10, 11, 3}, "", "", ""), noType, false},
      {"diameter inside", filterOf({}, "5-10", "", ""), endMill10, true},
      {"diameter below", filterOf({}, "7-10", "", ""), ball6, false},
      {"diameter above", filterOf({}, "-8", "", ""), endMill10, false},
      {"diameter single number", filterOf({}, "8.5", "", ""), drill, true},
      {"diameter open end", filterOf({}, "9-", "", ""), endMill10, true},
      {"depth inside", filterOf({}, "", "20-25", ""), endMill10, true},
      {"depth outside", filterOf({}, "", "20-25", ""), drill, false},
      {"missing radius reads 0", filterOf({}, "", "", "0"), drill, true},
      {"radius 0 rejects a ball", filterOf({}, "", "", "0"), ball6, false},
      {"radius range", filterOf({}, "", "", "2-4"), ball6, true},
      {"missing diameter reads 0", filterOf({}, "-1", "", ""), empty, true},
      {"missing diameter outside", filterOf({}, "1-", "", ""), empty, false},
      {"type and diameter pass", filterOf({10, 11}, "5-10", "", ""), ball6, true},
      {"type passes, diameter fails", filterOf({10, 11}, "7-", "", ""), ball6, false},
      {"all four pass", filterOf({10}, "10", "22", "0"), endMill10, true},
      {"all but radius pass", filterOf({10}, "10", "22", "1-"), endMill10, false},
      {"all but depth pass", filterOf({0}, "5", "-9", "0.5"), userDefined, false},
      {"a-b reversed passes nothing", filterOf({}, "10-5", "", ""), endMill10, false},
  };
  for (const auto& c : cases) EXPECT_EQ(ToolFilterAccepts(c.filter, c.row), c.passes) << c.what;
}

TEST(ToolFilters, FlagsInForceDecideNotTheBounds) {
  // Bounds without their flag do not count until a recomputation switches the flag on.
  TToolFilterRec f;
  f.DiamMin = 20;
  f.DiamMax = 30;
  const ToolRow row = tool(10, 10, 22, 0);
  EXPECT_FALSE(ToolFilterActive(f, false));
  EXPECT_TRUE(ToolFilterAccepts(f, row));
  EXPECT_TRUE(ToolFilterActive(f, true));
  EXPECT_TRUE(f.DiamOn);
  EXPECT_FALSE(ToolFilterAccepts(f, row));
  // A NaN bound counts as a bound.
  TToolFilterRec nan;
  nan.RadMax = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(ToolFilterActive(nan, true));
  EXPECT_TRUE(nan.RadOn);
  // A lone blank is no type criterion.
  TToolFilterRec blank;
  blank.Types = QStringLiteral(" ");
  EXPECT_FALSE(ToolFilterActive(blank, true));
  ClearToolFilter(f);
  EXPECT_FALSE(ToolFilterActive(f, false));
  EXPECT_EQ(f.DiamMax, 0);
  EXPECT_TRUE(f.Types.isEmpty());
}

TEST(ToolFilters, StateFollowsTheHandlersSteps) {
  ToolFilterState s;
  const ToolRow ball6 = tool(11, 6, 12, 3);
  const ToolRow drill = tool(3, 8.5, 40, std::nullopt);
  EXPECT_FALSE(s.filtered());
  EXPECT_TRUE(s.accepts(drill));

  // Types: checking filters, unchecking the last item leaves " ", no criterion.
  EXPECT_TRUE(s.typesChanged({11}));
  EXPECT_FALSE(s.accepts(drill));
  EXPECT_TRUE(s.accepts(ball6));
  EXPECT_FALSE(s.typesChanged({}));
  EXPECT_EQ(s.filter().Types, " ");
  EXPECT_TRUE(s.accepts(drill));

  // A lone minus is in force at once; the next recomputation switches it off.
  EXPECT_TRUE(s.rangeValidated(RangeDiameter, QStringLiteral("-")));
  EXPECT_FALSE(s.accepts(ball6));
  EXPECT_FALSE(s.typesChanged({}));
  EXPECT_FALSE(s.filter().DiamOn);

  // The box unchecked keeps the criteria; checked again filters by them.
  EXPECT_TRUE(s.rangeValidated(RangeCuttingDepth, QStringLiteral("10-20")));
  EXPECT_FALSE(s.filterBoxChanged(false));
  EXPECT_TRUE(s.accepts(drill));
  EXPECT_TRUE(s.filter().CutOn);
  EXPECT_TRUE(s.filterBoxChanged(true));
  EXPECT_FALSE(s.accepts(drill));
  EXPECT_TRUE(s.accepts(ball6));

  // An empty range text switches that range off; with no criterion left nothing is filtered.
  EXPECT_FALSE(s.rangeValidated(RangeCuttingDepth, QString()));
  EXPECT_FALSE(s.filterBoxChanged(true));  // checking with no criterion leaves it unchecked

  s.typesChanged({3});
  s.rangeValidated(RangeCornerRadius, QStringLiteral("0"));
  s.reset();
  EXPECT_FALSE(s.filtered());
  EXPECT_TRUE(s.filter().Types.isEmpty());
  EXPECT_FALSE(s.filter().RadOn || s.filter().TypesOn);
}

// The panel over stand-alone components; the row test it gives the grids is recorded.
class FilterPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int code : {10, 11, 3, 0}) {
      auto* item = new QListWidgetItem(QString::number(code), &gallery_);
      item->setData(Qt::UserRole, code);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
    ToolFilterWidgets w;
    w.toolGroup = &gallery_;
    w.filterOk = &filterOk_;
    w.resetFilterBtn = &reset_;
    w.ranges = {&diam_, &cut_, &rad_};
    panel_ = std::make_unique<ToolFilterPanel>(w, updating_, [this](ToolGridFilter::RowTest t) {
      EXPECT_TRUE(updating_);  // the grids change inside a handler
      test_ = std::move(t);
      ++applied_;
    });
  }
  bool passes(const ToolRow& row) const { return !test_ || test_(row); }
  void check(int index, bool on) { gallery_.item(index)->setCheckState(on ? Qt::Checked : Qt::Unchecked); }
  void type(QLineEdit& box, const char* text) {
    box.setText(QString::fromUtf8(text));
    emit box.editingFinished();
  }

  struct QtApp {
    QtApp() { apptest::ensureQtApp(); }
  } app_;  // before the widgets
  test::TempRoot root_;
  ui::RibbonGallery gallery_;
  QCheckBox filterOk_;
  QToolButton reset_;
  QLineEdit diam_, cut_, rad_;
  bool updating_ = false;
  ToolGridFilter::RowTest test_;
  int applied_ = 0;
  std::unique_ptr<ToolFilterPanel> panel_;
  const ToolRow endMill10_ = tool(10, 10, 22, 0);
  const ToolRow ball6_ = tool(11, 6, 12, 3);
  const ToolRow drill_ = tool(3, 8.5, 40, std::nullopt);
};

TEST_F(FilterPanel, GalleryChecksFilterByTypeAndDriveTheFilterBox) {
  check(1, true);
  EXPECT_EQ(panel_->Filter().Types, " 11 ");
  EXPECT_TRUE(filterOk_.isChecked());
  EXPECT_TRUE(passes(ball6_));
  EXPECT_FALSE(passes(endMill10_));
  check(2, true);
  EXPECT_EQ(panel_->Filter().Types, " 11 3 ");
  EXPECT_TRUE(passes(drill_));
  check(1, false);
  check(2, false);
  EXPECT_EQ(panel_->Filter().Types, " ");
  EXPECT_FALSE(filterOk_.isChecked());
  EXPECT_FALSE(test_);
  EXPECT_FALSE(updating_);
  // A caption change is no click.
  const int before = applied_;
  gallery_.item(0)->setText(QStringLiteral("Schaftfräser"));
  EXPECT_EQ(applied_, before);
}

TEST_F(FilterPanel, RangeBoxesFilterOnValidationOnly) {
  diam_.setText(QStringLiteral("5-9"));
  EXPECT_FALSE(filterOk_.isChecked());  // not validated yet
  emit diam_.editingFinished();
  EXPECT_TRUE(filterOk_.isChecked());
  EXPECT_TRUE(passes(ball6_));
  EXPECT_TRUE(passes(drill_));
  EXPECT_FALSE(passes(endMill10_));
  type(rad_, "0");
  EXPECT_FALSE(passes(ball6_));
  EXPECT_TRUE(passes(drill_));  // no corner radius reads 0
  // Another sender does nothing.
  QLineEdit stranger;
  stranger.setText(QStringLiteral("100"));
  const int before = applied_;
  panel_->FindDiamPropertiesValidate(&stranger);
  panel_->FindDiamPropertiesValidate(nullptr);
  EXPECT_EQ(applied_, before);
  // Emptied boxes switch their ranges off.
  type(diam_, "");
  type(rad_, " ");
  EXPECT_FALSE(filterOk_.isChecked());
  EXPECT_FALSE(test_);
}

TEST_F(FilterPanel, TheFilterBoxSwitchesFilteringAndKeepsTheCriteria) {
  // Checking with no criterion leaves the box unchecked.
  filterOk_.setChecked(true);
  EXPECT_FALSE(filterOk_.isChecked());
  EXPECT_FALSE(test_);

  check(0, true);
  type(cut_, "20-25");
  ASSERT_TRUE(filterOk_.isChecked());
  EXPECT_TRUE(passes(endMill10_));
  EXPECT_FALSE(passes(ball6_));

  filterOk_.setChecked(false);
  EXPECT_FALSE(test_);
  EXPECT_TRUE(panel_->Filter().TypesOn);
  EXPECT_EQ(cut_.text(), "20-25");
  EXPECT_EQ(gallery_.item(0)->checkState(), Qt::Checked);

  filterOk_.setChecked(true);
  EXPECT_TRUE(filterOk_.isChecked());
  EXPECT_TRUE(passes(endMill10_));
  EXPECT_FALSE(passes(ball6_));

  // A lone minus is in force until the box is checked again.
  type(cut_, "");
  check(0, false);
  type(diam_, "-");
  EXPECT_TRUE(filterOk_.isChecked());
  EXPECT_FALSE(passes(ball6_));
  filterOk_.setChecked(false);
  filterOk_.setChecked(true);
  EXPECT_FALSE(filterOk_.isChecked());
  EXPECT_FALSE(test_);
}

TEST_F(FilterPanel, ResetClearsEverythingWithoutValidating) {
  check(0, true);
  check(3, true);
  type(diam_, "5-");
  type(rad_, "0");
  ASSERT_TRUE(filterOk_.isChecked());
  reset_.click();
  EXPECT_FALSE(filterOk_.isChecked());
  for (int i = 0; i < gallery_.count(); ++i) EXPECT_EQ(gallery_.item(i)->checkState(), Qt::Unchecked);
  EXPECT_TRUE(diam_.text().isEmpty());
  EXPECT_TRUE(rad_.text().isEmpty());
  EXPECT_TRUE(panel_->Filter().Types.isEmpty());
  EXPECT_FALSE(panel_->Filter().DiamOn || panel_->Filter().RadOn || panel_->Filter().TypesOn);
  EXPECT_FALSE(test_);
  EXPECT_FALSE(updating_);
  // Checking a type afterwards filters by that type alone.
  check(2, true);
  EXPECT_EQ(panel_->Filter().Types, " 3 ");
  EXPECT_TRUE(passes(drill_));
  EXPECT_FALSE(passes(endMill10_));
}

}  // namespace
}  // namespace tarvik::app
