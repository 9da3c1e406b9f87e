// Placeholder so the library links; the SQLite store follows.
#include "tarvik/platform/registry.h"

namespace tarvik::platform {

struct RegKey::Impl {
  Hive hive;
  std::string path;
};

RegKey::RegKey(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RegKey::RegKey(RegKey&&) noexcept = default;
RegKey& RegKey::operator=(RegKey&&) noexcept = default;
RegKey::~RegKey() = default;

std::optional<RegKey> RegKey::open(Hive, std::string_view, OpenMode, RegStatus* status) {
  if (status) *status = RegStatus::Failed;
  return std::nullopt;
}
RegStatus RegKey::deleteKey(Hive, std::string_view) { return RegStatus::Failed; }
const std::string& RegKey::path() const { return impl_->path; }
Hive RegKey::hive() const { return impl_->hive; }
bool RegKey::writable() const { return false; }
std::optional<RegValue> RegKey::get(std::string_view) const { return std::nullopt; }
RegStatus RegKey::set(std::string_view, RegType, std::span<const std::uint8_t>) { return RegStatus::Failed; }
RegStatus RegKey::remove(std::string_view) { return RegStatus::Failed; }
std::vector<std::string> RegKey::valueNames() const { return {}; }
std::vector<std::string> RegKey::subKeyNames() const { return {}; }
RegStatus RegKey::setText(std::string_view, std::string_view, bool) { return RegStatus::Failed; }
RegStatus RegKey::setDword(std::string_view, std::uint32_t) { return RegStatus::Failed; }
RegStatus RegKey::setQword(std::string_view, std::uint64_t) { return RegStatus::Failed; }
RegStatus RegKey::setDouble(std::string_view, double) { return RegStatus::Failed; }
std::optional<std::uint32_t> RegKey::readDwordRaw(std::string_view) const { return std::nullopt; }
std::optional<std::uint64_t> RegKey::readQwordRaw(std::string_view) const { return std::nullopt; }
std::optional<double> RegKey::readDoubleRaw(std::string_view) const { return std::nullopt; }
RegStatus RegKey::readDwordChecked(std::string_view, std::uint32_t&) const { return RegStatus::Failed; }
RegStatus RegKey::readTextChecked(std::string_view, std::string&) const { return RegStatus::Failed; }
std::optional<std::string> RegKey::readText(std::string_view) const { return std::nullopt; }
RegStatus RegKey::readNarrowText(std::string_view, std::size_t, std::string&) const { return RegStatus::Failed; }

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
  return "Unknown";
}

}  // namespace tarvik::platform
