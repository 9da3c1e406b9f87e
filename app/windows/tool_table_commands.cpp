// The tool table window's commands to the add-in: the site the commands work on, and the
// window's members that other windows call (EditOrRemoveInHost from the main window's
// ribbon, WriteSelectionToRegistry and CloseHostToolManager after an online job).
#include "tool_table_commands.h"

#include <QItemSelectionModel>
#include <QTableView>

#include "addin_channel.h"
#include "core/base/app_helpers.h"
#include "grid_drag_drop.h"
#include "tool_table_form.h"

namespace tarvik::app {

// Any view other than Part or Library gives GridSide::None.
GridSide FormCommandSite::activeGrid() const {
  switch (form_.ActiveView()) {
    case TMcSqlForm::View::Part: return GridSide::Part;
    case TMcSqlForm::View::Library: return GridSide::Library;
    case TMcSqlForm::View::None: break;
  }
  return GridSide::None;
}

ToolTable& FormCommandSite::table(GridSide side) {
  // Every side but Library, None included, gives the part table.
  return side == GridSide::Library ? form_.DbTable() : form_.PartTable();
}

std::vector<int> FormCommandSite::selectedRows(GridSide side) const {
  const bool library = side == GridSide::Library;
  // The view, filter and model are chosen together from one side; mixing sides would map rows
  // through the wrong proxy.
  QTableView& view = library ? form_.DbTools() : form_.PrgTools();
  const ToolGridFilter& filter = library ? form_.libraryFilter() : form_.partFilter();
  const ToolTableModel& model = library ? form_.libraryModel() : form_.partModel();
  std::vector<int> rows;
  if (!view.selectionModel()) return rows;
  for (const QModelIndex& index : view.selectionModel()->selectedRows()) {
    // Each selected view row goes through the filter proxy to a model row and then to a tool table
    // row, so callers get table rows whatever the find box or filters hide. Rows without a table
    // row (-1) are dropped.
    const int row = model.tableRow(filter.mapToSource(index).row());
    if (row >= 0) rows.push_back(row);
  }
  return rows;
}

QString FormCommandSite::libraryFile() const { return form_.LibraryFile(); }
QString FormCommandSite::partSession() const { return form_.loader().PartSession(); }
QString FormCommandSite::partUnavailable() const {
  // An empty string means the part's tools are available; otherwise the form's text for the
  // failure.
  return form_.loader().PartToolsFailure() == protocol::PartToolsFailure::None
             ? QString()
             : form_.partToolsFailureText(form_.loader().PartToolsFailure());
}
platform::Hwnd FormCommandSite::mcClient() const { return form_.McClient(); }
void FormCommandSite::setMcClient(platform::Hwnd h) { form_.setMcClient(h); }
platform::Hwnd FormCommandSite::mcHost() const { return form_.McHost(); }
void FormCommandSite::setMcHost(platform::Hwnd h) { form_.setMcHost(h); }
QWidget* FormCommandSite::ownerWindow() const { return &form_; }
void FormCommandSite::bringToFront() { bringWidgetToFront(*form_.window()); }

void TMcSqlForm::attachCommands() {
  // The site must exist before AddInCommands is built, which keeps a reference to it.
  commandSite_ = std::make_unique<FormCommandSite>(*this);
  channel_ = new AddInChannel(this);
  commands_ = std::make_unique<AddInCommands>(*commandSite_, globals_, boxes_, *channel_);
  // The lambda holds a raw pointer to commands_, valid while the form owns it.
  setLibraryCreator([commands = commands_.get()](const QString& path) { return commands->CreateLibrary(path); });
  dragDrop_ = new GridDragDrop(*this);
}

// These members forward to commands_, so attachCommands must have run first.
bool TMcSqlForm::WriteSelectionToRegistry(SelectionInfo& out, bool withCuttingData) {
  return commands_->WriteSelectionToRegistry(out, withCuttingData);
}

bool TMcSqlForm::CloseHostToolManager() { return commands_->CloseHostToolManager(); }

void TMcSqlForm::EditOrRemoveInHost(bool remove) { commands_->EditOrRemoveInHost(remove); }

}  // namespace tarvik::app
