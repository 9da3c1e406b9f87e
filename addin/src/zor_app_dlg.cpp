#include "zor_app_dlg.h"

#include "addin_log.h"
#include "addin_resources.h"
#include "app_link.h"
#include "mcsdk/Part.h"
#include "mcsdk/ui/host_ui.h"
#include "part_session.h"
#include "shared_key.h"
#include "tarvik/platform/locations.h"
#include "tarvik/protocol/messages.h"

namespace zor {

namespace pf = tarvik::platform;
namespace proto = tarvik::protocol;

namespace {

// Where the window sits: its left edge this far left of the host window's right edge,
// its top this far below the top of the screen.
constexpr int kOffsetFromHostRight = 320;
constexpr int kTop = 80;

constexpr const char* kReadyText = "Tarvik-Interface ready...";
constexpr const char* kProductText = "Tarvik Group Krevant";

// The fade: the opacity drops by this step per tick and the window hides below the floor.
constexpr std::int32_t kFullAlpha = 255;
constexpr std::int32_t kAlphaStep = 10;
constexpr std::int32_t kAlphaFloor = 100;

}  // namespace

ZorAppDlg::ZorAppDlg() : MCDialog(IDD_ZOR_APP_DLG, 0, -1, false, 1, true) {
  MapMessage(proto::MSG_ADDIN_COMMAND, [this](WParam w, LParam l) { return OnAppCommand(w, l); });
  MapMessage(proto::MSG_CREATE_TOOL, [this](WParam w, LParam l) { return OnCreateTool(w, l); });
  MapMessage(kMsgRepublishPartTools, [this](WParam, LParam) {
    FlushPartToolsRepublish();
    return LResult{0};
  });
  // Every timer message is a fade step, whatever its id.
  MapMessage(WM_TIMER, [this](WParam, LParam) { return OnFadeTick(); });
}

ZorAppDlg::~ZorAppDlg() {
  try {
    if (GetSafeHwnd() != 0) DestroyWindow();
  } catch (...) {
    logLine("destroying the notification window failed");
  }
}

int ZorAppDlg::InitAddInWindow() {
  if (GetSafeHwnd() == 0) {
    const Hwnd owner = AfxGetMainWndHandle();
    if (!Create(IDD_ZOR_APP_DLG, owner)) {
      logLine("cannot create the notification window (template " + std::to_string(IDD_ZOR_APP_DLG) + ")");
    } else {
      Rect ownerRect;
      if (::GetWindowRect(owner, &ownerRect))
        SetWindowPos(0, ownerRect.right - kOffsetFromHostRight, kTop, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      statusLine_ = kReadyText;
      UpdateData(false);
      StartFade(150, 1);
    }
  }
  RegisterWindowHandles();
  FindOrStartApplication(true);
  return 0;
}

void ZorAppDlg::ShowStatus() {
  if (GetSafeHwnd() == 0) return;
  ShowWindow(SW_SHOWNA);
  statusLine_ = kProductText;
  UpdateData(false);
  StartFade(500, 5);
  RedrawWindow();
}

void ZorAppDlg::OnHostNotify(int code) {
  if (GetSafeHwnd() == 0) return;
  // The file follows the part as it was before the event.
  FlushPartToolsRepublish();
  switch (code) {
    case 3:  // the part is closed (also when the host opened another one)
    case 6:  // a new part is started
      // What the application loads from now on is the host's part as it is now: the part
      // opened, the new part or the empty part a close leaves.
      publishedPart_.partReplaced();
      StartSession(false);
      PostToApplication(proto::MSG_ADDIN_RESULT, proto::RESULT_HIDE_APPLICATION);
      break;
    case 38:  // the host shuts down
      PostToApplication(proto::MSG_ADDIN_RESULT, proto::RESULT_CLOSE_APPLICATION);
      try {
        DestroyWindow();
      } catch (...) {
        logLine("destroying the notification window failed");
      }
      break;
    default:
      break;
  }
}

int ZorAppDlg::StartSession(bool post) {
  republishPending_ = false;  // this publication writes the part's tools and values anyway
  const auto path = GetPartToolsPath();
  WriteCamFileName(publishedPart_.idFor(mcsdk::partPath()));
  const int result = SavePartTools(path) > 0 ? proto::RESULT_PART_CHANGED : proto::RESULT_PART_CHANGED_NO_GROUPS;
  if (post && !PostToApplication(proto::MSG_ADDIN_RESULT, result)) StartApplication(true, false);
  return result;
}

bool ZorAppDlg::PostToApplication(std::uint32_t message, std::int32_t code) {
  return postToApplication(appWindowClass_, message, code);
}

Hwnd ZorAppDlg::FindOrStartApplication(bool startIfMissing) {
  const Hwnd app = findApplicationWindow(appWindowClass_);
  if (app == 0 && startIfMissing) StartApplication(true, true);
  return app;
}

std::filesystem::path ZorAppDlg::StartApplication(bool start, bool silent) {
  // The add-in library's own folder: the application is installed beside it.
  static constexpr int kAnchor = 0;
  const auto program = applicationPath(pf::moduleDir(&kAnchor));
  if (start) launchProcess(program, proto::startArguments(silent));
  return program;
}

int ZorAppDlg::RegisterWindowHandles() {
  hostWindow_ = AfxGetMainWndHandle();
  registerWindowHandles(GetSafeHwnd(), hostWindow_);
  return 1;
}

void ZorAppDlg::StartFade(std::uint32_t intervalMs, std::int32_t count) {
  fadeTimer_ = SetTimer(kFadeTimerId, intervalMs);
  fadeAlpha_ = kFullAlpha;
  fadeCount_ = count;
}

bool ZorAppDlg::OnInitDialog() {
  MCDialog::OnInitDialog();
  appWindowClass_ = std::string(proto::kAppMainWindowClass);
  ModifyStyleEx(0, WS_EX_LAYERED);
  SetLayeredWindowAttributes(0, kFullAlpha, LWA_ALPHA);
  UpdateData(false);
  return true;
}

void ZorAppDlg::DoDataExchange(DataExchange& dx) { DDX_Text(&dx, IDC_STATUS_LINE, statusLine_); }

void ZorAppDlg::OnOK() {
  if (GetFocusId() == IDOK)
    pf::postThreadMessage(proto::MSG_HOST_DIALOG_BUTTON, proto::HOST_DIALOG_OK, 0);
  else
    SendMessage(WM_NEXTDLGCTL, 0, 0);
}

void ZorAppDlg::OnCancel() {
  pf::postThreadMessage(proto::MSG_HOST_DIALOG_BUTTON, proto::HOST_DIALOG_CANCEL, 0);
}

void ZorAppDlg::OnWindowPosChanging(WindowPos& pos) {
  if (!showAllowed_) pos.flags &= ~SWP_SHOWWINDOW;
  MCDialog::OnWindowPosChanging(pos);
}

LResult ZorAppDlg::OnFadeTick() {
  if (firstTick_) {
    showAllowed_ = true;
    ShowWindow(SW_SHOWNA);
  }
  if (fadeCount_ < 1) {
    KillTimer(fadeTimer_);
    ShowWindow(SW_HIDE);
  } else {
    fadeAlpha_ -= kAlphaStep;
    SetLayeredWindowAttributes(0, static_cast<std::uint8_t>(fadeAlpha_ & 0xFF), LWA_ALPHA);
    RedrawWindow();
    if (fadeAlpha_ < kAlphaFloor) {
      KillTimer(fadeTimer_);
      ShowWindow(SW_HIDE);
      fadeCount_ = 0;
    }
  }
  firstTick_ = false;
  return 1;
}

}  // namespace zor
