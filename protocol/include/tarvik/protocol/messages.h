#pragma once
// Window messages between TarvikApp and Zor_AddIn: numbers, command, result and selection
// codes, how a signed 32-bit code travels in a 64-bit parameter, the window class names
// and the command line with which the add-in starts the application.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tarvik/platform/messages.h"

namespace tarvik::protocol {

using platform::LParam;
using platform::LResult;
using platform::WParam;

// --- message numbers (lParam is 0 in every one) ---
// add-in -> application main window, posted; wParam: result code.
inline constexpr std::uint32_t MSG_ADDIN_RESULT = platform::WM_USER + 1;     // 0x401
// application -> McClient; wParam: command code; result: the command's result.
inline constexpr std::uint32_t MSG_ADDIN_COMMAND = platform::WM_USER + 2;    // 0x402
// application -> McClient, sent after the tool-data record was written; wParam 1.
inline constexpr std::uint32_t MSG_CREATE_TOOL = platform::WM_USER + 3;      // 0x403
// add-in, while it is unloaded -> a window of class "TMcPdmForm"; wParam 0.
inline constexpr std::uint32_t MSG_ADDIN_UNLOADED = platform::WM_USER + 52;  // 0x434
// add-in's notification window -> its own thread's queue, for the host; wParam 1 OK, 2 Cancel.
inline constexpr std::uint32_t MSG_HOST_DIALOG_BUTTON = 0x8028;
inline constexpr WParam HOST_DIALOG_OK = 1;
inline constexpr WParam HOST_DIALOG_CANCEL = 2;
// The application to itself, when the part file changed.
inline constexpr std::uint32_t MSG_CHECK_MATERIAL = platform::WM_USER + 11;
// Job channel -> browser window; wParam 1 job finished, 2 channel closed before any message.
inline constexpr std::uint32_t MSG_MQTT_NOTIFY = platform::WM_USER + 101;
inline constexpr WParam MQTT_NOTIFY_FINISHED = 1;
inline constexpr WParam MQTT_NOTIFY_CLOSED = 2;

// wParam of MSG_CREATE_TOOL (the add-in does not look at it) and its results.
inline constexpr WParam CREATE_TOOL_WPARAM = 1;
inline constexpr std::int32_t CREATE_TOOL_CREATED = 1;
inline constexpr std::int32_t CREATE_TOOL_NOT_BUILT = 0;
inline constexpr std::int32_t CREATE_TOOL_REFUSED = -1;
inline constexpr std::int32_t CREATE_TOOL_CANCELLED = -2;

// --- command codes (wParam of MSG_ADDIN_COMMAND) ---
inline constexpr std::int32_t CMD_ADD_TO_PART = 1;        // posted
inline constexpr std::int32_t CMD_NEW_LIBRARY = 2;        // sent
inline constexpr std::int32_t CMD_IMPORT_TO_PART = 3;     // posted
inline constexpr std::int32_t CMD_EXPORT_TO_LIBRARY = 4;  // posted
inline constexpr std::int32_t CMD_REMOVE = 11;            // sent
inline constexpr std::int32_t CMD_UPDATE_DATA = 12;       // posted
// True for the codes above; any other code does nothing and answers 0.
bool isKnownCommand(std::int32_t code);
// True for the commands the application sends (and waits for) rather than posts.
bool isSentCommand(std::int32_t code);

// --- result codes (wParam of MSG_ADDIN_RESULT) ---
inline constexpr std::int32_t RESULT_PART_CHANGED = 1;  // 0 is handled like 1
inline constexpr std::int32_t RESULT_PART_CHANGED_NO_GROUPS = 0;
inline constexpr std::int32_t RESULT_LIBRARY_CHANGED = 2;
inline constexpr std::int32_t RESULT_PART_COPY_ADDED = 10;
inline constexpr std::int32_t RESULT_LIBRARY_TOOL_CHANGED = 20;
inline constexpr std::int32_t RESULT_LIBRARY_EXPORTED = 30;
inline constexpr std::int32_t RESULT_HIDE_APPLICATION = 333;
inline constexpr std::int32_t RESULT_CLOSE_APPLICATION = 334;
// Failure codes of the transfer commands (posted or returned as negative results).
inline constexpr std::int32_t FAIL_NOT_OPENED = -1;     // shared key, list file or library
inline constexpr std::int32_t FAIL_NOT_FOUND = -2;      // item not found (command 3: assembly list unreadable)
inline constexpr std::int32_t FAIL_HOST_REFUSED = -3;   // host refused (command 3: mill tool list unreadable)
inline constexpr std::int32_t FAIL_LIBRARY_UPDATE = -4; // library update or deletion failed
// Commands 1, 3, 4, 11 and 12: the command was made for a part session that has ended
// (CommandSession is not the host's current part session); nothing was done.
inline constexpr std::int32_t FAIL_PART_CHANGED = -5;

// --- selection kinds (GridType) ---
inline constexpr std::int32_t GRID_PART_ASSEMBLY = 1;
inline constexpr std::int32_t GRID_LIBRARY_ASSEMBLY = 2;
inline constexpr std::int32_t GRID_PART_ASSEMBLY_BY_ID = 10;  // accepted by the add-in, never written
inline constexpr std::int32_t GRID_LIBRARY_TOOL = 20;
bool isKnownSelectionKind(std::int32_t kind);
// The kind the application writes for its focused row.
std::int32_t selectionKindFor(bool partGridActive, std::string_view asmGuid);
// The add-in counts an assembly id as given only when it is longer than 10 characters.
bool assemblyIdGiven(std::string_view asmGuid);

// --- a signed 32-bit code in a 64-bit message parameter or result ---
// The sender sign-extends; the reader takes the low 32 bits as signed, whatever the
// upper half holds.
constexpr WParam toWParam(std::int32_t code) {
  return static_cast<WParam>(static_cast<std::int64_t>(code));
}
constexpr LResult toLResult(std::int32_t code) { return static_cast<LResult>(code); }
constexpr std::int32_t lowSigned32(std::uint64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value & 0xFFFFFFFFu));
}
constexpr std::int32_t fromWParam(WParam value) { return lowSigned32(value); }
constexpr std::int32_t fromLResult(LResult value) {
  return lowSigned32(static_cast<std::uint64_t>(value));
}

// --- window classes ---
inline constexpr std::string_view kAppMainWindowClass = "TZorMainForm";  // found by class alone
inline constexpr std::string_view kPdmWindowClass = "TMcPdmForm";        // told of the unload
// The host's tool manager dialog, which the application closes before a command.
inline constexpr std::string_view kToolManagerClass = "#32770";
inline constexpr std::string_view kToolManagerTitle = "Tool Manager";

// --- command line of the application when the add-in starts it ---
inline constexpr std::string_view kProgramPlaceholder = "A";  // fills the program name's place
inline constexpr std::string_view kStartApp = "StartApp";              // shown, maximized
inline constexpr std::string_view kStartAppSilent = "StartAppSilent";  // hidden
// The executable's name when the installation names none; looked for beside the add-in.
inline constexpr std::string_view kDefaultAppExecutable = "TarvikApp";

enum class StartMode {
  Shown,   // "StartApp"
  Silent,  // "StartAppSilent"
  Manual,  // anything else: a person started it, the access check applies
};
// The argument vector, program-name placeholder included: {"A", "StartAppSilent"} when
// silent, else {"A", "StartApp"}.
std::vector<std::string> startArguments(bool silent);
// Looks at the application's first argument alone, exactly and case-sensitively.
StartMode startModeFromArgument(std::string_view firstArgument);
// The environment entry the add-in gives the application it starts (the command line stays
// as above). Such an application ends by itself once the host's window (McHost) is gone;
// one started by hand or by a script has no such entry and is left alone.
inline constexpr std::string_view kStartedByAddInVariable = "TARVIK_STARTED_BY_ADDIN";
inline constexpr std::string_view kStartedByAddInEntry = "TARVIK_STARTED_BY_ADDIN=1";

}  // namespace tarvik::protocol
