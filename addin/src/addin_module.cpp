/*
 * Registers the add-in library and its resources with the host's class library at load, and at
 * unload posts the unload notice before dropping that registration. ResourceScope switches the
 * resource module for its own lifetime and restores the previous one.
 */
#include "addin_module.h"

#include <string>

#include "addin_log.h"
#include "addin_resources.h"
#include "tarvik/platform/messages.h"
#include "tarvik/protocol/messages.h"

namespace zor {

namespace pf = tarvik::platform;
namespace proto = tarvik::protocol;

// Runs while the library is loaded: nothing may escape into the host's loader.
AddInModule::AddInModule(const void* addressInModule) {
  try {
    const ModuleHandle module = AfxModuleOf(addressInModule);
    // An early return leaves state_ uninitialized, so ok() stays false and the destructor skips
    // termination.
    if (!module || !AfxInitExtensionModule(state_, module)) {
      logLine("cannot register the add-in library with the host");
      return;
    }
    std::string error;
    if (!registerAddInResources(module, &error)) logLine("cannot register the add-in's resources: " + error);
  } catch (...) {
    logLine("registering the add-in library failed");
  }
}

AddInModule::~AddInModule() {
  try {
    if (const pf::Hwnd pdm = pf::findWindow(proto::kPdmWindowClass))
      pf::postMessage(pdm, proto::MSG_ADDIN_UNLOADED, 0, 0);
  } catch (...) {
    logLine("cannot tell the unload");
  }
  if (state_.initialized) AfxTermExtensionModule(state_);
}

ResourceScope::ResourceScope(ModuleHandle module)
    : previous_(AfxGetResourceHandle()), switched_(previous_ != module) {
  if (switched_) AfxSetResourceHandle(module);
}

ResourceScope::~ResourceScope() {
  if (switched_) AfxSetResourceHandle(previous_);
}

}  // namespace zor
