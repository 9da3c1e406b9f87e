#pragma once
// The tool table window's commands to the add-in. TarvikApp changes no tool and no library
// file itself: it writes the selection (or an item list, or a new library's path) into the
// shared key and posts or sends MSG_ADDIN_COMMAND to the add-in's notification window
// (McClient), which carries the change out in the host.
//
// AddInCommands holds the logic and works on a CommandSite: the two tool tables, which
// grid is active, the rows selected in each grid, the open library and the window handles.
// The tool table window is one site (FormCommandSite); tests give their own.
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/tools/tool_table.h"
#include "tarvik/platform/messages.h"
#include "tarvik/protocol/item_list.h"
#include "tarvik/protocol/records.h"

class QWidget;

namespace tarvik::app {

struct AppGlobals;
class AddInChannel;
class MessageBoxes;
class TMcSqlForm;

enum class GridSide { None, Part, Library };

// What the commands need of the tool table window.
class CommandSite {
 public:
  virtual ~CommandSite() = default;
  // The grid that had the focus last (None before any grid was entered).
  virtual GridSide activeGrid() const = 0;
  virtual ToolTable& table(GridSide side) = 0;
  // The table rows selected in a grid, in the order of the selection.
  virtual std::vector<int> selectedRows(GridSide side) const = 0;
  virtual QString libraryFile() const = 0;
  // The part session the part grid was loaded from (`PartSession`); empty: none. Every
  // command made from the grids carries it, so that the add-in refuses it once the host's
  // part is another.
  virtual QString partSession() const { return {}; }
  // Why the part grid holds none of the host's part, as the user reads it (empty: it
  // holds the part). Meanwhile the commands that act on the part are refused with it.
  virtual QString partUnavailable() const { return {}; }
  virtual platform::Hwnd mcClient() const = 0;
  virtual void setMcClient(platform::Hwnd h) = 0;
  virtual void setMcHost(platform::Hwnd h) = 0;
  virtual platform::Hwnd mcHost() const = 0;
  // The window that owns the question box; null: the window with the focus.
  virtual QWidget* ownerWindow() const = 0;
  // Brings the application's window to the front.
  virtual void bringToFront() = 0;
};

// What WriteSelectionToRegistry reports of the row it wrote.
struct SelectionInfo {
  QString toolId;
  QString asmId;  // empty when the row has no assembly
  QString articleNo;
  std::int32_t isUsed = 0;  // 1 used by an operation, 2 unused, 0 a library row
};

// The selection record of one row: part rows are GRID_PART_ASSEMBLY; library rows
// GRID_LIBRARY_TOOL without an assembly, else GRID_LIBRARY_ASSEMBLY. With cutting data the
// feed rate, speed, widths of cut (mm to micrometres) and the plunge rate, each rounded
// half to even (a value that does not fit 32 bits is written as 0); a value that `carried`
// leaves out is written as protocol::kNoCuttingValue, so the host keeps its own.
protocol::SelectionRecord selectionFromRow(const ToolRow& row, bool partGrid, const QString& libraryFile,
                                           bool withCuttingData, const protocol::CuttingCarried& carried = {});

// The item list of rows dropped on the other grid: "TOOL" and the tool id for a row
// without an assembly, "ASM" and the assembly id otherwise; rows without a tool id skipped.
std::vector<protocol::ListItem> itemsFromToolRows(const std::vector<const ToolRow*>& rows);

class AddInCommands {
 public:
  // `globals` gives the work folder and the text table; `boxes` shows errors and questions.
  // Every command goes through `channel`: while the add-in has not answered the previous
  // one, a new command is refused with a message and nothing is written.
  AddInCommands(CommandSite& site, AppGlobals& globals, MessageBoxes& boxes, AddInChannel& channel);
  ~AddInCommands();
  AddInCommands(const AddInCommands&) = delete;
  AddInCommands& operator=(const AddInCommands&) = delete;

  // Writes the current row of the active grid into the shared key (created when missing)
  // and reads McClient and McHost into the site (0 when absent). False when no grid is
  // active or it has no current row, the key cannot be written, or the add-in has not
  // taken the previous command yet (the user is told): nothing is written then.
  // With cutting data, `carried` names the values the row's new data hold (the others go
  // as no value).
  bool WriteSelectionToRegistry(SelectionInfo& out, bool withCuttingData, const protocol::CuttingCarried& carried = {});
  // Command 12 for the selection written last (WriteSelectionToRegistry with cutting
  // data); its answer is not waited for. False when the previous command is not taken.
  bool SendUpdateData();
  // Command 12 as above, sent and waited for (the window keeps handling its events): the
  // add-in's answer (0 done, -1, -2, -5 refused for another part; 0 from a window that is
  // gone). nullopt when nothing was sent (the user is told) or this object went meanwhile.
  std::optional<std::int32_t> UpdateDataAndWait();
  // False, and the user told so, while the add-in has not taken the previous command: a
  // command of another part of the program checks it before it writes its own values.
  bool AddInReady();
  // MSG_CREATE_TOOL for the tool-data record just written, sent to McClient through the
  // channel and waited for (the window keeps handling its events); the add-in's result,
  // read as the signed low 32 bits (0 from a window that is gone). nullopt when nothing
  // was sent because the add-in has not taken the previous command (the user is told), or
  // when this object went during the wait.
  std::optional<std::int32_t> SendCreateTool();
  // True when no tool manager dialog of the host is open (any more): an open one is asked
  // to close and given 300 ms; when it stays, an error box says so.
  bool CloseHostToolManager();
  // Hands the active grid's current row to the host (remove false: CMD_ADD_TO_PART, not
  // waited for) or removes it (CMD_REMOVE, waited for; an unused part tool is confirmed
  // first).
  // After a removal the row it was started for is deleted from its table when the add-in
  // answers 1, 2 or -2.
  void EditOrRemoveInHost(bool remove);

  // Drag and drop between the grids: only a drag from the other grid is accepted.
  static bool AcceptsDrag(GridSide source, GridSide target);
  // The selected rows of the other grid dropped on `target`: the part grid gets
  // "ToPartList.DAT" and CMD_IMPORT_TO_PART, the library grid "AddToLibrary.DAT" and
  // CMD_EXPORT_TO_LIBRARY (neither waited for). False when nothing was sent (no row with a
  // tool id; the previous command not taken yet, the file or the key could not be written:
  // those show an error box).
  bool DropOnGrid(GridSide target);

  // A library path that names no file: the add-in creates it (CMD_NEW_LIBRARY, sent).
  // True when it did; otherwise an error box with the path as its caption.
  bool CreateLibrary(const QString& path);

 private:
  // The row a command was started for.
  struct Started {
    GridSide side = GridSide::None;
    protocol::SelectionRecord record;
    SelectionInfo info;
  };
  std::optional<Started> currentSelection(bool withCuttingData, const protocol::CuttingCarried& carried = {}) const;
  // Writes the record and reads McClient and McHost (0 when absent).
  bool writeSelection(const protocol::SelectionRecord& record);
  void removeStartedRow(const Started& started);
  QString text(const QString& section, const QString& key, const QString& defaultText) const;
  // False, and the user told so, while the add-in has not taken the previous command.
  bool channelFree();
  // False, and the user told why, while the part grid holds none of the host's part.
  bool partAvailable();

  CommandSite& site_;
  AppGlobals& globals_;
  MessageBoxes& boxes_;
  AddInChannel& channel_;
  // Expires with this object: the waits (message processing, message boxes) may close the
  // window that owns it; a command checks it before it goes on.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

}  // namespace tarvik::app
