// The application's messages to the notification window. Every command code answers 0
// and does nothing until its handler is built; the message map already routes them here.
#include "zor_app_dlg.h"

namespace zor {

LResult ZorAppDlg::OnAppCommand(WParam /*wParam*/, LParam /*lParam*/) { return 0; }

LResult ZorAppDlg::OnCreateTool(WParam /*wParam*/, LParam /*lParam*/) { return 0; }

}  // namespace zor
