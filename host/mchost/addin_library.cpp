// Loading add-in libraries with dlopen.
#include "addin_library.h"

#include <dlfcn.h>

#include <cstring>
#include <exception>
#include <system_error>

namespace mchost {

namespace {

// dlerror gives the message of the last failed loader call and clears it, so a second call, or a
// call with no failure since, gives null; hence the fallback text.
std::string loaderError() {
  const char* text = dlerror();
  return text != nullptr ? text : "unknown loader error";
}

}  // namespace

std::unique_ptr<AddInLibrary> AddInLibrary::load(const std::filesystem::path& path, std::string* error) {
  std::filesystem::path file = path;
  // A name without a folder becomes ./name, because dlopen takes any name containing a slash as a
  // path and searches the library path for a bare name.
  if (!file.has_parent_path()) file = std::filesystem::path(".") / file;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    if (error) *error = "cannot load add-in " + path.string() + ": no such file";
    return nullptr;
  }
  if (!std::filesystem::is_regular_file(file, ec)) {
    if (error) *error = "cannot load add-in " + path.string() + ": not a file";
    return nullptr;
  }
  // Clears any stale loader message, so loaderError reports this dlopen's own failure.
  dlerror();
  // RTLD_NOW resolves every undefined symbol now, so a missing dependency fails here rather than
  // at a first call; RTLD_LOCAL keeps the add-in's symbols out of lookups by libraries loaded
  // later.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    if (error) *error = "cannot load add-in " + path.string() + ": " + loaderError();
    return nullptr;
  }
  return std::unique_ptr<AddInLibrary>(new AddInLibrary(path, handle));
}

AddInLibrary::~AddInLibrary() {
  // Any unload message is dropped here.
  if (handle_ != nullptr) unload(nullptr);
}

void* AddInLibrary::symbol(const std::string& name) const {
  return handle_ == nullptr ? nullptr : dlsym(handle_, name.c_str());
}

AddInLibrary::EntryPoint AddInLibrary::find(const std::string& name) const {
  void* symbol = this->symbol(name);
  if (symbol == nullptr) return nullptr;
  EntryPoint entry = nullptr;
  // dlsym yields an object pointer, and C++ has no direct conversion to a function pointer;
  // copying the bytes converts it, and the assert checks that both have the same size.
  static_assert(sizeof entry == sizeof symbol);
  std::memcpy(&entry, &symbol, sizeof entry);
  return entry;
}

std::optional<int> AddInLibrary::call(const std::string& name, int argument, std::string* error) const {
  EntryPoint entry = find(name);
  if (entry == nullptr) {
    if (error) *error = "the add-in has no export " + name;
    return std::nullopt;
  }
  try {
    // Exceptions from the add-in become a message and nullopt instead of unwinding through the
    // host's command loop.
    return entry(argument);
  } catch (const std::exception& e) {
    if (error) *error = name + " threw: " + e.what();
  } catch (...) {
    if (error) *error = name + " threw an exception";
  }
  return std::nullopt;
}

bool AddInLibrary::unload(std::string* error) {
  if (handle_ == nullptr) return true;
  void* handle = handle_;
  // The handle is cleared before dlclose, so even after a failed close a later unload or the
  // destructor does not close it a second time.
  handle_ = nullptr;
  if (dlclose(handle) != 0) {
    if (error) *error = "cannot unload " + path_.string() + ": " + loaderError();
    return false;
  }
  return true;
}

}  // namespace mchost
