// The application's messages to the notification window: the command dispatcher and its
// workers. Every command runs to its end on the host's thread; the result is the
// message's result (the application waits for it on the commands it sends).
#include "addin_log.h"
#include "tarvik/protocol/messages.h"
#include "update_data.h"
#include "zor_app_dlg.h"

namespace zor {

namespace proto = tarvik::protocol;

LResult ZorAppDlg::OnAppCommand(WParam wParam, LParam /*lParam*/) {
  // Nothing may escape into the host's message loop.
  try {
    std::int32_t result = 0;
    switch (wParam) {
      case proto::CMD_UPDATE_DATA:
        result = UpdateSelectionData();
        break;
      default:
        break;
    }
    return proto::toLResult(result);
  } catch (const std::exception& e) {
    logLine(std::string("command ") + std::to_string(wParam) + " failed: " + e.what());
  } catch (...) {
    logLine("command " + std::to_string(wParam) + " failed");
  }
  return 0;
}

std::int32_t ZorAppDlg::UpdateSelectionData() { return updateSelectionData(); }

LResult ZorAppDlg::OnCreateTool(WParam /*wParam*/, LParam /*lParam*/) { return 0; }

}  // namespace zor
