#include "addin_resources.h"

#include <string>
#include <string_view>
#include <utility>

namespace zor {
namespace {

// The notification window: a small borderless, topmost status window that never takes
// the focus. Its position is replaced when it is created (right top of the host window).
// The two buttons are invisible: they only give Enter and Escape their meaning.
constexpr std::string_view kDialogTemplate = R"(
dialog 29000 600 128 129 52
style WS_POPUP|WS_VISIBLE|WS_BORDER|DS_ABSALIGN|DS_LOCALEDIT|DS_SETFONT|DS_SETFOREGROUND
exstyle WS_EX_TOPMOST|WS_EX_TOOLWINDOW|WS_EX_APPWINDOW|WS_EX_NOACTIVATE
font "Segoe UI" 11
control 1 button "OK" 9 44 36 6 WS_TABSTOP|BS_BITMAP
control 2 button "Cancel" 89 43 36 7 WS_TABSTOP|BS_BITMAP
control 18008 static "" 0 0 128 41 WS_VISIBLE|SS_BITMAP|SS_CENTERIMAGE|SS_REALSIZEIMAGE
control 18018 static "ready..." 0 42 128 10 WS_VISIBLE|SS_CENTER|WS_GROUP WS_EX_TRANSPARENT
)";

constexpr std::pair<int, std::string_view> kStrings[] = {
    {1, "AddIn: Tarvik Group (Krevant)"},
    {2, "Save Data"},
    {3, "Krevant"},
};

}  // namespace

bool registerAddInResources(ModuleHandle module, std::string* error) {
  std::string parseError;
  auto dialog = ParseDialogTemplate(kDialogTemplate, &parseError);
  if (!dialog) {
    if (error) *error = "dialog template " + std::to_string(IDD_ZOR_APP_DLG) + ": " + parseError;
    return false;
  }
  if (!AfxRegisterDialogTemplate(module, std::move(*dialog))) {
    if (error) *error = "the host refused the dialog template";
    return false;
  }
  for (const auto& [id, text] : kStrings) {
    if (!AfxRegisterString(module, id, std::string(text))) {
      if (error) *error = "the host refused string " + std::to_string(id);
      return false;
    }
  }
  return true;
}

}  // namespace zor
