#pragma once
// Per-user and per-machine registry: keys by "\"-separated path (case-insensitive), typed
// values stored as the bytes Windows would hold. Two processes may read and write at once;
// every write is atomic and visible to the other process at once.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarvik/platform/locations.h"

namespace tarvik::platform {

// Numbers as Windows defines them.
enum class RegType : std::uint32_t { None = 0, Sz = 1, Binary = 3, Dword = 4, Qword = 11 };

enum class OpenMode {
  CreateOrOpen,   // creates the key (and its parents) when missing; read-write
  OpenReadOnly,   // fails when the key is missing
  OpenReadWrite,  // fails when the key is missing
};

struct RegValue {
  RegType type = RegType::None;
  std::vector<std::uint8_t> data;
};

enum class RegStatus {
  Ok,
  NotFound,      // key or value absent
  AccessDenied,  // store not writable (or not readable)
  WrongType,     // checked read found another type
  MoreData,      // narrow read: text does not fit its byte limit
  Corrupt,       // the store cannot be read
  Failed,        // anything else; see lastRegistryError()
};

// Values for one key, written together by RegKey::write: in one transaction and one flush
// of the store, so that another process sees all of them or none, and a write that fails
// changes nothing. Typed as the single writes of RegKey are. A name given twice: the
// later value is the one written.
class RegBatch {
 public:
  struct Entry {
    std::string name;
    RegType type = RegType::None;
    std::vector<std::uint8_t> data;
  };

  RegBatch& set(std::string_view name, RegType type, std::span<const std::uint8_t> data);
  RegBatch& setText(std::string_view name, std::string_view utf8, bool withTerminator);
  RegBatch& setDword(std::string_view name, std::uint32_t value);
  RegBatch& setQword(std::string_view name, std::uint64_t value);
  RegBatch& setDouble(std::string_view name, double value);  // REG_BINARY, 8 bytes
  // A hand-over between processes (values another process reads at once and that are
  // written anew for every use): in the user's hive its commit does not wait for the disk.
  // Other processes see it at once and whole, as any batch, and a crash of a program never
  // loses it; only a crash of the system or a power cut may (the Windows registry writes
  // its hives to disk lazily too). In the machine's hive it is written as any batch.
  RegBatch& handOver();
  bool isHandOver() const { return handOver_; }

  const std::vector<Entry>& entries() const { return entries_; }
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<Entry> entries_;
  bool handOver_ = false;
};

class RegKey {
 public:
  RegKey(RegKey&&) noexcept;
  RegKey& operator=(RegKey&&) noexcept;
  ~RegKey();

  // nullopt when the key cannot be opened; `status` (if given) says why.
  static std::optional<RegKey> open(Hive hive, std::string_view path, OpenMode mode,
                                    RegStatus* status = nullptr);
  static RegStatus deleteKey(Hive hive, std::string_view path);  // with its subkeys

  const std::string& path() const;
  Hive hive() const;
  bool writable() const;

  // --- raw access ---
  std::optional<RegValue> get(std::string_view name) const;
  RegStatus set(std::string_view name, RegType type, std::span<const std::uint8_t> data);
  RegStatus remove(std::string_view name);
  // All values of the batch at once (see RegBatch); an empty batch writes nothing.
  RegStatus write(const RegBatch& batch);
  std::vector<std::string> valueNames() const;   // in the letter case they were written
  std::vector<std::string> subKeyNames() const;

  // --- typed writes ---
  // Texts are written as UTF-16LE; the application's convention writes the terminator,
  // the add-in's does not.
  RegStatus setText(std::string_view name, std::string_view utf8, bool withTerminator);
  RegStatus setDword(std::string_view name, std::uint32_t value);
  RegStatus setQword(std::string_view name, std::uint64_t value);
  RegStatus setDouble(std::string_view name, double value);  // REG_BINARY, 8 bytes

  // --- typed reads ---
  // Raw reads ignore the stored type: the first 4 (or 8) bytes are taken; a value with
  // fewer bytes counts as absent.
  std::optional<std::uint32_t> readDwordRaw(std::string_view name) const;
  std::optional<std::uint64_t> readQwordRaw(std::string_view name) const;
  std::optional<double> readDoubleRaw(std::string_view name) const;
  // Checked reads report WrongType when the stored type differs.
  RegStatus readDwordChecked(std::string_view name, std::uint32_t& out) const;
  RegStatus readTextChecked(std::string_view name, std::string& out) const;
  // Wide text read: the UTF-16 data up to its end or its first null, as UTF-8; any type.
  std::optional<std::string> readText(std::string_view name) const;
  // Narrow text read in the system code page with a byte limit that counts the
  // terminator. When the text needs more than `byteLimit` bytes the result is MoreData
  // and `out` holds the longest prefix that fits without cutting a character.
  RegStatus readNarrowText(std::string_view name, std::size_t byteLimit, std::string& out) const;

 private:
  struct Impl;
  explicit RegKey(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

const char* toString(RegStatus status);

// Text of the calling thread's last registry failure (which file, what went wrong), for
// logs and error messages; not cleared by later successes.
std::string lastRegistryError();

// The file that holds a hive's store (in registryDir(hive)).
std::filesystem::path registryFile(Hive hive);

// Names as the tools write them: "HKCU"/"HKEY_CURRENT_USER", "HKLM"/"HKEY_LOCAL_MACHINE"
// (any letter case). nullopt for anything else.
std::optional<Hive> hiveFromName(std::string_view name);
const char* hiveName(Hive hive);  // "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE"

}  // namespace tarvik::platform
