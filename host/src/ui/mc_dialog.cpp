// The host's dialog window: template, controls, place, visibility, opacity, focus,
// keyboard, timers and messages, each visible change reported as a "window:" line.
#include "mcsdk/ui/mc_dialog.h"

#include <algorithm>
#include <exception>

#include "mcsdk/ui/host_ui.h"
#include "ui/ui_state.h"

namespace platform = tarvik::platform;
using mcsdk::ui::emitLine;
using mcsdk::ui::quoteText;
using mcsdk::ui::hexText;

namespace {
constexpr std::string_view kDialogClass = "#32770";
}

void DataExchange::Text(int controlId, std::string& value) {
  auto* control = dialog_.FindControl(controlId);
  if (control == nullptr) {
    failed_ = true;
    return;
  }
  if (saveAndValidate_) {
    value = control->text;
  } else {
    dialog_.SetDlgItemText(controlId, value);
  }
}

UIDialog::UIDialog(int templateId, Hwnd owner) : templateId_(templateId), ownerArg_(owner) {}

// Calls only Teardown, so a dialog destroyed while its window is open gets no WM_DESTROY, no
// OnDestroy and no PostNcDestroy.
UIDialog::~UIDialog() {
  if (hwnd_ != 0) Teardown();
}

// The name used at registration and in every emitted line; it follows templateId_, which Create
// may replace, e.g. template 101 gives dialog-101.
std::string UIDialog::WindowName() const { return "dialog-" + std::to_string(templateId_); }

void UIDialog::Emit(const std::string& event) const { emitLine("window: " + event); }

// Fails, with a create-failed line, when a window already exists, the template is unknown or the
// platform refuses the window; no member is overwritten until the platform window exists, so a
// failed call leaves the dialog as it was.
bool UIDialog::Create(int templateId, Hwnd owner) {
  if (hwnd_ != 0) return false;
  // A zero argument falls back to the template id given to the constructor.
  int id = templateId != 0 ? templateId : templateId_;
  auto found = AfxFindDialogTemplate(id);
  if (!found) {
    emitLine("window: create-failed dialog-" + std::to_string(id) + " (no template " +
             std::to_string(id) + ")");
    return false;
  }
  const DialogTemplate& t = *found;
  // The owner comes from the argument, then the constructor's owner, then the host main window.
  Hwnd ownerHwnd = owner != 0 ? owner : ownerArg_ != 0 ? ownerArg_ : mcsdk::ui::mainWindow();
  std::string className = t.className.empty() ? std::string(kDialogClass) : t.className;
  // Every platform message goes through Dispatch, so an exception from a handler is logged there
  // and does not reach the platform loop.
  Hwnd hwnd = platform::createWindow(className, t.caption, [this](const platform::Message& m) {
    return Dispatch(m.message, m.wParam, m.lParam);
  });
  if (hwnd == 0) {
    emitLine("window: create-failed dialog-" + std::to_string(id) + " (" + platform::lastError() + ")");
    return false;
  }
  templateId_ = id;
  hwnd_ = hwnd;
  owner_ = ownerHwnd;
  // WS_VISIBLE is stripped so the dialog starts hidden; the template's visible bit is applied at
  // the end through ShowWindow, which emits the shown line.
  style_ = t.style & ~WS_VISIBLE;
  exStyle_ = t.exStyle;
  // Negative template sizes clamp to zero, e.g. x=10 and cx=-5 give left 10, right 10.
  rect_ = Rect{t.x, t.y, t.x + std::max(t.cx, 0), t.y + std::max(t.cy, 0)};
  visible_ = false;
  enabled_ = (t.style & WS_DISABLED) == 0;
  alpha_.reset();
  repaints_ = 0;
  controls_.clear();
  focusId_ = 0;
  // Initial focus goes to the first WS_TABSTOP control in template order; with none, focusId_
  // stays 0.
  for (const auto& c : t.controls) {
    controls_.push_back(Control{c.id, c.kind, c.text, c.style});
    if (focusId_ == 0 && (c.style & WS_TABSTOP) != 0) focusId_ = c.id;
  }
  mcsdk::ui::detail::registerDialog(this, hwnd_, WindowName());
  Emit("created " + WindowName() + " hwnd=" + hexText(hwnd_) + " owner=" + hexText(owner_) +
       " class=" + quoteText(className) + " title=" + quoteText(t.caption) + " rect=" +
       std::to_string(rect_.left) + "," + std::to_string(rect_.top) + " " +
       std::to_string(rect_.Width()) + "x" + std::to_string(rect_.Height()));
  OnInitDialog();
  // hwnd_ is checked again because OnInitDialog may have destroyed the window.
  if (hwnd_ != 0 && (t.style & WS_VISIBLE) != 0) ShowWindow(SW_SHOWNORMAL);
  return true;
}

// destroying_ stops re-entry from code run during WM_DESTROY; OnDestroy runs while the window
// still exists, then Teardown, and PostNcDestroy comes last because it may delete the object.
bool UIDialog::DestroyWindow() {
  if (hwnd_ == 0 || destroying_) return false;
  destroying_ = true;
  Dispatch(WM_DESTROY, 0, 0);
  Teardown();
  destroying_ = false;
  PostNcDestroy();  // may delete this: nothing after it
  return true;
}

// hwnd_ is cleared first so calls made from here on see a closed dialog and return early; the
// platform window is destroyed and the destroyed line emitted only when unregisterDialog still
// found this dialog.
void UIDialog::Teardown() {
  Hwnd hwnd = hwnd_;
  hwnd_ = 0;
  visible_ = false;
  style_ &= ~WS_VISIBLE;
  bool registered = mcsdk::ui::detail::unregisterDialog(this);
  if (registered) platform::destroyWindow(hwnd);
  if (registered) Emit("destroyed " + WindowName());
}

// An exception from a mapped handler or from default handling becomes an error line, and the
// message answers 0.
LResult UIDialog::Dispatch(std::uint32_t message, WParam wParam, LParam lParam) {
  try {
    return WindowProc(message, wParam, lParam);
  } catch (const std::exception& e) {
    emitLine("error: " + WindowName() + ": message " + hexText(message) + " failed: " + e.what());
  } catch (...) {
    emitLine("error: " + WindowName() + ": message " + hexText(message) + " failed");
  }
  return 0;
}

// The first entry mapped for a message wins and replaces the default handling completely; unmapped
// messages fall to DefWindowProc.
LResult UIDialog::WindowProc(std::uint32_t message, WParam wParam, LParam lParam) {
  for (const auto& entry : messageMap_) {
    if (entry.first == message) {
      // The copy keeps the callable alive even if MapMessage grows the vector while it runs.
      MessageHandler handler = entry.second;  // the handler may change the map
      return handler(wParam, lParam);
    }
  }
  return DefWindowProc(message, wParam, lParam);
}

// Turns platform messages into the dialog's virtual handlers; every case answers 0, unknown
// messages included.
LResult UIDialog::DefWindowProc(std::uint32_t message, WParam wParam, LParam lParam) {
  switch (message) {
    case WM_TIMER:
      OnTimer(wParam);
      return 0;
    case WM_DESTROY:
      OnDestroy();
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_RETURN) {
        OnOK();
      } else if (wParam == VK_ESCAPE) {
        OnCancel();
      } else if (wParam == VK_TAB) {
        // A nonzero lParam moves focus backwards, zero forwards.
        MoveFocus(lParam != 0 ? -1 : 1);
      }
      return 0;
    case WM_CLOSE:
      OnCancel();
      return 0;
    case WM_NEXTDLGCTL:
      // lParam not 0: wParam names the control to focus; else wParam 0 next, 1 previous.
      if (lParam != 0) {
        GotoDlgCtrl(static_cast<int>(wParam));
      } else {
        MoveFocus(wParam != 0 ? -1 : 1);
      }
      return 0;
    case platform::kMsgShowWindow:
      // A platform show request shows without activation.
      ShowWindow(wParam != 0 ? SW_SHOWNA : SW_HIDE);
      return 0;
    case platform::kMsgBringToFront:
      ShowWindow(SW_SHOW);
      Emit("front " + WindowName());
      return 0;
    case platform::kMsgSetForeground:
      Emit("foreground " + WindowName());
      return 0;
    default:
      return 0;
  }
}

// Saves control texts into bound values, then hides whether or not that exchange succeeded; the
// window is not destroyed.
void UIDialog::OnOK() {
  UpdateData(true);
  ShowWindow(SW_HIDE);
}

void UIDialog::OnCancel() { ShowWindow(SW_HIDE); }

void UIDialog::BeginModalState() { EnableWindow(false); }

void UIDialog::EndModalState() { EnableWindow(true); }

// Every command other than SW_HIDE shows, and only SW_SHOWNA and SW_SHOWNOACTIVATE add
// SWP_NOACTIVATE; the result is visible_ from before the call.
bool UIDialog::ShowWindow(int command) {
  bool wasVisible = visible_;
  constexpr std::uint32_t keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER;
  if (command == SW_HIDE) {
    SetWindowPos(0, 0, 0, 0, 0, keep | SWP_NOACTIVATE | SWP_HIDEWINDOW);
  } else {
    bool activate = command != SW_SHOWNA && command != SW_SHOWNOACTIVATE;
    SetWindowPos(0, 0, 0, 0, 0, keep | (activate ? 0 : SWP_NOACTIVATE) | SWP_SHOWWINDOW);
  }
  return wasVisible;
}

// OnWindowPosChanging may edit pos, and its edited coordinates and flags are what apply; a move
// keeps the size, e.g. rect 0,0 100x50 moved to 30,40 becomes 30,40 to 130,90.
bool UIDialog::SetWindowPos(Hwnd insertAfter, int x, int y, int cx, int cy, std::uint32_t flags) {
  if (hwnd_ == 0) return false;
  WindowPos pos{hwnd_, insertAfter, x, y, cx, cy, flags};
  OnWindowPosChanging(pos);
  // The hook may have destroyed the window.
  if (hwnd_ == 0) return false;
  Rect r = rect_;
  if ((pos.flags & SWP_NOMOVE) == 0) r = Rect{pos.x, pos.y, pos.x + r.Width(), pos.y + r.Height()};
  if ((pos.flags & SWP_NOSIZE) == 0) {
    r.right = r.left + std::max(pos.cx, 0);
    r.bottom = r.top + std::max(pos.cy, 0);
  }
  // A moved line is emitted only when the rectangle really changed.
  if (r != rect_) {
    rect_ = r;
    Emit("moved " + WindowName() + " " + std::to_string(r.left) + "," + std::to_string(r.top) + " " +
         std::to_string(r.Width()) + "x" + std::to_string(r.Height()));
  }
  // Show wins when both flags are set; showing a visible window or hiding a hidden one emits
  // nothing.
  if ((pos.flags & SWP_SHOWWINDOW) != 0 && !visible_) {
    visible_ = true;
    style_ |= WS_VISIBLE;
    platform::setWindowVisible(hwnd_, true);
    Emit("shown " + WindowName());
  } else if ((pos.flags & SWP_HIDEWINDOW) != 0 && visible_) {
    visible_ = false;
    style_ &= ~WS_VISIBLE;
    platform::setWindowVisible(hwnd_, false);
    Emit("hidden " + WindowName());
  }
  return true;
}

bool UIDialog::MoveWindow(int x, int y, int cx, int cy) {
  return SetWindowPos(0, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

bool UIDialog::ModifyStyle(std::uint32_t remove, std::uint32_t add) {
  if (hwnd_ == 0) return false;
  // Visibility changes only through ShowWindow and SetWindowPos.
  std::uint32_t visible = style_ & WS_VISIBLE;
  // E.g. adding WS_VISIBLE to a hidden dialog leaves it hidden.
  style_ = ((style_ & ~remove) | add) & ~WS_VISIBLE;
  style_ |= visible;
  return true;
}

bool UIDialog::ModifyStyleEx(std::uint32_t remove, std::uint32_t add) {
  if (hwnd_ == 0) return false;
  exStyle_ = (exStyle_ & ~remove) | add;
  return true;
}

// Requires WS_EX_LAYERED; the colour key is ignored, and only LWA_ALPHA records and reports an
// opacity, though the call answers true either way.
bool UIDialog::SetLayeredWindowAttributes(std::uint32_t /*colorKey*/, std::uint8_t alpha,
                                          std::uint32_t flags) {
  if (hwnd_ == 0 || (exStyle_ & WS_EX_LAYERED) == 0) return false;
  if ((flags & LWA_ALPHA) != 0) {
    alpha_ = alpha;
    Emit("alpha " + WindowName() + " " + std::to_string(alpha));
  }
  return true;
}

// Returns whether the window was disabled before, even without a window; state changes and the
// enabled line happen only while a window exists and the value differs.
bool UIDialog::EnableWindow(bool enable) {
  bool wasDisabled = !enabled_;
  if (hwnd_ != 0 && enabled_ != enable) {
    enabled_ = enable;
    Emit("enabled " + WindowName() + (enable ? " 1" : " 0"));
  }
  return wasDisabled;
}

// UpdateWindow and Invalidate land here too: each call counts and emits a repaint line, and
// repeated requests are not merged.
void UIDialog::RedrawWindow() {
  if (hwnd_ == 0) return;
  ++repaints_;
  Emit("repaint " + WindowName());
}

void UIDialog::UpdateWindow() { RedrawWindow(); }

void UIDialog::Invalidate() { RedrawWindow(); }

// When ids repeat, the first control with the id wins.
UIDialog::Control* UIDialog::FindControl(int controlId) {
  auto it = std::find_if(controls_.begin(), controls_.end(),
                         [controlId](const Control& c) { return c.id == controlId; });
  return it == controls_.end() ? nullptr : &*it;
}

const UIDialog::Control* UIDialog::FindControl(int controlId) const {
  return const_cast<UIDialog*>(this)->FindControl(controlId);
}

bool UIDialog::HasDlgItem(int controlId) const { return hwnd_ != 0 && FindControl(controlId) != nullptr; }

bool UIDialog::SetDlgItemText(int controlId, std::string_view text) {
  auto* control = hwnd_ != 0 ? FindControl(controlId) : nullptr;
  if (control == nullptr) return false;
  // Setting the same text again emits nothing.
  if (control->text != text) {
    control->text = std::string(text);
    Emit("text " + WindowName() + " " + std::to_string(controlId) + " " + quoteText(text));
  }
  return true;
}

std::optional<std::string> UIDialog::GetDlgItemText(int controlId) const {
  const auto* control = hwnd_ != 0 ? FindControl(controlId) : nullptr;
  if (control == nullptr) return std::nullopt;
  return control->text;
}

// true copies control texts into members, false pushes members into controls, through the derived
// DoDataExchange; a missing control makes the result false while exchanges for other ids still
// run.
bool UIDialog::UpdateData(bool saveAndValidate) {
  if (hwnd_ == 0) return false;
  DataExchange dx(*this, saveAndValidate);
  DoDataExchange(dx);
  return !dx.Failed();
}

// Any existing control can take focus, with or without WS_TABSTOP.
bool UIDialog::GotoDlgCtrl(int controlId) {
  if (hwnd_ == 0 || FindControl(controlId) == nullptr) return false;
  if (focusId_ != controlId) {
    focusId_ = controlId;
    Emit("focus " + WindowName() + " " + std::to_string(controlId));
  }
  return true;
}

void UIDialog::NextDlgCtrl() { MoveFocus(1); }

void UIDialog::PrevDlgCtrl() { MoveFocus(-1); }

// Cycles through WS_TABSTOP controls in template order and wraps at both ends, e.g. order {3,5,9}
// with focus on 3 and step -1 gives ((0-1)%3+3)%3 = 2, so control 9; focus outside the order
// starts at the first control going forward or the last going back.
void UIDialog::MoveFocus(int step) {
  std::vector<int> order;
  for (const auto& c : controls_) {
    if ((c.style & WS_TABSTOP) != 0) order.push_back(c.id);
  }
  if (order.empty()) return;
  auto n = static_cast<int>(order.size());
  auto it = std::find(order.begin(), order.end(), focusId_);
  int next = 0;
  if (it == order.end()) {
    next = step > 0 ? 0 : n - 1;
  } else {
    next = ((static_cast<int>(it - order.begin()) + step) % n + n) % n;
  }
  GotoDlgCtrl(order[static_cast<std::size_t>(next)]);
}

std::uint64_t UIDialog::SetTimer(std::uint64_t id, std::uint32_t intervalMs) {
  // Id 0 is refused because 0 is the failure result; an existing id restarts, and its WM_TIMER
  // reaches OnTimer unless the message map takes WM_TIMER.
  if (hwnd_ == 0 || id == 0 || !platform::setTimer(hwnd_, id, intervalMs)) return 0;
  Emit("timer " + WindowName() + " " + std::to_string(id) + " " + std::to_string(intervalMs));
  return id;
}

bool UIDialog::KillTimer(std::uint64_t id) {
  if (hwnd_ == 0 || !platform::killTimer(hwnd_, id)) return false;
  Emit("timer-killed " + WindowName() + " " + std::to_string(id));
  return true;
}

LResult UIDialog::SendMessage(std::uint32_t message, WParam wParam, LParam lParam) {
  // From the owner's thread the platform calls the procedure directly, so this reaches Dispatch
  // synchronously; a closed dialog answers 0.
  return hwnd_ == 0 ? 0 : platform::sendMessage(hwnd_, message, wParam, lParam);
}

bool UIDialog::PostMessage(std::uint32_t message, WParam wParam, LParam lParam) {
  return hwnd_ != 0 && platform::postMessage(hwnd_, message, wParam, lParam);
}

// Appends only, so a later mapping for an already mapped message is never reached.
void UIDialog::MapMessage(std::uint32_t message, MessageHandler handler) {
  messageMap_.emplace_back(message, std::move(handler));
}
