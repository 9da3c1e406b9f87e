#pragma once
// The host user interface's process-wide state: one object, created on first use.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mcsdk/ui/host_ui.h"
#include "mcsdk/ui/mc_dialog.h"
#include "mcsdk/ui/resources.h"

namespace mcsdk::ui::detail {

struct LiveDialog {
  UIDialog* dialog = nullptr;  // not touched once its add-in is gone (abandonDialogs)
  Hwnd hwnd = 0;
  std::string name;
};

struct ResourceModule {
  ModuleHandle handle = nullptr;
  std::map<int, DialogTemplate> templates;
  std::map<int, std::string> strings;
};

struct UiState {
  OutputSink sink;
  Rect mainRect{0, 0, 1920, 1080};
  Hwnd mainHwnd = 0;
  std::optional<int> messageBoxAnswer;
  std::vector<MessageBoxRecord> messageBoxes;
  std::vector<tarvik::platform::Message> threadMessages;
  bool threadHandlerInstalled = false;
  std::vector<LiveDialog> dialogs;
  Hwnd toolManager = 0;
  ModuleHandle resourceHandle = nullptr;
  std::vector<ResourceModule> modules;
};

UiState& state();

void registerDialog(UIDialog* dialog, Hwnd hwnd, std::string name);
// False when the dialog was not registered (never created, or abandoned).
bool unregisterDialog(const UIDialog* dialog);

}  // namespace mcsdk::ui::detail
