#pragma once
// The handlers of the tool table window's side panel: the tool-type gallery, the three
// range boxes, the check box "Filter" and the reset button. They forward the user's
// actions to ToolFilterState (tool_filters.h), show its outcome in the panel and give both
// grids the row test while the tables are filtered. Each handler sets the window's
// Updating flag while it works, so the change events it causes itself do nothing.
#include <QObject>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "tool_filters.h"
#include "tool_grid_model.h"

class QAbstractButton;
class QCheckBox;
class QLineEdit;

namespace tarvik::ui {
class RibbonGallery;
}

namespace tarvik::app {

// The side panel's components the filters use.
struct ToolFilterWidgets {
  ui::RibbonGallery* toolGroup = nullptr;  // items carry their code in Qt::UserRole
  QCheckBox* filterOk = nullptr;
  QAbstractButton* resetFilterBtn = nullptr;
  // FindDiam, FindCutLen, FindCut_R (in the order of RangeFilterWhich).
  std::array<QLineEdit*, 3> ranges{};
};

class ToolFilterPanel : public QObject {
  Q_OBJECT
 public:
  // Gives both grids their row test (empty: none); the grids apply it at once.
  using ApplyRowTest = std::function<void(ToolGridFilter::RowTest)>;

  // Binds the components' events to the handlers. `updating` is the window's guard flag
  // and must outlive the panel.
  ToolFilterPanel(const ToolFilterWidgets& widgets, bool& updating, ApplyRowTest apply, QObject* parent = nullptr);

  const TToolFilterRec& Filter() const { return state_->filter(); }
  // Whether the tables are filtered now.
  bool filtered() const { return state_->filtered(); }
  // The row test of both tables.
  bool DbTableFilterRecord(const ToolRow& row) const { return state_->accepts(row); }

  // --- handlers (bound to the components; public so that tests can drive them) ---
  // A tool-type item was checked or unchecked.
  void ToolGroupItemClick();
  // A range box was validated (Enter, or left after a change); other senders do nothing.
  void FindDiamPropertiesValidate(QObject* sender);
  // The check box changed; nothing while Updating is set.
  void FilterOkClick();
  void ResetFilterBtnClick();

 private:
  std::vector<int> checkedCodes() const;
  // Shows the tables' filtering in the grids and in the check box.
  void showFiltered();

  ToolFilterWidgets widgets_;
  bool& updating_;
  ApplyRowTest apply_;
  // Shared with the grids' row test, which may outlive the panel during teardown.
  std::shared_ptr<ToolFilterState> state_ = std::make_shared<ToolFilterState>();
  std::vector<int> lastCodes_;  // the checked codes the filter holds
};

// Keeps a filtered table's current row among the rows its grid shows, so that the
// operations on the current row never act on a hidden one: a hidden current row gives way
// to the first shown row, or to none (current -1) when the grid shows no row.
void keepCurrentShown(ToolTableModel& model, const ToolGridFilter& shown);

}  // namespace tarvik::app
