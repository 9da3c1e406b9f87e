#pragma once
// The add-in's one notification window: a small status window at the host window's top
// right that shows from its first fade tick and fades out. It is also the window the
// application sends its commands to (`McClient`), and the add-in's link to the
// application: finding it, posting results to it, starting it.
#include <cstdint>
#include <filesystem>
#include <string>

#include "mcsdk/ui/mc_dialog.h"
#include "part_session.h"

namespace zor {

class ZorAppDlg : public MCDialog {
 public:
  ZorAppDlg();
  // Destroys the window and its timers while this code is still loaded.
  ~ZorAppDlg() override;

  // Creates the window (hidden until the first fade tick), places it, starts the fade,
  // publishes the window handles and makes sure the application runs. A window that
  // exists already is kept: only the handles are published again and the application
  // looked for. Returns 0.
  int InitAddInWindow();
  // The host's menu entry: shows the window with the product line and a longer fade.
  void ShowStatus();
  // The host's notifications: 3 (its part was closed, also when it opened another) and 6
  // (a new part) publish the host's part as it is now, as a new part session, and hide the
  // application; 38 closes it and destroys this window. Other codes, or no window, do
  // nothing.
  void OnHostNotify(int code);

  // Publishes the part session (see part_session.h); with `post` the application is told
  // (MSG_ADDIN_RESULT 1, or 0 when no machine group was written) or started shown.
  // Returns 1 when machine groups were written, else 0.
  int StartSession(bool post);
  // False for a command (any but 2) that the application made for a part session that has
  // ended: its `CommandSession` names another session than the one published last, or
  // the host has another part file than the one published. Changes nothing.
  bool CommandMadeForCurrentPart(std::int32_t command) const;
  // Refuses such a command: logged, the host's part published when it is not yet, and the
  // application told FAIL_PART_CHANGED, so that it reloads. Nothing of the command is done.
  void RefuseCommandForEndedPart(std::int32_t command);

  // Posts `message` with `code` to the application's main window (when `message` is not
  // 0) and makes that window the foreground window. False when it does not exist.
  bool PostToApplication(std::uint32_t message, std::int32_t code);
  // The application's main window; with `startIfMissing` the application is started
  // silently when there is none (0 is returned then).
  Hwnd FindOrStartApplication(bool startIfMissing);
  // The application's executable; with `start` it is started ("A StartAppSilent" when
  // `silent`, else "A StartApp").
  std::filesystem::path StartApplication(bool start, bool silent);
  // Publishes `McClient` and `McHost`; returns 1.
  int RegisterWindowHandles();
  // Restarts the fade: timer 1 every `intervalMs`, from full opacity.
  void StartFade(std::uint32_t intervalMs, std::int32_t count);

  // The application's commands (MSG_ADDIN_COMMAND, wParam the command code) and its new
  // tool (MSG_CREATE_TOOL); the result is the message's result.
  LResult OnAppCommand(WParam wParam, LParam lParam);
  LResult OnCreateTool(WParam wParam, LParam lParam);

  // The command workers (app_commands.cpp); each reads its values from the shared key
  // and answers with the command's result.
  std::int32_t TransferSelection(bool remove);  // commands 1 (add) and 11 (remove)
  std::int32_t CreateLibraryFromRegistry();     // command 2
  std::int32_t ImportTempFileToPart();          // command 3
  // command 4; `notWritten` (when given) counts the part items the library did not take
  std::int32_t ExportTempFileToLibrary(std::int32_t* notWritten = nullptr);
  std::int32_t UpdateSelectionData();           // command 12
  // Writes the part's tools and the session values again, posting nothing.
  void RepublishPartTools();
  // The same, on the next turn of the host's loop (command 12, which nobody waits for:
  // the host gets its loop back first). Repeated requests make one write. A pending write
  // is carried out first whenever anything else reaches the add-in: a command, a new tool,
  // a host notification (the shutdown included), a session publish.
  void RequestPartToolsRepublish();
  void FlushPartToolsRepublish();
  bool PartToolsRepublishPending() const { return republishPending_; }

  // State, readable for the host's checks and the tests.
  const std::string& AppWindowClass() const { return appWindowClass_; }
  const std::string& StatusLine() const { return statusLine_; }
  Hwnd HostWindow() const { return hostWindow_; }
  std::int32_t FadeAlpha() const { return fadeAlpha_; }
  std::int32_t FadeCount() const { return fadeCount_; }
  bool ShowAllowed() const { return showAllowed_; }

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(DataExchange& dx) override;
  void OnOK() override;
  void OnCancel() override;
  void OnWindowPosChanging(WindowPos& pos) override;

 private:
  static constexpr std::uint64_t kFadeTimerId = 1;
  // The window's own message that carries out a pending rewrite of the part's tools.
  static constexpr std::uint32_t kMsgRepublishPartTools = WM_APP + 0x120;
  LResult OnFadeTick();

  std::string appWindowClass_;  // empty until the window is initialised
  std::string statusLine_;
  Hwnd hostWindow_ = 0;
  std::int32_t fadeAlpha_ = 255;
  std::int32_t fadeCount_ = 1;
  std::uint64_t fadeTimer_ = 0;
  bool firstTick_ = true;
  bool showAllowed_ = false;
  bool republishPending_ = false;
  PublishedPart publishedPart_;
};

}  // namespace zor
