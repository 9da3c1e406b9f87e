#pragma once
// The add-in library's load and unload: its registration with the host's class library
// (module handle, dialog template, strings) and the notice to a "TMcPdmForm" window that
// the add-in is gone.
#include "mcsdk/ui/resources.h"

namespace zor {

class ZorAppDlg;

class AddInModule {
 public:
  // Registers the library that holds `addressInModule` and its resources. A failure is
  // logged and leaves the add-in without its window (ok() is false).
  explicit AddInModule(const void* addressInModule);
  // Posts MSG_ADDIN_UNLOADED to the first "TMcPdmForm" window, when there is one, and
  // drops the registration.
  ~AddInModule();
  AddInModule(const AddInModule&) = delete;
  AddInModule& operator=(const AddInModule&) = delete;

  bool ok() const { return state_.initialized; }
  ModuleHandle handle() const { return state_.module; }

 private:
  AfxExtensionModule state_;
};

// While it lives, resources are looked up in `module` first; the previous resource module
// is restored afterwards (nothing to restore when it already was `module`).
class ResourceScope {
 public:
  explicit ResourceScope(ModuleHandle module);
  ~ResourceScope();
  ResourceScope(const ResourceScope&) = delete;
  ResourceScope& operator=(const ResourceScope&) = delete;

 private:
  ModuleHandle previous_;
  bool switched_;
};

}  // namespace zor
