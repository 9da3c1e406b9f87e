#pragma once
// Windows and window messages between processes.
//
// A window is a handle, a class name, a title and a procedure, owned by the process (and
// the thread) that created it; that thread runs a loop that waits on wakeFd() and calls
// dispatchPending(). Handles are 64-bit and never reused: the high half mixes the process
// id with random bits chosen at process start, the low half counts.
//
// All functions may be called from any thread unless said otherwise; window procedures,
// timers and thread messages run only inside dispatchPending() on the loop thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik::platform {

using Hwnd = std::uint64_t;
using WParam = std::uint64_t;
using LParam = std::int64_t;
using LResult = std::int64_t;

inline constexpr std::uint32_t WM_CLOSE = 0x0010;
inline constexpr std::uint32_t WM_TIMER = 0x0113;  // wParam: timer id
inline constexpr std::uint32_t WM_USER = 0x0400;
inline constexpr std::uint32_t WM_APP = 0x8000;

// Requests that the platform carries to the owner of a window. They arrive as messages
// to the window procedure, asynchronously; the owner carries them out.
inline constexpr std::uint32_t kMsgSetForeground = 0xC101;  // make it the foreground window (shows nothing)
inline constexpr std::uint32_t kMsgBringToFront = 0xC102;   // restore or show it, then foreground
inline constexpr std::uint32_t kMsgShowWindow = 0xC103;     // wParam 1 show, 0 hide

struct Message {
  Hwnd hwnd = 0;  // 0 for a thread message
  std::uint32_t message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
};

using WindowProc = std::function<LResult(const Message&)>;
using ThreadMessageHandler = std::function<void(const Message&)>;

struct WindowInfo {
  Hwnd hwnd = 0;
  std::string className;
  std::string title;
  int pid = 0;
  bool visible = false;
};

// --- windows (owned by the calling thread, which must run the loop) ---
// Returns 0 and sets lastError() when the window cannot be registered.
Hwnd createWindow(std::string_view className, std::string_view title, WindowProc proc);
bool destroyWindow(Hwnd hwnd);  // own windows only; kills its timers
bool setWindowTitle(Hwnd hwnd, std::string_view title);
bool setWindowVisible(Hwnd hwnd, bool visible);  // records the state others see

// --- any window, any process ---
bool isWindow(Hwnd hwnd);
bool isWindowVisible(Hwnd hwnd);
std::optional<WindowInfo> windowInfo(Hwnd hwnd);
// Finds hidden windows too; an empty title matches any title. The first match in
// creation order; 0 when none.
Hwnd findWindow(std::string_view className, std::optional<std::string_view> title = std::nullopt);

// Queues the message and returns at once; false (nothing else) when the window is gone.
bool postMessage(Hwnd hwnd, std::uint32_t message, WParam wParam, LParam lParam);
// Blocks until the owner's loop thread handled the message; returns its result. Returns 0
// at once for a handle whose window or process is gone, and 0 when the owner ends while
// the sender waits. From the owner's own thread the procedure is called directly. While it
// waits the caller handles nothing else.
LResult sendMessage(Hwnd hwnd, std::uint32_t message, WParam wParam, LParam lParam);

// Asynchronous front requests (see kMsgSetForeground and kMsgBringToFront).
bool setForegroundWindow(Hwnd hwnd);
bool bringWindowToFront(Hwnd hwnd);

// --- this process's loop ---
// Thread messages go to the handler set here; they stay queued until one is set.
bool postThreadMessage(std::uint32_t message, WParam wParam, LParam lParam);
void setThreadMessageHandler(ThreadMessageHandler handler);

// Per-window timers: WM_TIMER with the id as wParam, every `intervalMs` until killed.
// Setting an existing id restarts it.
bool setTimer(Hwnd hwnd, std::uint64_t id, std::uint32_t intervalMs);
bool killTimer(Hwnd hwnd, std::uint64_t id);

// The clock that timers follow. A virtual clock (tests) stands still until advanced.
void useVirtualClock(bool on);
void advanceVirtualClock(std::uint32_t ms);
std::int64_t clockMs();

// A descriptor that becomes readable whenever posted or sent messages, thread messages
// or timers may be ready; poll it, then call dispatchPending().
int wakeFd();
// Handles everything that is ready now; returns the number of items handled.
int dispatchPending();
// Milliseconds until the next timer is due (0 when one is due, -1 when there is none).
int msUntilNextTimer();
// Runs the loop (poll + dispatch) for `ms` milliseconds of real time.
void pumpFor(int ms);
// Runs the loop until `done()` is true or `timeoutMs` passed; true when done.
bool pumpUntil(const std::function<bool()>& done, int timeoutMs);

// Text of the last failure of a call on this thread.
std::string lastError();

}  // namespace tarvik::platform
