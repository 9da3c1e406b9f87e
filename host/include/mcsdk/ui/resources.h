#pragma once
// Resources of add-in libraries: dialog templates and string tables, registered by the
// library that owns them and looked up by id, as the host's class library does it.
//
// An add-in identifies itself by its module handle (`AfxModuleOf` with the address of
// anything in the library), initialises its extension module when it is loaded, registers
// its templates and strings, and terminates the extension module when it is unloaded,
// which drops them again. Lookups search the current resource module first, then every
// registered module in the order they were initialised.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcsdk/ui/win_types.h"

// Base address of a loaded library; nullptr is "none".
using ModuleHandle = const void*;

// One control of a dialog template. Positions and sizes are in template units, which the
// host shows as pixels.
struct DialogControl {
  int id = 0;
  std::string kind;  // "button", "static", "edit", ...
  std::string text;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  std::uint32_t style = 0;  // WS_VISIBLE, WS_TABSTOP, WS_DISABLED, control styles
  std::uint32_t exStyle = 0;
};

// A dialog template: what the host builds a dialog window from.
struct DialogTemplate {
  int id = 0;
  std::string className;  // empty: the dialog class "#32770"
  std::string caption;
  std::uint32_t style = 0;  // WS_VISIBLE shows the window after its initialisation
  std::uint32_t exStyle = 0;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  std::string fontName;
  int fontPoints = 0;
  std::vector<DialogControl> controls;
};

// Reads a template from its text form, one statement a line ("#" starts a comment; texts
// in double quotes with \" and \\ escapes; numbers decimal or 0x hexadecimal; styles as
// names joined by "|" or as numbers):
//   dialog ID X Y CX CY
//   class "NAME"            (optional)
//   caption "TEXT"          (optional)
//   style WS_POPUP|WS_VISIBLE|...
//   exstyle WS_EX_TOPMOST|...
//   font "NAME" POINTS
//   control ID KIND "TEXT" X Y CX CY [STYLE [EXSTYLE]]
// Gives nullopt and a message naming the line when the text cannot be read.
std::optional<DialogTemplate> ParseDialogTemplate(std::string_view text, std::string* error);

// The handle of the library that holds `addressInModule`; nullptr when there is none.
ModuleHandle AfxModuleOf(const void* addressInModule);

struct AfxExtensionModule {
  bool initialized = false;
  ModuleHandle module = nullptr;
};

// Registers the module with the host's class library; false (nothing registered) when
// `module` is nullptr. A second call for an initialised state changes nothing.
bool AfxInitExtensionModule(AfxExtensionModule& state, ModuleHandle module);
// Drops the module's templates and strings; when the current resource module is this
// module, the host's own becomes current again.
void AfxTermExtensionModule(AfxExtensionModule& state);

// The module in which resources are looked up first; nullptr (the host's own) at start.
ModuleHandle AfxGetResourceHandle();
void AfxSetResourceHandle(ModuleHandle module);

// Adds a template (or replaces the module's template with the same id); false when the
// module is not initialised.
bool AfxRegisterDialogTemplate(ModuleHandle module, DialogTemplate dialogTemplate);
// Adds a string table entry (or replaces it); false when the module is not initialised.
bool AfxRegisterString(ModuleHandle module, int id, std::string text);

// Lookups (current resource module first, then every module in registration order).
std::optional<DialogTemplate> AfxFindDialogTemplate(int id);
std::optional<std::string> AfxLoadString(int id);
