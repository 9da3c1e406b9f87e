#pragma once
// Private: one hive's SQLite store (see platform/README.md, "Registry store").
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "registry_names.h"
#include "tarvik/platform/registry.h"

namespace tarvik::platform::detail {

// Records the calling thread's last failure text (read by lastRegistryError()) and
// returns `status`.
RegStatus registryFailure(RegStatus status, std::string text);

// One connection to a hive's store file. Every statement runs with a busy timeout; every
// write is one transaction, so another process sees all of it or nothing.
class RegistryStore {
 public:
  // Opens the store of `hive`. With `create` the folder and the file are made when
  // missing; without it a missing (or still empty, read-only) store gives NotFound.
  // Corrupt when the file is not a registry store; AccessDenied / Failed otherwise.
  static RegStatus open(Hive hive, bool create, std::unique_ptr<RegistryStore>& out);
  ~RegistryStore();
  RegistryStore(const RegistryStore&) = delete;
  RegistryStore& operator=(const RegistryStore&) = delete;

  bool writable() const { return writable_; }

  // `storedPath` receives the key's path in the letter case of its creation.
  RegStatus keyExists(const KeyPath& key, bool& exists, std::string* storedPath = nullptr);
  RegStatus createKey(const KeyPath& key);  // with its missing parents
  RegStatus deleteKey(const KeyPath& key);  // with its subkeys and all their values
  RegStatus getValue(const std::string& keyFold, std::string_view name, RegValue& out);
  // NotFound when the key is gone (another process deleted it).
  RegStatus setValue(const KeyPath& key, std::string_view name, RegType type,
                     std::span<const std::uint8_t> data);
  // All entries in one transaction: all are written, or none (NotFound when the key is gone).
  // `handOver`: in WAL mode the commit does not wait for the disk (see RegBatch::handOver).
  RegStatus setValues(const KeyPath& key, std::span<const RegBatch::Entry> values, bool handOver = false);
  RegStatus removeValue(const std::string& keyFold, std::string_view name);
  RegStatus valueNames(const std::string& keyFold, std::vector<std::string>& out);
  RegStatus subKeyNames(const std::string& keyFold, std::vector<std::string>& out);

 private:
  RegistryStore(sqlite3* db, std::filesystem::path file, bool writable);
  // A connection this process used before, when the file is still that one, unchanged
  // since (nullptr otherwise); see IdleStores in the source.
  static sqlite3* reuse(const std::filesystem::path& file);
  RegStatus fail(const std::string& what);  // from the connection's last error
  RegStatus exec(const char* sql);
  RegStatus prepareSchema(Hive hive, bool create);

  sqlite3* db_;
  std::filesystem::path file_;
  bool writable_;
  bool checked_ = false;  // opened as a registry store: may serve a later key
};

}  // namespace tarvik::platform::detail
