// Registry keys on top of the hive stores: open modes, typed values as the bytes Windows
// holds (texts UTF-16LE, numbers little-endian), and the typed reads.
#include "tarvik/platform/registry.h"

#include <bit>
#include <cstring>

#include "registry_names.h"
#include "registry_store.h"
#include "tarvik/platform/codepage.h"

namespace tarvik::platform {

using detail::KeyPath;
using detail::RegistryStore;
using detail::registryFailure;

static_assert(std::endian::native == std::endian::little,
              "the registry byte layout assumes a little-endian machine");

// Holds the parsed key, its joined text and its folded text; the folded text is what value
// lookups, removals and listings pass to the store, while creation and writes pass the KeyPath.
struct RegKey::Impl {
  Hive hive;
  KeyPath key;
  std::string path;
  std::string fold;
  bool writable = false;
  // Null while the hive has no store yet (a read-only look at an empty machine hive).
  std::unique_ptr<RegistryStore> store;

  // The store for reading; opened late when it did not exist at open time.
  RegistryStore* reader() {
    // Errors of this late open are dropped; the store stays null and the read returns nothing.
    if (!store) RegistryStore::open(hive, false, store);
    return store.get();
  }
};

RegKey::RegKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RegKey::RegKey(RegKey&&) noexcept = default;
RegKey& RegKey::operator=(RegKey&&) noexcept = default;
RegKey::~RegKey() = default;

std::optional<RegKey> RegKey::open(Hive hive, std::string_view path, OpenMode mode,
                                   RegStatus* status) {
  RegStatus ignored;
  RegStatus& st = status ? *status : ignored;
  auto impl = std::make_unique<Impl>();
  impl->hive = hive;
  // Empty parts are dropped, so "\Software\\X\" opens the same key as "Software\X".
  impl->key = detail::parseKeyPath(path);
  impl->path = impl->key.text();
  impl->fold = impl->key.folded();

  const bool create = mode == OpenMode::CreateOrOpen;
  st = RegistryStore::open(hive, create, impl->store);
  // Only a read-only open of the root survives a missing store; its store stays null, reads open
  // it later through reader(), and writable stays false, so writes are refused before touching the
  // null store.
  if (st == RegStatus::NotFound && mode == OpenMode::OpenReadOnly && impl->key.isRoot()) {
    st = RegStatus::Ok;  // the root of a hive always exists, even before its store does
    return RegKey(std::move(impl));
  }
  if (st != RegStatus::Ok) return std::nullopt;

  RegistryStore& store = *impl->store;
  if (mode != OpenMode::OpenReadOnly && !store.writable()) {
    st = registryFailure(RegStatus::AccessDenied,
                         std::string(hiveName(hive)) + " is not writable for this user");
    return std::nullopt;
  }
  // createKey also inserts every missing ancestor, in one transaction.
  if (create) {
    st = store.createKey(impl->key);
    if (st != RegStatus::Ok) return std::nullopt;
  } else {
    bool exists = false;
    st = store.keyExists(impl->key, exists);
    if (st != RegStatus::Ok) return std::nullopt;
    if (!exists) {
      st = registryFailure(RegStatus::NotFound, std::string(hiveName(hive)) + "\\" +
                                                    impl->path + " does not exist");
      return std::nullopt;
    }
  }
  // Set only after every check passed; set, write and remove rely on it.
  impl->writable = mode != OpenMode::OpenReadOnly;
  return RegKey(std::move(impl));
}

RegStatus RegKey::deleteKey(Hive hive, std::string_view path) {
  std::unique_ptr<RegistryStore> store;
  if (RegStatus s = RegistryStore::open(hive, false, store); s != RegStatus::Ok) return s;
  return store->deleteKey(detail::parseKeyPath(path));
}

const std::string& RegKey::path() const { return impl_->path; }
Hive RegKey::hive() const { return impl_->hive; }
bool RegKey::writable() const { return impl_->writable; }

std::optional<RegValue> RegKey::get(std::string_view name) const {
  RegistryStore* store = impl_->reader();
  if (!store) return std::nullopt;
  RegValue value;
  // Any failure of the store, not only a missing value, gives nothing here.
  if (store->getValue(impl_->fold, name, value) != RegStatus::Ok) return std::nullopt;
  return value;
}

RegStatus RegKey::set(std::string_view name, RegType type, std::span<const std::uint8_t> data) {
  // This check must come first: a read-only root key may have no store at all.
  if (!impl_->writable)
    return registryFailure(RegStatus::AccessDenied, "key " + impl_->path + " was opened read-only");
  return impl_->store->setValue(impl_->key, name, type, data);
}

RegStatus RegKey::write(const RegBatch& batch) {
  if (!impl_->writable)
    return registryFailure(RegStatus::AccessDenied, "key " + impl_->path + " was opened read-only");
  // All entries go in one transaction, so either every value is written or none is.
  return impl_->store->setValues(impl_->key, batch.entries(), batch.isHandOver());
}

RegStatus RegKey::remove(std::string_view name) {
  if (!impl_->writable)
    return registryFailure(RegStatus::AccessDenied, "key " + impl_->path + " was opened read-only");
  return impl_->store->removeValue(impl_->fold, name);
}

std::vector<std::string> RegKey::valueNames() const {
  std::vector<std::string> names;
  // A missing store or a failed query gives an empty list; the store clears the list before
  // filling it.
  if (RegistryStore* store = impl_->reader()) store->valueNames(impl_->fold, names);
  return names;
}

std::vector<std::string> RegKey::subKeyNames() const {
  std::vector<std::string> names;
  if (RegistryStore* store = impl_->reader()) store->subKeyNames(impl_->fold, names);
  return names;
}

namespace {

// Native byte order, which the assertion above fixes as little-endian: the dword 0x01020304
// becomes the bytes 04 03 02 01.
template <typename T>
std::vector<std::uint8_t> bytesOf(T value) {
  std::vector<std::uint8_t> out(sizeof value);
  std::memcpy(out.data(), &value, sizeof value);
  return out;
}

// Reads the first sizeof(T) bytes whatever the stored type; longer data is accepted, so an 8-byte
// qword read as a dword gives its low 32 bits, while data shorter than T gives nothing.
template <typename T>
std::optional<T> leading(const std::optional<RegValue>& value) {
  if (!value || value->data.size() < sizeof(T)) return std::nullopt;
  T out;
  std::memcpy(&out, value->data.data(), sizeof out);
  return out;
}

}  // namespace

RegBatch& RegBatch::set(std::string_view name, RegType type, std::span<const std::uint8_t> data) {
  // Entries keep their order; the store upserts them one after another, so a later entry whose
  // name folds the same overwrites an earlier one.
  entries_.push_back({std::string(name), type, {data.begin(), data.end()}});
  return *this;
}

RegBatch& RegBatch::setText(std::string_view name, std::string_view utf8, bool withTerminator) {
  entries_.push_back({std::string(name), RegType::Sz, utf8ToUtf16leBytes(utf8, withTerminator)});
  return *this;
}

RegBatch& RegBatch::setDword(std::string_view name, std::uint32_t value) {
  entries_.push_back({std::string(name), RegType::Dword, bytesOf(value)});
  return *this;
}

RegBatch& RegBatch::setQword(std::string_view name, std::uint64_t value) {
  entries_.push_back({std::string(name), RegType::Qword, bytesOf(value)});
  return *this;
}

RegBatch& RegBatch::setDouble(std::string_view name, double value) {
  // A double has no registry type of its own; its eight bytes are stored as Binary and
  // readDoubleRaw reads them back.
  entries_.push_back({std::string(name), RegType::Binary, bytesOf(value)});
  return *this;
}

// A hand-over batch is committed with synchronous=NORMAL when the store is in WAL mode.
RegBatch& RegBatch::handOver() {
  handOver_ = true;
  return *this;
}

RegStatus RegKey::setText(std::string_view name, std::string_view utf8, bool withTerminator) {
  return set(name, RegType::Sz, utf8ToUtf16leBytes(utf8, withTerminator));
}

RegStatus RegKey::setDword(std::string_view name, std::uint32_t value) {
  return set(name, RegType::Dword, bytesOf(value));
}

RegStatus RegKey::setQword(std::string_view name, std::uint64_t value) {
  return set(name, RegType::Qword, bytesOf(value));
}

RegStatus RegKey::setDouble(std::string_view name, double value) {
  return set(name, RegType::Binary, bytesOf(value));
}

std::optional<std::uint32_t> RegKey::readDwordRaw(std::string_view name) const {
  return leading<std::uint32_t>(get(name));
}

std::optional<std::uint64_t> RegKey::readQwordRaw(std::string_view name) const {
  return leading<std::uint64_t>(get(name));
}

std::optional<double> RegKey::readDoubleRaw(std::string_view name) const {
  return leading<double>(get(name));
}

// Strict: the type must be Dword and the data exactly 4 bytes; otherwise WrongType and `out` is
// left untouched.
RegStatus RegKey::readDwordChecked(std::string_view name, std::uint32_t& out) const {
  std::optional<RegValue> value = get(name);
  if (!value) return RegStatus::NotFound;
  if (value->type != RegType::Dword || value->data.size() != 4) return RegStatus::WrongType;
  std::memcpy(&out, value->data.data(), 4);
  return RegStatus::Ok;
}

RegStatus RegKey::readTextChecked(std::string_view name, std::string& out) const {
  std::optional<RegValue> value = get(name);
  if (!value) return RegStatus::NotFound;
  // Unlike readText, only Sz values are accepted.
  if (value->type != RegType::Sz) return RegStatus::WrongType;
  out = utf16leBytesToUtf8(value->data);
  return RegStatus::Ok;
}

std::optional<std::string> RegKey::readText(std::string_view name) const {
  std::optional<RegValue> value = get(name);
  if (!value) return std::nullopt;
  // Converts the data of any type as UTF-16LE text.
  return utf16leBytesToUtf8(value->data);
}

RegStatus RegKey::readNarrowText(std::string_view name, std::size_t byteLimit,
                                 std::string& out) const {
  std::optional<std::string> text = readText(name);
  if (!text) return RegStatus::NotFound;
  // The limit counts a terminator: "abcdef" (6 bytes) fits a limit of 7; with a limit of 4,
  // truncateUtf8 is given 3 and MoreData is returned. A limit of 0 passes 0.
  if (text->size() + 1 <= byteLimit) {
    out = std::move(*text);
    return RegStatus::Ok;
  }
  out = std::string(truncateUtf8(*text, byteLimit > 0 ? byteLimit - 1 : 0));
  return RegStatus::MoreData;
}

const char* toString(RegStatus status) {
  switch (status) {
    case RegStatus::Ok: return "Ok";
    case RegStatus::NotFound: return "NotFound";
    case RegStatus::AccessDenied: return "AccessDenied";
    case RegStatus::WrongType: return "WrongType";
    case RegStatus::MoreData: return "MoreData";
    case RegStatus::Corrupt: return "Corrupt";
    case RegStatus::Failed: return "Failed";
  }
  // Reached only for a value outside the listed enumerators.
  return "Unknown";
}

std::optional<Hive> hiveFromName(std::string_view name) {
  // Folded first, so "hkcu" and "HKey_Current_User" both match.
  const std::string folded = detail::foldName(name);
  if (folded == "HKCU" || folded == "HKEY_CURRENT_USER") return Hive::CurrentUser;
  if (folded == "HKLM" || folded == "HKEY_LOCAL_MACHINE") return Hive::LocalMachine;
  return std::nullopt;
}

const char* hiveName(Hive hive) {
  // Every hive other than CurrentUser is named as the machine hive.
  return hive == Hive::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

}  // namespace tarvik::platform
