#pragma once
// An add-in library loaded into the host: its handle and its int-to-int entry points.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mchost {

class AddInLibrary {
 public:
  using EntryPoint = int (*)(int);

  // Loads the library at `path` (a bare file name counts as a path in the current
  // folder; the library search path is never used). nullptr with a message on failure.
  static std::unique_ptr<AddInLibrary> load(const std::filesystem::path& path, std::string* error);
  // Unloads the library when it is still loaded.
  ~AddInLibrary();
  AddInLibrary(const AddInLibrary&) = delete;
  AddInLibrary& operator=(const AddInLibrary&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The exported function of that name; nullptr when there is none.
  EntryPoint find(const std::string& name) const;
  // The address of the exported symbol of that name (any signature); nullptr when there
  // is none.
  void* symbol(const std::string& name) const;
  // Calls an export with one argument; nullopt with a message when it is missing or
  // throws.
  std::optional<int> call(const std::string& name, int argument, std::string* error) const;
  // Unloads the library (its static objects are destroyed now); the entry points are
  // gone afterwards. False with the loader's message.
  bool unload(std::string* error);

 private:
  AddInLibrary(std::filesystem::path path, void* handle) : path_(std::move(path)), handle_(handle) {}
  std::filesystem::path path_;
  void* handle_;
};

}  // namespace mchost
