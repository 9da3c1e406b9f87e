// The add-in's entry points: the host calls them by name, each with one int, each
// answering an int. No exception leaves them; a failure is logged and answered with 0.
#include <exception>
#include <string>

#include "addin_log.h"
#include "addin_module.h"
#include "create_tool.h"
#include "cursor_position.h"
#include "mcsdk/Graphics.h"
#include "zor_app_dlg.h"

#define ZOR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Host versions this add-in is built for: 2200 to 2299 (the host's version / 100 is 22).
constexpr int kHostMajor = 22;
constexpr int kDefaultHostVersion = 2200;

template <class Body>
int guarded(const char* entry, Body body) noexcept {
  try {
    return body();
  } catch (const std::exception& e) {
    zor::logLine(std::string(entry) + ": " + e.what());
  } catch (...) {
    zor::logLine(std::string(entry) + ": unknown failure");
  }
  return 0;
}

void moduleAnchor() {}

}  // namespace

// Library load and unload: the module first, so that the window goes before it.
zor::AddInModule AddInInstance(reinterpret_cast<const void*>(&moduleAnchor));
zor::ZorAppDlg AddInWindow;

ZOR_EXPORT int m_version(int version) {
  return version / 100 == kHostMajor ? version : kDefaultHostVersion;
}

ZOR_EXPORT int ZorEntry(int /*unused*/) {
  return guarded("ZorEntry", [] {
    zor::ResourceScope resources(AddInInstance.handle());
    return AddInWindow.InitAddInWindow();
  });
}

ZOR_EXPORT int m_open(int /*unused*/) { return ZorEntry(0); }

ZOR_EXPORT int m_main(int /*unused*/) {
  return guarded("m_main", [] {
    AddInWindow.ShowStatus();
    return 0;
  });
}

ZOR_EXPORT int m_notify(int code) {
  return guarded("m_notify", [code] {
    AddInWindow.OnHostNotify(code);
    return 0;
  });
}

// Nothing to save or close: the add-in keeps no data of its own (a rewrite of the part's
// tools still waiting for the host's loop is carried out at the shutdown notification).
ZOR_EXPORT int m_close(int /*unused*/) { return 0; }
ZOR_EXPORT int ZorSaveAll(int) __attribute__((alias("m_close")));

ZOR_EXPORT int ZorStartSession(int /*unused*/) {
  return guarded("ZorStartSession", [] {
    AddInWindow.StartSession(true);
    return 0;
  });
}

// Tools and assemblies from the tool-data record, and the tool-number lookup, for callers
// inside the host.
ZOR_EXPORT int CreateToolComponent() {
  return guarded("CreateToolComponent", [] { return zor::createToolComponent(); });
}

ZOR_EXPORT int CreateToolAssembly(int mode) {
  return guarded("CreateToolAssembly", [mode] { return zor::createToolAssembly(mode); });
}

ZOR_EXPORT int CreateMillToolAssembly() {
  return guarded("CreateMillToolAssembly", [] { return zor::createMillToolAssembly(); });
}

// The second argument is not used.
ZOR_EXPORT int ExistsToolNo(int toolNumber, void* /*unused*/) {
  return guarded("ExistsToolNo", [toolNumber] { return zor::existsToolNo(toolNumber); });
}

// The cursor position in part coordinates (point: 3 doubles; matrix: 9 doubles of the
// active plane) and the repaint of the graphics.
ZOR_EXPORT int ToolMousePos(double* point, double* matrix, int repaint) {
  return guarded("ToolMousePos", [=] { return zor::toolMousePos(point, matrix, repaint); });
}

ZOR_EXPORT int ToolMousePos0(double* point, double* matrix, int repaint) {
  return guarded("ToolMousePos0", [=] { return zor::toolMousePosImmediate(point, matrix, repaint); });
}

ZOR_EXPORT int ToolMousePos2(double* point, double* matrix, int repaint) {
  return guarded("ToolMousePos2", [=] { return zor::toolMousePosImmediate(point, matrix, repaint); });
}

ZOR_EXPORT void RepaintGraphics() {
  try {
    repaint_graphics();
  } catch (...) {
    zor::logLine("RepaintGraphics failed");
  }
}
