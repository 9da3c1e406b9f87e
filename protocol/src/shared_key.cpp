/*
 * Opens the shared key in its three modes, reads two texts stored under the local-machine hive,
 * builds the numbered group value names, and rounds doubles to the int32 range that a DWORD value
 * holds.
 */
#include "tarvik/protocol/shared_key.h"

#include <cmath>
#include <limits>

namespace tarvik::protocol {
namespace {

// Opens the key read-only for each call. A missing key and a missing value both give nullopt.
std::optional<std::string> readLocalMachineText(std::string_view path, ValueName value) {
  auto key = RegKey::open(Hive::LocalMachine, path, platform::OpenMode::OpenReadOnly);
  if (!key) return std::nullopt;
  return key->readText(value.name);
}

}  // namespace

// n = 1 gives "Group1" and "GroupName1", which match the 1-based numbering used by
// writePartRecord.
std::string groupValueName(int n) { return "Group" + std::to_string(n); }
std::string groupNameValueName(int n) { return "GroupName" + std::to_string(n); }

std::optional<RegKey> openSharedKeyForWrite(RegStatus* status) {
  // Creates the key when it is missing, unlike the two openers below.
  return RegKey::open(kSharedKeyHive, kSharedKeyPath, platform::OpenMode::CreateOrOpen, status);
}

std::optional<RegKey> openSharedKeyReadOnly(RegStatus* status) {
  return RegKey::open(kSharedKeyHive, kSharedKeyPath, platform::OpenMode::OpenReadOnly, status);
}

std::optional<RegKey> openSharedKeyExisting(RegStatus* status) {
  // Opens for writing only when the key already exists.
  return RegKey::open(kSharedKeyHive, kSharedKeyPath, platform::OpenMode::OpenReadWrite, status);
}

std::optional<std::string> readTarvikMcApp() {
  return readLocalMachineText(kAppKeyPath, value::TarvikMcApp);
}

std::optional<std::string> readInstanceId() {
  return readLocalMachineText(kInstanceKeyPath, value::InstanceID);
}

std::optional<std::int32_t> roundForKey(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  // Example: 2.5 gives 2 and 3.5 gives 4, while -0.4 gives 0.
  const double rounded = std::nearbyint(value);  // default rounding mode: halves to even
  // Checks the range before the cast because converting an out-of-range double to int32 is
  // undefined. For example, 3e9 gives nullopt, and so do NaN and infinity.
  if (rounded < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
      rounded > static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(rounded);
}

}  // namespace tarvik::protocol
