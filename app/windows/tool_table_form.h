#pragma once
// The tool table window TMcSqlForm: the working area of TarvikApp. Two grids over the
// tool tables (the part's tools on top, the library's tools below) with one shared column
// layout, a side panel with the tool-type gallery and the range boxes, and the loading
// operations: opening a library, loading the part session's tools, re-reading one
// library row, reloading the library. It fills the main window's machine-group gallery
// (RibbonGallery), which restricts the part grid to one machine group.
//
// The window only draws and forwards: the loading is SessionLoader's, the columns,
// texts, layout file and group choice are plain functions (tool_grid_columns.h,
// grid_layout.h, machine_group_gallery.h, job_log.h).
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/data/session_loader.h"
#include "core/texts/ui_kinds.h"
#include "tarvik/platform/messages.h"
#include "tool_grid_model.h"

class QCheckBox;
class QHeaderView;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTableView;
class QToolButton;

namespace tarvik::app {

struct AppGlobals;
class TMCDataModule;
class MessageBoxes;
class ShellOpener;
class AlertManager;
class AlertWindow;
class ToolGridView;
class AddInChannel;
class AddInCommands;
class FormCommandSite;
class GridDragDrop;
struct SelectionInfo;
class ToolFilterPanel;
class ColumnCustomizationButton;
class ColumnFilterList;

class TMcSqlForm : public QWidget {
  Q_OBJECT
 public:
  // The window's last control in the Tab chain (the side panel's last box).
  QWidget* lastFocusStop() const { return lastFocusStop_; }
  // Creates the window's components (FormCreate). `boxes` shows the errors of the loads
  // and of the log file; `shell` opens the saved log (a desktop opener when null).
  TMcSqlForm(AppGlobals& globals, TMCDataModule& dataModule, MessageBoxes& boxes,
             QWidget* parent = nullptr, std::unique_ptr<ShellOpener> shell = nullptr);
  ~TMcSqlForm() override;

  // The main window's machine-group gallery; set before anything is loaded.
  void setRibbonGallery(ui::RibbonGallery* gallery);
  ui::RibbonGallery* RibbonGallery() const { return ribbonGallery_; }

  // Library creation through the add-in for a path that names no file (commands to the
  // add-in); true when the library now exists. Without it such a path is loaded as it is
  // and reported as missing.
  using LibraryCreator = std::function<bool(const QString& path)>;
  void setLibraryCreator(LibraryCreator creator) { libraryCreator_ = std::move(creator); }

  // The side panel's row test for both grids (empty: none); both grids apply it at once.
  void setToolFilter(ToolGridFilter::RowTest test);
  // The side panel's filters: the filter in force (Filter) and their handlers.
  ToolFilterPanel& filters() const { return *filters_; }

  // --- operations other windows call ---
  // Path empty: the last library (LibraryFile of the shared key) or the host's default.
  void OpenToolLibrary(const QString& path, bool loadPart);
  void LoadPartTools(bool selectNew);
  void RefreshLibraryTool();
  void ReloadLibrary();
  // 1 part grid only, 2 library grid only, any other value both.
  void SetGridLayout(int kind);
  void ApplyLanguage();
  void BuildGroupGallery(int index);

  // --- commands to the add-in (addin_commands.h) ---
  AddInCommands& commands() const { return *commands_; }
  // The one road of every command to the add-in (busy until the add-in answered).
  AddInChannel& addInChannel() const { return *channel_; }
  GridDragDrop& dragDrop() const { return *dragDrop_; }
  bool WriteSelectionToRegistry(SelectionInfo& out, bool withCuttingData);
  bool CloseHostToolManager();
  // The main window's btnEditMc (false) and DeleteBtn (true).
  void EditOrRemoveInHost(bool remove);

  // --- event handlers (bound by the window; public so that tests can drive them) ---
  void DbToolGridEnter(QWidget* grid);
  // A column of `view` was moved or resized (or shown or hidden).
  void PrgToolsColumnSizeChanged(QTableView* view, int logicalColumn);
  // The quick customization list of `view` changed its columns: the other view follows
  // and the layout is stored.
  void ColumnsCustomized(QTableView* view);
  void GroupGalleryItemClick(int index);
  // The log-saving gesture on FilterOk; true when it was one (the log was saved or an
  // error shown).
  bool FilterOkMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
  void CmdPanelResize();

  // --- state ---
  enum class View { None, Part, Library };
  View ActiveView() const { return activeView_; }
  View OtherView() const;
  bool Updating() const { return updating_; }
  const QString& LibraryFile() const { return loader_.LibraryFile(); }
  std::int32_t SelectedMachineGroup() const { return selectedMachineGroup_; }
  int SelectedGroupIndex() const { return selectedGroupIndex_; }
  int GroupCount() const { return loader_.GroupCount(); }
  const std::vector<TGroupRecord>& Groups() const { return loader_.Groups(); }
  platform::Hwnd McClient() const { return mcClient_; }
  platform::Hwnd McHost() const { return mcHost_; }
  void setMcClient(platform::Hwnd h) { mcClient_ = h; }
  void setMcHost(platform::Hwnd h) { mcHost_ = h; }
  ToolTable& PartTable() { return loader_.PartTable(); }
  ToolTable& DbTable() { return loader_.DbTable(); }
  SessionLoader& loader() { return loader_; }
  AlertManager& alertManager() { return *alertManager_; }
  // The alert shown last by this window; null when it is gone.
  AlertWindow* alertWindow() const;
  // Shows an alert through alertManager() and keeps it as alertWindow().
  void ShowAlert(const QString& caption, const QString& text, int image);
  // Why the part's tools could not be had, as the user reads it: the text table's
  // sentence with the cause.
  QString partToolsFailureText(protocol::PartToolsFailure failure) const;
  int gridLayoutKind() const { return gridLayoutKind_; }
  int toolGroupColumns() const { return toolGroupColumns_; }
  // The columns the tool-type gallery shows: toolGroupColumns(), or fewer when the side
  // panel is too narrow for that many items with whole captions.
  int shownToolGroupColumns() const;

  // --- components ---
  QTableView& PrgTools() const;
  QTableView& DbTools() const;
  QWidget* PrgToolGrid() const { return prgToolGrid_; }
  QWidget* DbToolGrid() const { return dbToolGrid_; }
  QLineEdit* findBox(View view) const;
  // The find panel's buttons of a grid: starts the search now, clears it.
  QPushButton* findButton(View view) const;
  QPushButton* clearButton(View view) const;
  // The quick column customization button in a grid's corner.
  ColumnCustomizationButton* customizationButton(View view) const;
  // Opens the filter list of a library grid column (its filter button's press); the
  // window keeps the list and fills it anew at each opening.
  ColumnFilterList* openColumnFilter(int column, const QPoint& at);
  ToolTableModel& partModel() const { return *partModel_; }
  ToolTableModel& libraryModel() const { return *libraryModel_; }
  ToolGridFilter& partFilter() const { return *partFilter_; }
  ToolGridFilter& libraryFilter() const { return *libraryFilter_; }
  ui::RibbonGallery* ToolGroup() const { return toolGroup_; }
  QCheckBox* FilterOk() const { return filterOk_; }
  // The part grid's text for an empty grid.
  QString partEmptyText() const;
  QString libraryEmptyText() const;
  // The header style a view uses now: "Header1" (active) or "Header2".
  QString headerStyle(View view) const;

 signals:
  // MSG_CHECK_MATERIAL: the part file changed with the last part load (posted: emitted
  // from the event loop after the load).
  void checkMaterialRequested();
  // The part grid became the active grid (true) or the library grid (false): the main
  // window's DeleteBtn follows it.
  void deleteAllowedChanged(bool allowed);
  // The host's part was published without its tools (the add-in could not write
  // "PartTools.ToolDb", `file`): the part grid is empty and `text` says why. Once per
  // failed publication; a reload of the same one does not repeat it.
  void partToolsUnavailable(const QString& file, const QString& text);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildComponents();
  void attachCommands();  // tool_table_commands.cpp
  void attachFilters();   // tool_filter_panel.cpp
  struct FindPanel {
    QLineEdit* box = nullptr;
    QPushButton* find = nullptr;
    QPushButton* clear = nullptr;
  };
  QWidget* buildGrid(const QString& gridName, const QString& viewName, ToolTableModel* model,
                     ToolGridFilter* filter, ToolGridView*& view, FindPanel& find);
  void applyGridStrings();
  void buildSidePanel(QWidget* panel);
  // Tab walks the find boxes and grids, then the side panel.
  void orderFocusChain();
  void bindView(QTableView& view, ToolTableModel& model, ToolGridFilter& filter);
  void showLoadFailure(const LoadResult& result, const QString& what);
  void partLoaded(const PartLoadResult& result);
  void focusPartGrid();
  void restoreLayout();
  void applyHeaderStyles();
  QString text(const QString& section, const QString& key, const QString& defaultText) const;
  // The machine-group gallery's first item, which shows the tools of every group.
  QString allGroupsCaption() const;
  // The grids' empty texts and the tool count, for rows that the filters hide.
  void showFilterState();
  QString layoutFile() const;
  QTableView* viewOf(View view) const;

  AppGlobals& globals_;
  TMCDataModule& dataModule_;
  MessageBoxes& boxes_;
  std::unique_ptr<ShellOpener> shell_;
  SessionLoader loader_;
  LibraryCreator libraryCreator_;

  View activeView_ = View::None;
  bool updating_ = false;
  platform::Hwnd mcClient_ = 0;
  platform::Hwnd mcHost_ = 0;
  std::int32_t selectedMachineGroup_ = 1;
  int selectedGroupIndex_ = 0;
  int gridLayoutKind_ = 0;
  int toolGroupColumns_ = 4;
  // The failed publication told last (its part session and cause); empty after a load.
  std::optional<std::pair<QString, protocol::PartToolsFailure>> failureTold_;
  QPointer<AlertWindow> alertWindow_;

  QPointer<ui::RibbonGallery> ribbonGallery_;
  // The tool count with its hidden rows as the status bar shows it; empty before.
  QString countShown_;
  AlertManager* alertManager_ = nullptr;
  ToolTableModel* partModel_ = nullptr;
  ToolTableModel* libraryModel_ = nullptr;
  ToolGridFilter* partFilter_ = nullptr;
  ToolGridFilter* libraryFilter_ = nullptr;
  QWidget* mcPrgPanel_ = nullptr;
  QSplitter* horizSplitter_ = nullptr;
  QSplitter* vertSplitter_ = nullptr;
  QWidget* prgToolGrid_ = nullptr;
  QWidget* dbToolGrid_ = nullptr;
  ToolGridView* prgTools_ = nullptr;
  ToolGridView* dbTools_ = nullptr;
  FindPanel prgFind_;
  FindPanel dbFind_;
  ColumnCustomizationButton* prgCustomize_ = nullptr;
  ColumnCustomizationButton* dbCustomize_ = nullptr;
  QWidget* cmdPanel_ = nullptr;
  ui::RibbonGallery* toolGroup_ = nullptr;
  QWidget* lastFocusStop_ = nullptr;
  QWidget* searchPanel_ = nullptr;
  QCheckBox* filterOk_ = nullptr;
  QToolButton* resetFilterBtn_ = nullptr;
  bool syncingCurrent_ = false;
  std::unique_ptr<FormCommandSite> commandSite_;
  std::unique_ptr<AddInCommands> commands_;
  AddInChannel* channel_ = nullptr;  // a child of the window
  GridDragDrop* dragDrop_ = nullptr;
  ToolFilterPanel* filters_ = nullptr;
  ColumnFilterList* columnFilterList_ = nullptr;  // a child of the window, made at its first opening
};

}  // namespace tarvik::app
