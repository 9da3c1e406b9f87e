/*
 * Turns the tool table window's actions into requests for the add-in. It builds a selection record
 * or an item list from grid rows and writes it, with the library path and part session, into the
 * shared key or a work-folder file. It then reads the add-in's window handles back from that key
 * into the site and sends MSG_ADDIN_COMMAND or MSG_CREATE_TOOL through the AddInChannel. Every
 * command first calls channelFree, so nothing is written while the previous command is unanswered,
 * and commands that act on the part also call partAvailable. Channel waits, WaitPumping and
 * question boxes let other code run, so methods copy life_ into a weak_ptr beforehand and stop
 * once it has expired.
 */
#include "addin_commands.h"

#include <QtGlobal>
#include <filesystem>
#include <memory>
#include <optional>

#include "addin_channel.h"
#include "core/data/app_globals.h"
#include "core/base/app_helpers.h"
#include "core/base/message_boxes.h"
#include "core/texts/text_table.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/shared_key.h"

namespace tarvik::app {
namespace {

namespace proto = tarvik::protocol;

// A value that roundForKey cannot give becomes 0 instead of failing the whole record.
std::int32_t rounded(double value) { return proto::roundForKey(value).value_or(0); }

std::string utf8(const QString& text) { return text.toStdString(); }

// A null handle means no tool manager dialog of the host is open.
platform::Hwnd findToolManager() {
  return platform::findWindow(proto::kToolManagerClass, proto::kToolManagerTitle);
}

}  // namespace

// Ids, article number and description are copied as text, and gridType is chosen from partGrid and
// whether the assembly id is empty. Spindle speed is taken as an integer without rounding.
proto::SelectionRecord selectionFromRow(const ToolRow& row, bool partGrid, const QString& libraryFile,
                                        bool withCuttingData, const proto::CuttingCarried& carried) {
  proto::SelectionRecord r;
  r.tGuid = utf8(row.text(ToolField::TlTool_ID));
  r.asmGuid = utf8(row.text(ToolField::AsmID));
  r.articleNo = utf8(row.text(ToolField::MfgToolCode));
  r.description = utf8(row.text(ToolField::ToolName));
  r.libraryFile = utf8(libraryFile);
  r.gridType = proto::selectionKindFor(partGrid, r.asmGuid);
  if (withCuttingData) {
    proto::CuttingData& c = r.cutting.emplace();
    c.feedRate = rounded(row.toDouble(ToolField::FeedRate));
    c.spindleSpeed = row.toInt(ToolField::SpindleSpeed);
    // The widths of cut are scaled by 1000 before rounding, e.g. aeRough 1.5 becomes 1500.
    c.technoAe = rounded(row.toDouble(ToolField::aeRough) * 1000.0);
    c.technoAp = rounded(row.toDouble(ToolField::apRough) * 1000.0);
    c.feedRateZ = rounded(row.toDouble(ToolField::PlungeRate));
    // Each value is computed first and then replaced when `carried` leaves it out, so the record
    // has the same fields either way.
    if (!carried.feedRate) c.feedRate = proto::kNoCuttingValue;
    if (!carried.spindleSpeed) c.spindleSpeed = proto::kNoCuttingValue;
    if (!carried.technoAe) c.technoAe = proto::kNoCuttingValue;
    if (!carried.technoAp) c.technoAp = proto::kNoCuttingValue;
    if (!carried.feedRateZ) c.feedRateZ = proto::kNoCuttingValue;
  }
  return r;
}

// Null row pointers are skipped; only the id pairs go to itemsFromRows, which builds the list.
std::vector<proto::ListItem> itemsFromToolRows(const std::vector<const ToolRow*>& rows) {
  std::vector<proto::ItemRow> items;
  items.reserve(rows.size());
  for (const ToolRow* row : rows)
    if (row) items.push_back({utf8(row->text(ToolField::TlTool_ID)), utf8(row->text(ToolField::AsmID))});
  return proto::itemsFromRows(items);
}

AddInCommands::AddInCommands(CommandSite& site, AppGlobals& globals, MessageBoxes& boxes, AddInChannel& channel)
    : site_(site), globals_(globals), boxes_(boxes), channel_(channel) {}

// The busy box is shown on every refusal, so callers just return without a message of their own.
bool AddInCommands::channelFree() {
  if (!channel_.busy()) return true;
  boxes_.error(nullptr,
               text(QStringLiteral("MasterCam"), QStringLiteral("MsgBusy1"),
                    QStringLiteral("MasterCam ist noch beschäftigt !")),
               text(QStringLiteral("MasterCam"), QStringLiteral("MsgBusy2"),
                    QStringLiteral("Der vorige Befehl ist noch nicht ausgeführt. Bitte versuchen Sie es gleich noch einmal.")));
  return false;
}

// An empty reason from the site means the part is there; otherwise that reason becomes the box
// text.
bool AddInCommands::partAvailable() {
  const QString why = site_.partUnavailable();
  if (why.isEmpty()) return true;
  boxes_.error(nullptr, text(QStringLiteral("EndProcText"), QStringLiteral("ActionCancel"), QStringLiteral("Aktion abgebrochen !")),
               why);
  return false;
}

AddInCommands::~AddInCommands() = default;

// Falls back to the built-in default while no text table is loaded.
QString AddInCommands::text(const QString& section, const QString& key, const QString& defaultText) const {
  return globals_.PrgText ? globals_.PrgText->Text(section, key, defaultText) : defaultText;
}

// nullopt when no grid is active or its current index is outside the table (e.g. -1 with no
// current row).
std::optional<AddInCommands::Started> AddInCommands::currentSelection(bool withCuttingData,
                                                                      const proto::CuttingCarried& carried) const {
  const GridSide side = site_.activeGrid();
  if (side == GridSide::None) return std::nullopt;
  ToolTable& table = site_.table(side);
  if (table.current() < 0 || table.current() >= table.rowCount()) return std::nullopt;
  const ToolRow& row = table.row(table.current());
  Started s;
  s.side = side;
  s.record = selectionFromRow(row, side == GridSide::Part, site_.libraryFile(), withCuttingData, carried);
  // The session is set here because selectionFromRow takes none.
  s.record.commandSession = utf8(site_.partSession());
  // The ids are kept so that a later removal can find this row even if another row becomes current
  // meanwhile.
  s.info.toolId = row.text(ToolField::TlTool_ID);
  s.info.asmId = row.text(ToolField::AsmID);
  s.info.articleNo = row.text(ToolField::MfgToolCode);
  s.info.isUsed = row.toInt(ToolField::IsUsed);
  return s;
}

// status stays Ok only when the key opened and the record was written. The handles are then read
// from the same key, so the site follows the add-in's current windows.
bool AddInCommands::writeSelection(const proto::SelectionRecord& record) {
  platform::RegStatus status = platform::RegStatus::Ok;
  std::optional<platform::RegKey> key = proto::openSharedKeyForWrite(&status);
  if (key) status = proto::writeSelection(*key, record, proto::Side::Application);
  if (!key || status != platform::RegStatus::Ok) {
    qWarning("TarvikApp: the selection cannot be written to the shared key");
    return false;
  }
  proto::WindowHandles handles;  // 0 for an absent value
  proto::readWindowHandles(*key, handles);
  site_.setMcClient(handles.mcClient);
  site_.setMcHost(handles.mcHost);
  return true;
}

bool AddInCommands::WriteSelectionToRegistry(SelectionInfo& out, bool withCuttingData,
                                             const proto::CuttingCarried& carried) {
  const std::optional<Started> s = currentSelection(withCuttingData, carried);
  // Order matters: without a current row no busy box is shown, and `out` is assigned only after a
  // successful write.
  if (!s || !channelFree() || !writeSelection(s->record)) return false;
  out = s->info;
  return true;
}

bool AddInCommands::SendUpdateData() {
  // channelFree has just excluded a busy channel, so the result reports whether the command was
  // started.
  return channelFree() && channel_.command(site_.mcClient(), proto::CMD_UPDATE_DATA).has_value();
}

std::optional<std::int32_t> AddInCommands::UpdateDataAndWait() {
  if (!channelFree()) return std::nullopt;
  // Copied before the wait, which runs events that may destroy this object.
  const std::weak_ptr<int> alive = life_;
  const std::optional<platform::LResult> answer = channel_.commandAndWait(site_.mcClient(), proto::CMD_UPDATE_DATA);
  // An answer that arrives after this object has gone is dropped.
  if (!answer || alive.expired()) return std::nullopt;
  return proto::fromLResult(*answer);
}

bool AddInCommands::AddInReady() { return channelFree(); }

std::optional<std::int32_t> AddInCommands::SendCreateTool() {
  if (!channelFree()) return std::nullopt;
  const std::weak_ptr<int> alive = life_;
  const std::optional<platform::LResult> answer =
      channel_.sendAndWait(site_.mcClient(), proto::MSG_CREATE_TOOL, proto::CREATE_TOOL_WPARAM);
  if (!answer || alive.expired()) return std::nullopt;
  return proto::fromLResult(*answer);
}

bool AddInCommands::CloseHostToolManager() {
  // WM_CLOSE is only posted; the check after the 300 ms pump tells whether the dialog really went.
  const platform::Hwnd dialog = findToolManager();
  if (!dialog) return true;
  platform::postMessage(dialog, platform::WM_CLOSE, 0, 0);
  const std::weak_ptr<int> alive = life_;
  WaitPumping(300);
  // No box is shown once the owning object is gone.
  if (alive.expired()) return false;
  if (!findToolManager()) return true;
  boxes_.error(nullptr,
               text(QStringLiteral("MasterCam"), QStringLiteral("MsgText3"),
                    QStringLiteral("MasterCam Interaktion nicht erlaubt !")),
               text(QStringLiteral("MasterCam"), QStringLiteral("MsgText1"),
                    QStringLiteral("Tool Manager von MasterCam ist aktiv !")) +
                   QLatin1Char('\n') +
                   text(QStringLiteral("MasterCam"), QStringLiteral("MsgText2"),
                        QStringLiteral("Bitte schliessen Sie den Dialog vorher .")));
  return false;
}

void AddInCommands::EditOrRemoveInHost(bool remove) {
  // No cutting data goes with a hand-over or a removal.
  const std::optional<Started> s = currentSelection(false);
  if (!s) return;
  // Handing over changes the part; a removal from the part grid acts on it.
  if ((!remove || s->side == GridSide::Part) && !partAvailable()) return;
  if (!channelFree() || !writeSelection(s->record)) return;
  const std::weak_ptr<int> alive = life_;
  // A tool manager that stays open ends the command here; the selection already written stays in
  // the key.
  if (!CloseHostToolManager() || alive.expired()) return;

  if (!remove) {
    // What ran during the wait may have written another selection: this row's goes with
    // the command.
    if (!channelFree() || !writeSelection(s->record)) return;
    // Not waited for; the add-in reports through its results.
    channel_.command(site_.mcClient(), proto::CMD_ADD_TO_PART);
    BringWindowToFront(site_.mcHost());
    return;
  }

  // Only rows with isUsed 2 or more ask for confirmation; others bring the host window forward
  // instead.
  if (s->info.isUsed >= 2) {
    const bool yes = boxes_.question(
        site_.ownerWindow(),
        text(QStringLiteral("MasterCam"), QStringLiteral("MsgText5"), QStringLiteral("Löschvorgang bestätigen !")),
        text(QStringLiteral("MasterCam"), QStringLiteral("MsgText4"), QStringLiteral("Werkzeug wirklich löschen ?")));
    if (alive.expired() || !yes) return;
  } else {
    BringWindowToFront(site_.mcHost());
  }
  // Even a 0 ms pump lets other code run, hence the checks of life and the rewrite of the
  // selection after it.
  WaitPumping(0);
  if (alive.expired()) return;
  if (!channelFree() || !writeSelection(s->record)) return;
  // CMD_REMOVE is a sent command, so command waits here for the add-in's answer.
  const std::optional<platform::LResult> answer = channel_.command(site_.mcClient(), proto::CMD_REMOVE);
  if (alive.expired() || !answer) return;
  const std::int32_t result = proto::fromLResult(*answer);
  // Only these answers delete the row; any other answer keeps it in the table.
  if (result == proto::RESULT_PART_CHANGED || result == proto::RESULT_LIBRARY_CHANGED ||
      result == proto::FAIL_NOT_FOUND)
    removeStartedRow(*s);
  site_.bringToFront();
}

// Matches on both tool id and assembly id and removes only the first match; no match leaves the
// table as it is.
void AddInCommands::removeStartedRow(const Started& s) {
  // The row the removal was started for, whatever row is current now.
  ToolTable& table = site_.table(s.side);
  for (int i = 0; i < table.rowCount(); ++i) {
    const ToolRow& row = table.row(i);
    if (row.text(ToolField::TlTool_ID) == s.info.toolId && row.text(ToolField::AsmID) == s.info.asmId) {
      table.removeRow(i);
      return;
    }
  }
}

// A drop on the same grid, or involving None, is refused.
bool AddInCommands::AcceptsDrag(GridSide source, GridSide target) {
  return (source == GridSide::Library && target == GridSide::Part) ||
         (source == GridSide::Part && target == GridSide::Library);
}

bool AddInCommands::DropOnGrid(GridSide target) {
  if (target == GridSide::None) return false;
  // The source is the grid opposite the target; out-of-range selected indices are skipped below.
  const GridSide source = target == GridSide::Part ? GridSide::Library : GridSide::Part;
  ToolTable& table = site_.table(source);
  std::vector<const ToolRow*> rows;
  for (const int r : site_.selectedRows(source))
    if (r >= 0 && r < table.rowCount()) rows.push_back(&table.row(r));
  const std::vector<proto::ListItem> items = itemsFromToolRows(rows);
  // Empty when no selected row yields an item, so nothing is written or sent.
  if (items.empty()) return false;
  // Both lists go between the grids through the part.
  if (!partAvailable()) return false;
  // The previous list may not have been read yet: it is never overwritten.
  if (!channelFree()) return false;

  const bool toPart = target == GridSide::Part;
  const QString name = QString::fromUtf8(toPart ? proto::kToPartListFile : proto::kAddToLibraryFile);
  // The file name is appended to UserDataDir directly, with no separator added.
  const QString file = globals_.UserDataDir + name;
  std::string error;
  // The list file is written before the key names it as TempFile.
  if (proto::writeItemListFile(std::filesystem::path(utf8(file)), items, &error) != proto::ItemListWrite::Written) {
    boxes_.error(nullptr, name, QStringLiteral("%1: %2").arg(file, QString::fromStdString(error)));
    return false;
  }
  platform::RegStatus status = platform::RegStatus::Ok;
  std::optional<platform::RegKey> key = proto::openSharedKeyForWrite(&status);
  // Each write runs only while the previous ones succeeded; the first failing status is the one
  // checked.
  if (key) status = proto::writeText(*key, proto::value::LibraryFile, utf8(site_.libraryFile()), proto::Side::Application);
  if (key && status == platform::RegStatus::Ok)
    status = proto::writeText(*key, proto::value::TempFile, utf8(file), proto::Side::Application);
  if (key && status == platform::RegStatus::Ok)
    status = proto::writeText(*key, proto::value::CommandSession, utf8(site_.partSession()), proto::Side::Application);
  if (!key || status != platform::RegStatus::Ok) {
    boxes_.error(nullptr, name, QStringLiteral("The shared key cannot be written."));
    return false;
  }
  // Starting from the site's McClient keeps it when the key has none; McHost is read but not
  // stored.
  proto::WindowHandles handles{site_.mcClient(), 0};  // an absent McClient keeps the last one
  proto::readWindowHandles(*key, handles);
  site_.setMcClient(handles.mcClient);
  key.reset();
  return channel_.command(site_.mcClient(), toPart ? proto::CMD_IMPORT_TO_PART : proto::CMD_EXPORT_TO_LIBRARY)
      .has_value();
}

// result stays 0 when the key cannot be written or the command is refused, which leads to the
// error box; only an answer of 1 or more counts as created.
bool AddInCommands::CreateLibrary(const QString& path) {
  if (!channelFree()) return false;
  platform::RegStatus status = platform::RegStatus::Ok;
  std::optional<platform::RegKey> key = proto::openSharedKeyForWrite(&status);
  if (key) status = proto::writeText(*key, proto::value::NewLibFile, utf8(path), proto::Side::Application);
  std::int32_t result = 0;
  if (key && status == platform::RegStatus::Ok) {
    proto::WindowHandles handles;  // 0 for an absent McClient
    proto::readWindowHandles(*key, handles);
    site_.setMcClient(handles.mcClient);
    key.reset();
    const std::weak_ptr<int> alive = life_;
    const std::optional<platform::LResult> answer = channel_.command(site_.mcClient(), proto::CMD_NEW_LIBRARY);
    // Returns without a box when this object went during the wait.
    if (alive.expired()) return false;
    result = answer ? proto::fromLResult(*answer) : 0;
  }
  if (result >= 1) return true;
  boxes_.error(nullptr, path,
               text(QStringLiteral("GenericText"), QStringLiteral("DbErrorCreate"),
                    QStringLiteral("Fehler beim Versuch eine Datenbank zu erstellen !")));
  return false;
}

}  // namespace tarvik::app
