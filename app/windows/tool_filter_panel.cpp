/*
 * Binds the side panel's widgets to ToolFilterPanel's handlers, each run through guarded so that
 * an exception becomes a warning. Every handler works under a FlagScope on the shared updating
 * flag, and the itemChanged and FilterOkClick checks test that flag to ignore the changes the
 * handler makes itself. The handler passes the user's action to ToolFilterState, then showFiltered
 * gives the grids the state's row test (or none) and mirrors the state in the check box.
 * keepCurrentShown, hooked up in attachFilters, keeps each table's current row among the rows
 * shown while filtered.
 */
#include "tool_filter_panel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <exception>
#include <utility>

#include "core/texts/ui_kinds.h"
#include "flag_scope.h"
#include "tool_table_form.h"

namespace tarvik::app {
namespace {

// Runs a handler from a Qt event: no exception may leave it.
template <typename Handler>
void guarded(const char* what, Handler&& handler) {
  // Exceptions must not leave a slot called from the Qt event loop, so every exception is logged
  // with the handler's name and dropped.
  try {
    handler();
  } catch (const std::exception& e) {
    qWarning("TarvikApp: %s failed: %s", what, e.what());
  } catch (...) {
    qWarning("TarvikApp: %s failed", what);
  }
}

}  // namespace

ToolFilterPanel::ToolFilterPanel(const ToolFilterWidgets& widgets, bool& updating, ApplyRowTest apply,
                                 QObject* parent)
    : QObject(parent), widgets_(widgets), updating_(updating), apply_(std::move(apply)) {
  if (widgets_.toolGroup) {
    // The gallery reports every change of an item, its caption included: only a change of
    // the checked items is a click.
    connect(widgets_.toolGroup, &QListWidget::itemChanged, this, [this] {
      // itemChanged also fires for caption changes and for unchecking during reset, so only a real
      // change of the checked set, compared with lastCodes_, refilters.
      if (updating_ || checkedCodes() == lastCodes_) return;
      guarded("the tool-type filter", [this] { ToolGroupItemClick(); });
    });
  }
  if (widgets_.filterOk)
    connect(widgets_.filterOk, &QCheckBox::toggled, this, [this] { guarded("the filter box", [this] { FilterOkClick(); }); });
  if (widgets_.resetFilterBtn)
    connect(widgets_.resetFilterBtn, &QAbstractButton::clicked, this,
            [this] { guarded("the filter reset", [this] { ResetFilterBtnClick(); }); });
  for (QLineEdit* box : widgets_.ranges) {
    if (!box) continue;
    connect(box, &QLineEdit::editingFinished, this,
            [this, box] { guarded("the range filter", [this, box] { FindDiamPropertiesValidate(box); }); });
  }
}

std::vector<int> ToolFilterPanel::checkedCodes() const {
  std::vector<int> codes;
  if (!widgets_.toolGroup) return codes;
  for (int i = 0; i < widgets_.toolGroup->count(); ++i) {
    const QListWidgetItem* item = widgets_.toolGroup->item(i);
    // Only fully checked items count; codes follow the gallery's item order.
    if (item->checkState() == Qt::Checked) codes.push_back(item->data(Qt::UserRole).toInt());
  }
  return codes;
}

void ToolFilterPanel::showFiltered() {
  if (state_->filtered()) {
    // The test captures the shared state rather than this, so the grids can still call it while
    // the panel is torn down, and it reads the state as it is at each call.
    apply_([state = state_](const ToolRow& row) { return state->accepts(row); });
  } else {
    // An empty row test makes the grids show every row.
    apply_({});
  }
  // This runs under the updating flag, so the toggled signal it may raise returns at once in
  // FilterOkClick.
  if (widgets_.filterOk) widgets_.filterOk->setChecked(state_->filtered());
}

void ToolFilterPanel::ToolGroupItemClick() {
  FlagScope scope(updating_);
  // lastCodes_ is set first so the itemChanged guard compares against the codes the filter now
  // holds.
  lastCodes_ = checkedCodes();
  state_->typesChanged(lastCodes_);
  showFiltered();
}

void ToolFilterPanel::FindDiamPropertiesValidate(QObject* sender) {
  int which = -1;
  for (std::size_t i = 0; i < widgets_.ranges.size(); ++i)
    if (sender && widgets_.ranges[i] == sender) which = static_cast<int>(i);
  // Any sender other than the three range boxes, including null, is ignored.
  if (which < 0) return;
  FlagScope scope(updating_);
  state_->rangeValidated(which, widgets_.ranges[static_cast<std::size_t>(which)]->text());
  showFiltered();
}

void ToolFilterPanel::FilterOkClick() {
  if (updating_ || !widgets_.filterOk) return;
  FlagScope scope(updating_);
  state_->filterBoxChanged(widgets_.filterOk->isChecked());
  showFiltered();
}

void ToolFilterPanel::ResetFilterBtnClick() {
  FlagScope scope(updating_);
  if (widgets_.filterOk) widgets_.filterOk->setChecked(false);
  if (widgets_.toolGroup)
    for (int i = 0; i < widgets_.toolGroup->count(); ++i) widgets_.toolGroup->item(i)->setCheckState(Qt::Unchecked);
  for (QLineEdit* box : widgets_.ranges)
    if (box) box->clear();  // no validation runs
  state_->reset();
  // Emptied so that the next checked item differs from lastCodes_ and is handled.
  lastCodes_.clear();
  showFiltered();
}

void keepCurrentShown(ToolTableModel& model, const ToolGridFilter& shown) {
  ToolTable& table = model.table();
  const int current = table.current();
  if (current >= 0) {
    const int modelRow = model.modelRow(current);
    // The current row is already visible through the filter: nothing to change.
    if (modelRow >= 0 && shown.mapFromSource(model.index(modelRow, 0)).isValid()) return;
  }
  if (shown.rowCount() > 0) {
    const int first = model.tableRow(shown.mapToSource(shown.index(0, 0)).row());
    // The current row moves only when the first shown row is a table row that differs from it.
    if (first >= 0 && first != current) table.setCurrent(first);
  } else if (current >= 0) {
    table.clearCurrent();
  }
}

// The window's side panel gets its handlers; both grids take the panel's row test.
void TMcSqlForm::attachFilters() {
  ToolFilterWidgets widgets;
  widgets.toolGroup = toolGroup_;
  widgets.filterOk = filterOk_;
  widgets.resetFilterBtn = resetFilterBtn_;
  // The order must match the range indexes passed to rangeValidated; a box not found is null and
  // gets no handler.
  widgets.ranges = {searchPanel_->findChild<QLineEdit*>(QStringLiteral("FindDiam")),
                    searchPanel_->findChild<QLineEdit*>(QStringLiteral("FindCutLen")),
                    searchPanel_->findChild<QLineEdit*>(QStringLiteral("FindCut_R"))};
  filters_ = new ToolFilterPanel(
      widgets, updating_,
      // Each grid keeps its current row shown after it refiltered (bindView).
      [this](ToolGridFilter::RowTest test) { setToolFilter(std::move(test)); },
      this);
  // A reload or a move of the current row while filtered (after the grid followed it).
  for (auto [model, shown] : {std::pair{partModel_, partFilter_}, std::pair{libraryModel_, libraryFilter_}}) {
    // The pair's members are copied into init-captures. The current row is corrected only while
    // the tables are filtered.
    connect(model, &ToolTableModel::currentRowChanged, filters_, [this, model = model, shown = shown] {
      if (filters_->filtered()) keepCurrentShown(*model, *shown);
    });
  }
}

}  // namespace tarvik::app
