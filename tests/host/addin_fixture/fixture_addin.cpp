// A small add-in for the host's tests. Its dialog (template 4100, class
// "HostUiFixtureDlg") is created by m_open at the owner's top right, stays hidden until
// its first timer tick, then fades by 50 per 100 ms tick and stops below 100. It answers
// WM_USER+2 from anywhere with wParam + 100, posts thread message 0x8028 (1 on Enter
// with the focus on OK, 2 on Escape), and goes away with the library.
#include <exception>
#include <string>

#include "mcsdk/ui/host_ui.h"
#include "mcsdk/ui/mc_dialog.h"
#include "mcsdk/ui/message_box.h"
#include "mcsdk/ui/resources.h"
#include "tarvik/platform/messages.h"

#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kTemplateId = 4100;
constexpr int kStatusControl = 18018;
constexpr std::uint32_t kHostDialogButton = 0x8028;
constexpr std::uint32_t kFixtureMessage = WM_USER + 2;

constexpr const char* kTemplateText = R"(
# the fixture's dialog
dialog 4100 600 128 129 52
class "HostUiFixtureDlg"
caption "Fixture"
style WS_POPUP|WS_VISIBLE|WS_BORDER
exstyle WS_EX_TOPMOST|WS_EX_TOOLWINDOW|WS_EX_NOACTIVATE
control 1 button "OK" 9 44 36 6 WS_TABSTOP
control 2 button "Cancel" 89 43 36 7 WS_TABSTOP
control 18018 static "ready..." 0 42 128 10 WS_VISIBLE|SS_CENTER
)";

void say(const std::string& text) { mcsdk::ui::emitLine("fixture: " + text); }

class FixtureDialog : public MCDialog {
 public:
  FixtureDialog() : MCDialog(kTemplateId) {
    MapMessage(kFixtureMessage, [](WParam w, LParam l) -> LResult {
      say("message " + std::to_string(w) + " " + std::to_string(l));
      return static_cast<LResult>(w) + 100;
    });
  }
  ~FixtureDialog() override {
    if (GetSafeHwnd() != 0) DestroyWindow();
  }

  std::string status = "ready...";

 protected:
  bool OnInitDialog() override {
    ModifyStyleEx(0, WS_EX_LAYERED);
    SetLayeredWindowAttributes(0, 255, LWA_ALPHA);
    alpha_ = 255;
    firstTick_ = true;
    status = "Fixture ready";
    UpdateData(false);
    Rect owner;
    if (::GetWindowRect(GetOwner(), &owner)) {
      SetWindowPos(0, owner.right - 320, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    SetTimer(1, 100);
    return true;
  }
  void DoDataExchange(DataExchange& dx) override { DDX_Text(&dx, kStatusControl, status); }
  void OnWindowPosChanging(WindowPos& pos) override {
    if (!showAllowed_) pos.flags &= ~SWP_SHOWWINDOW;
  }
  void OnTimer(std::uint64_t) override {
    if (firstTick_) {
      firstTick_ = false;
      showAllowed_ = true;
      ShowWindow(SW_SHOWNA);
    }
    alpha_ -= 50;
    SetLayeredWindowAttributes(0, static_cast<std::uint8_t>(alpha_), LWA_ALPHA);
    if (alpha_ < 100) KillTimer(1);
  }
  void OnOK() override {
    if (GetFocusId() == IDOK) {
      tarvik::platform::postThreadMessage(kHostDialogButton, 1, 0);
    } else {
      SendMessage(WM_NEXTDLGCTL, 0, 0);
    }
  }
  void OnCancel() override { tarvik::platform::postThreadMessage(kHostDialogButton, 2, 0); }
  void OnDestroy() override { say("destroying"); }

 private:
  int alpha_ = 255;
  bool firstTick_ = true;
  bool showAllowed_ = false;
};

// The library's resources: registered when it is loaded, dropped when it is unloaded
// (after the dialog below, which is destroyed first).
struct FixtureModule {
  FixtureModule() {
    if (!AfxInitExtensionModule(state, AfxModuleOf(&kTemplateId))) return;
    std::string error;
    if (auto t = ParseDialogTemplate(kTemplateText, &error)) {
      AfxRegisterDialogTemplate(state.module, *t);
    } else {
      say("bad template: " + error);
    }
    AfxRegisterString(state.module, 7, "Keep the fixture?");
  }
  ~FixtureModule() { AfxTermExtensionModule(state); }
  AfxExtensionModule state;
};

FixtureModule fixtureModule;
FixtureDialog fixtureDialog;

template <typename F>
int guarded(F body) {
  try {
    return body();
  } catch (const std::exception& e) {
    say(std::string("failed: ") + e.what());
  } catch (...) {
    say("failed");
  }
  return -1;
}

}  // namespace

FIXTURE_EXPORT int m_version(int version) { return version / 100 == 22 ? version : 2200; }

FIXTURE_EXPORT int m_open(int) {
  return guarded([] {
    // One window, also when opened twice.
    if (fixtureDialog.GetSafeHwnd() == 0 && !fixtureDialog.Create()) return 1;
    return 0;
  });
}

FIXTURE_EXPORT int m_notify(int code) {
  return guarded([code] {
    say("notify " + std::to_string(code));
    if (code == 38) fixtureDialog.DestroyWindow();
    return 0;
  });
}

FIXTURE_EXPORT int m_close(int) { return 0; }

FIXTURE_EXPORT int FixtureAdd(int value) { return value + 1; }

// A question through the host's message box (string table entry 7).
FIXTURE_EXPORT int FixtureAsk(int) {
  return guarded([] { return AfxMessageBox(7u, MB_YESNO | MB_ICONQUESTION); });
}

// A second dialog that nobody destroys: the host must clean it up at unload.
FIXTURE_EXPORT int FixtureLeak(int) {
  return guarded([] {
    auto* leaked = new MCDialog(kTemplateId);
    return leaked->Create() ? 1 : 0;
  });
}
