// Add-in resources: extension modules, dialog templates and string tables.
#include "mcsdk/ui/resources.h"

#include <dlfcn.h>

#include <algorithm>
#include <utility>

#include "ui/ui_state.h"

namespace {

using mcsdk::ui::detail::ResourceModule;
using mcsdk::ui::detail::state;

// A null handle never matches; otherwise a linear search by handle.
ResourceModule* findModule(ModuleHandle handle) {
  if (handle == nullptr) return nullptr;
  for (auto& m : state().modules) {
    if (m.handle == handle) return &m;
  }
  return nullptr;
}

// The current resource module first, then every module in registration order.
template <typename Lookup>
auto searchModules(Lookup lookup) -> decltype(lookup(std::declval<ResourceModule&>())) {
  // The current resource module is searched first, so its ids win over the same ids elsewhere; it
  // is visited again in the loop, which only costs time.
  if (auto* current = findModule(state().resourceHandle)) {
    if (auto found = lookup(*current)) return found;
  }
  for (auto& m : state().modules) {
    if (auto found = lookup(m)) return found;
  }
  return std::nullopt;
}

}  // namespace

// A module is known by the base address of the shared object that holds the address; null when the
// address is null or dladdr cannot place it.
ModuleHandle AfxModuleOf(const void* addressInModule) {
  Dl_info info{};
  if (addressInModule == nullptr || dladdr(addressInModule, &info) == 0) return nullptr;
  return info.dli_fbase;
}

bool AfxInitExtensionModule(AfxExtensionModule& module, ModuleHandle handle) {
  if (handle == nullptr) return false;
  // Repeated calls on one struct do nothing; a handle already registered is not added again, so
  // two structs can share one module, and the first to terminate removes it for both.
  if (module.initialized) return true;
  if (findModule(handle) == nullptr) state().modules.push_back(ResourceModule{handle, {}, {}});
  module.initialized = true;
  module.module = handle;
  return true;
}

void AfxTermExtensionModule(AfxExtensionModule& module) {
  if (!module.initialized) return;
  auto& s = state();
  std::erase_if(s.modules, [&](const ResourceModule& m) { return m.handle == module.module; });
  if (s.resourceHandle == module.module) s.resourceHandle = nullptr;
  // Resetting clears initialized, so the struct can be initialised again.
  module = AfxExtensionModule{};
}

ModuleHandle AfxGetResourceHandle() { return state().resourceHandle; }

void AfxSetResourceHandle(ModuleHandle handle) { state().resourceHandle = handle; }

bool AfxRegisterDialogTemplate(ModuleHandle handle, DialogTemplate dialogTemplate) {
  auto* module = findModule(handle);
  if (module == nullptr) return false;
  int id = dialogTemplate.id;
  // A template with the same id replaces the earlier one in that module.
  module->templates[id] = std::move(dialogTemplate);
  return true;
}

bool AfxRegisterString(ModuleHandle handle, int id, std::string text) {
  auto* module = findModule(handle);
  if (module == nullptr) return false;
  module->strings[id] = std::move(text);
  return true;
}

std::optional<DialogTemplate> AfxFindDialogTemplate(int id) {
  // Returns a copy, so later registrations do not change a template a caller already holds.
  return searchModules([id](ResourceModule& m) -> std::optional<DialogTemplate> {
    auto it = m.templates.find(id);
    if (it == m.templates.end()) return std::nullopt;
    return it->second;
  });
}

std::optional<std::string> AfxLoadString(int id) {
  return searchModules([id](ResourceModule& m) -> std::optional<std::string> {
    auto it = m.strings.find(id);
    if (it == m.strings.end()) return std::nullopt;
    return it->second;
  });
}
