#pragma once
// The host's dialog classes: a modeless window built from an add-in's template, owned by
// the host's main window, with controls by id, timers, show and hide, position, layered
// opacity, focus and the keyboard (Enter -> OnOK, Escape -> OnCancel, Tab -> next
// control). Every visible change is reported as a "window: ..." line of the host.
//
// All members run on the host's user-interface thread. Messages reach the dialog through
// `WindowProc`: first the handlers registered with `MapMessage` (in registration order),
// then `DefWindowProc`, which calls the virtual handlers below.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mcsdk/ui/resources.h"
#include "mcsdk/ui/win_types.h"

class UIDialog;

// Carries control values between a dialog's members and its controls (`UpdateData`).
class DataExchange {
 public:
  DataExchange(UIDialog& dialog, bool saveAndValidate)
      : dialog_(dialog), saveAndValidate_(saveAndValidate) {}
  bool SaveAndValidate() const { return saveAndValidate_; }
  // Control text <-> value; a missing control fails the exchange.
  void Text(int controlId, std::string& value);
  bool Failed() const { return failed_; }

 private:
  UIDialog& dialog_;
  bool saveAndValidate_;
  bool failed_ = false;
};

inline void DDX_Text(DataExchange* dx, int controlId, std::string& value) {
  dx->Text(controlId, value);
}

class UIDialog {
 public:
  using MessageHandler = std::function<LResult(WParam, LParam)>;

  // `templateId` and `owner` are used by `Create` when it is given none; owner 0 means the
  // host's main window.
  explicit UIDialog(int templateId, Hwnd owner = 0);
  // Destroys a window that still exists (without calling this object's virtual
  // handlers: a derived class that wants `OnDestroy` called destroys the window itself).
  virtual ~UIDialog();
  UIDialog(const UIDialog&) = delete;
  UIDialog& operator=(const UIDialog&) = delete;

  // Creates the modeless window from the template (0: the constructor's), owned by
  // `owner` (0: the constructor's, else the host's main window); calls `OnInitDialog`,
  // then shows the window when the template has WS_VISIBLE (through
  // `OnWindowPosChanging`, which may hold the show back). False when the template is not
  // found, the window exists already or the platform refuses the window.
  bool Create(int templateId = 0, Hwnd owner = 0);
  // Sends WM_DESTROY through `WindowProc` (-> `OnDestroy`), destroys the window with its
  // timers, then calls `PostNcDestroy`, after which the object is not touched again.
  bool DestroyWindow();

  Hwnd GetSafeHwnd() const { return hwnd_; }
  Hwnd GetOwner() const { return owner_; }
  int GetTemplateId() const { return templateId_; }
  // "dialog-<template id>": the name in the host's "window:" lines.
  std::string WindowName() const;

  // --- place, visibility, style ---
  // Returns whether the window was visible before.
  bool ShowWindow(int command);
  bool IsWindowVisible() const { return visible_; }
  bool SetWindowPos(Hwnd insertAfter, int x, int y, int cx, int cy, std::uint32_t flags);
  bool MoveWindow(int x, int y, int cx, int cy);
  Rect GetWindowRect() const { return rect_; }
  std::uint32_t GetStyle() const { return style_; }
  std::uint32_t GetExStyle() const { return exStyle_; }
  bool ModifyStyle(std::uint32_t remove, std::uint32_t add);
  bool ModifyStyleEx(std::uint32_t remove, std::uint32_t add);
  // Needs WS_EX_LAYERED; with LWA_ALPHA sets the opacity (0..255).
  bool SetLayeredWindowAttributes(std::uint32_t colorKey, std::uint8_t alpha, std::uint32_t flags);
  // The opacity last set; nullopt before any.
  std::optional<std::uint8_t> GetLayeredAlpha() const { return alpha_; }
  // Returns whether the window was disabled before.
  bool EnableWindow(bool enable);
  bool IsWindowEnabled() const { return enabled_; }
  // Repaints (the host counts them and reports each).
  void RedrawWindow();
  void UpdateWindow();
  void Invalidate();
  int RepaintCount() const { return repaints_; }

  // --- controls ---
  bool HasDlgItem(int controlId) const;
  bool SetDlgItemText(int controlId, std::string_view text);
  std::optional<std::string> GetDlgItemText(int controlId) const;
  bool UpdateData(bool saveAndValidate = true);
  // Focus: at creation the first control with WS_TABSTOP (hidden ones count), else none (0).
  int GetFocusId() const { return focusId_; }
  bool GotoDlgCtrl(int controlId);
  void NextDlgCtrl();
  void PrevDlgCtrl();

  // --- timers: WM_TIMER -> OnTimer; returns the id, 0 on failure ---
  std::uint64_t SetTimer(std::uint64_t id, std::uint32_t intervalMs);
  bool KillTimer(std::uint64_t id);

  // --- messages ---
  LResult SendMessage(std::uint32_t message, WParam wParam = 0, LParam lParam = 0);
  bool PostMessage(std::uint32_t message, WParam wParam = 0, LParam lParam = 0);
  // Adds a handler that answers `message` before the default handling.
  void MapMessage(std::uint32_t message, MessageHandler handler);

  virtual LResult WindowProc(std::uint32_t message, WParam wParam, LParam lParam);

 protected:
  // The default handling: WM_TIMER -> OnTimer, WM_DESTROY -> OnDestroy, WM_KEYDOWN with
  // Enter/Escape/Tab, WM_CLOSE -> OnCancel, WM_NEXTDLGCTL, the platform's show and front
  // requests. Other messages answer 0.
  LResult DefWindowProc(std::uint32_t message, WParam wParam, LParam lParam);

  virtual bool OnInitDialog() { return true; }
  virtual void DoDataExchange(DataExchange& /*dx*/) {}
  // Enter. The default takes the controls' values (UpdateData) and hides the window.
  virtual void OnOK();
  // Escape and WM_CLOSE. The default hides the window.
  virtual void OnCancel();
  virtual void OnTimer(std::uint64_t /*timerId*/) {}
  virtual void OnDestroy() {}
  virtual void OnWindowPosChanging(WindowPos& /*pos*/) {}
  virtual void PostNcDestroy() {}
  // Default: disable / enable the window.
  virtual void BeginModalState();
  virtual void EndModalState();

 private:
  friend class DataExchange;
  struct Control {
    int id = 0;
    std::string kind;
    std::string text;
    std::uint32_t style = 0;
  };
  Control* FindControl(int controlId);
  const Control* FindControl(int controlId) const;
  LResult Dispatch(std::uint32_t message, WParam wParam, LParam lParam);
  void MoveFocus(int step);
  void Emit(const std::string& event) const;
  // Destroys the window without calling virtual handlers.
  void Teardown();

  int templateId_;
  Hwnd ownerArg_;
  Hwnd hwnd_ = 0;
  Hwnd owner_ = 0;
  int createdFrom_ = 0;
  std::uint32_t style_ = 0;
  std::uint32_t exStyle_ = 0;
  Rect rect_;
  bool visible_ = false;
  bool enabled_ = true;
  bool destroying_ = false;
  std::optional<std::uint8_t> alpha_;
  std::vector<Control> controls_;
  int focusId_ = 0;
  int repaints_ = 0;
  std::vector<std::pair<std::uint32_t, MessageHandler>> messageMap_;
};

// The host's dialog class for add-ins. The further construction arguments are stored for
// the add-in's use; the stand-in gives them no effect.
class MCDialog : public UIDialog {
 public:
  MCDialog(int templateId, Hwnd owner = 0, int helpTopic = -1, bool resizable = false,
           int frameStyle = 1, bool restorePosition = true)
      : UIDialog(templateId, owner),
        helpTopic_(helpTopic),
        resizable_(resizable),
        frameStyle_(frameStyle),
        restorePosition_(restorePosition) {}

  int HelpTopic() const { return helpTopic_; }
  bool Resizable() const { return resizable_; }
  int FrameStyle() const { return frameStyle_; }
  bool RestorePosition() const { return restorePosition_; }

 private:
  int helpTopic_;
  bool resizable_;
  int frameStyle_;
  bool restorePosition_;
};

// The host's main window (created on first use: 1920 x 1080 at 0, 0 unless the host was
// told otherwise).
Hwnd AfxGetMainWndHandle();
// The rectangle of the host's main window, of a live dialog or of the tool manager.
bool GetWindowRect(Hwnd hwnd, Rect* rect);
