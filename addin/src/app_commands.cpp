// The application's messages to the notification window: the command dispatcher and its
// workers. Every command runs to its end on the host's thread; the result is the
// message's result (the application waits for it on the commands it sends).
#include <cstdint>
#include <exception>
#include <string>

#include "addin_log.h"
#include "mcsdk/Part.h"
#include "part_session.h"
#include "tarvik/protocol/messages.h"
#include "transfer_commands.h"
#include "update_data.h"
#include "zor_app_dlg.h"

namespace zor {

namespace proto = tarvik::protocol;

LResult ZorAppDlg::OnAppCommand(WParam wParam, LParam /*lParam*/) {
  // Nothing may escape into the host's message loop.
  try {
    // A rewrite still pending from command 12 comes first: no command sees a stale file.
    FlushPartToolsRepublish();
    // Any other code (0, 5 to 10, above 12, or beyond 32 bits) does nothing and answers 0.
    if (wParam > static_cast<WParam>(INT32_MAX) || !proto::isKnownCommand(static_cast<std::int32_t>(wParam)))
      return 0;
    if (!CommandMadeForCurrentPart(static_cast<std::int32_t>(wParam))) {
      RefuseCommandForEndedPart(static_cast<std::int32_t>(wParam));
      return proto::toLResult(proto::FAIL_PART_CHANGED);
    }
    std::int32_t result = 0;
    switch (static_cast<std::int32_t>(wParam)) {
      case proto::CMD_ADD_TO_PART:
        result = TransferSelection(false);
        // A library update that fails (-4) comes after the part took the item, which
        // stays there: the part changed all the same.
        if (result > 0 || result == proto::FAIL_LIBRARY_UPDATE) RepublishPartTools();
        PostToApplication(proto::MSG_ADDIN_RESULT, result);
        break;
      case proto::CMD_NEW_LIBRARY:
        result = CreateLibraryFromRegistry();
        break;
      case proto::CMD_IMPORT_TO_PART:
        result = ImportTempFileToPart();
        if (result > 0) StartSession(true);
        // A list or library that could not be read is told, so the application says so.
        if (result < 0) PostToApplication(proto::MSG_ADDIN_RESULT, result);
        break;
      case proto::CMD_EXPORT_TO_LIBRARY: {
        std::int32_t notWritten = 0;
        const std::int32_t copied = ExportTempFileToLibrary(&notWritten);
        if (copied >= 1) PostToApplication(proto::MSG_ADDIN_RESULT, proto::RESULT_LIBRARY_EXPORTED);
        // A failure is told (posted and answered) after what did reach the library.
        result = copied < 0 ? copied : notWritten > 0 ? proto::FAIL_LIBRARY_UPDATE : copied;
        if (result < 0)
          PostToApplication(proto::MSG_ADDIN_RESULT, result);
        else if (copied < 1)
          PostToApplication(0, 0);  // only brings the application to the front
        break;
      }
      case proto::CMD_REMOVE:
        result = TransferSelection(true);
        if (result == proto::RESULT_PART_CHANGED) RepublishPartTools();
        if (result == proto::RESULT_PART_CHANGED)
          PostToApplication(0, 0);
        else
          PostToApplication(proto::MSG_ADDIN_RESULT, result);
        break;
      case proto::CMD_UPDATE_DATA:
        result = UpdateSelectionData();
        // The rewrite waits for the host's loop: the answer goes out before it.
        if (result == 0) RequestPartToolsRepublish();
        break;
      default:
        break;
    }
    return proto::toLResult(result);
  } catch (const std::exception& e) {
    logLine("command " + std::to_string(wParam) + " failed: " + e.what());
  } catch (...) {
    logLine("command " + std::to_string(wParam) + " failed");
  }
  return 0;
}

bool ZorAppDlg::CommandMadeForCurrentPart(std::int32_t command) const {
  if (command == proto::CMD_NEW_LIBRARY) return true;  // touches no part
  // A command without a part session (the application had none loaded) goes on as ever.
  const std::string session = ReadCommandSession();
  return session.empty() || publishedPart_.matches(session, mcsdk::partPath());
}

void ZorAppDlg::RefuseCommandForEndedPart(std::int32_t command) {
  logLine("command " + std::to_string(command) + " refused: it was made for a part that is no longer open");
  // A part the host opened without telling: published now, so the reload shows it.
  if (!publishedPart_.isPublished(mcsdk::partPath())) StartSession(false);
  PostToApplication(proto::MSG_ADDIN_RESULT, proto::FAIL_PART_CHANGED);
}

// The part changed: "PartTools.ToolDb" and the session values follow it at once, so a
// later reload of the part's tools shows the part as it is. Nothing is posted.
// SavePartTools logs its own failures.
void ZorAppDlg::RepublishPartTools() { SavePartTools(GetPartToolsPath()); }

void ZorAppDlg::RequestPartToolsRepublish() {
  if (republishPending_) return;
  // Without the window's own message the rewrite cannot wait for the loop: write it now.
  if (GetSafeHwnd() == 0 || !PostMessage(kMsgRepublishPartTools)) {
    RepublishPartTools();
    return;
  }
  republishPending_ = true;
}

void ZorAppDlg::FlushPartToolsRepublish() {
  if (!republishPending_) return;
  republishPending_ = false;
  RepublishPartTools();
}

std::int32_t ZorAppDlg::TransferSelection(bool remove) { return transferSelection(remove); }
std::int32_t ZorAppDlg::CreateLibraryFromRegistry() { return createLibraryFromRegistry(); }
std::int32_t ZorAppDlg::ImportTempFileToPart() { return importTempFileToPart(); }
std::int32_t ZorAppDlg::ExportTempFileToLibrary(std::int32_t* notWritten) { return exportTempFileToLibrary(notWritten); }
std::int32_t ZorAppDlg::UpdateSelectionData() { return updateSelectionData(); }

}  // namespace zor
