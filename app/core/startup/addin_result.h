#pragma once
// What the main window does with MSG_ADDIN_RESULT: the decision, apart from the window.
#include <QString>
#include <optional>

#include "tarvik/protocol/messages.h"

namespace tarvik::app {

struct AddInResultAction {
  enum class Kind {
    None,            // 10, unknown codes, failure codes
    PartChanged,     // 0, 1: open the library when none is open, else reload the part
    LibraryChanged,  // 2, 20: re-read the current library row
    LibraryExported, // 30: reload the library table
    Hide,            // 333: fade out, hide, close the library connection
    Close,           // 334: close the main window; the application ends
    LibraryUpdateFailed,  // -4: a library update or deletion failed
    PartSwitched,    // -5: a command was refused, made for a part no longer open: reload the part, tell the user
    CommandFailed,   // -1, -2, -3: the command was not carried out (see commandFailureText)
  };
  bool bringToFront = false;  // before the action
  Kind kind = Kind::None;
};

// wParam as it arrived (a signed 32-bit code sign-extended); visibleProperty: the
// window's visible property, set from its first show on (fade-outs do not clear it).
// Codes below 300, read as an unsigned 64-bit number, bring a visible window to the
// front; a negative code never does.
AddInResultAction addInResultAction(protocol::WParam wParam, bool visibleProperty);

// The text-table entry (section EndProcText) that tells the user a command failed.
struct FailureText {
  QString key;
  QString defaultText;
  friend bool operator==(const FailureText&, const FailureText&) = default;
};
// What the user is told when the add-in answers `command` with the failure `code`;
// nullopt when nothing is said: codes that are no failure, -5 (told on its own), a removal
// whose item was not found (-2: the row goes), and codes that answer no command of ours.
std::optional<FailureText> commandFailureText(std::int32_t command, std::int32_t code);

// Whether the code ends the host's part session that the application holds: 333 and 334
// always; 0 and 1 when the published part file (CamFileName, nullopt when absent) is
// another than `currentCamFile` (the lower-cased part file the application loaded last).
bool endsPartSession(AddInResultAction::Kind kind, const QString& currentCamFile,
                     const std::optional<QString>& publishedCamFile);

// The shared key's CamFileName; nullopt when the key or the value is absent.
std::optional<QString> publishedCamFile();

}  // namespace tarvik::app
