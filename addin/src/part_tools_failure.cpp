#include "part_tools_failure.h"

#include <sqlite3.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <system_error>

#include "addin_log.h"
#include "tarvik/protocol/shared_key.h"

namespace zor {

namespace pf = tarvik::platform;
namespace proto = tarvik::protocol;

namespace {

// Below this much free room a failed save counts as one on a full disk: the save needs
// room for its journal and the part's tools.
constexpr std::uint64_t kLowDiskRoom = 1024 * 1024;

bool diskNearlyFull(const std::filesystem::path& folder) {
  struct statvfs fs {};
  if (::statvfs(folder.c_str(), &fs) != 0) return false;
  return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize < kLowDiskRoom;
}

// A transaction of our own on the file, tried without waiting: busy while another program
// holds a lock on it. The file stays as it is (nothing is written).
proto::PartToolsFailure probeLock(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  proto::PartToolsFailure failure = proto::PartToolsFailure::Other;
  if (rc == SQLITE_OK) {
    sqlite3_busy_timeout(db, 0);
    rc = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: failure = proto::PartToolsFailure::Locked; break;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN: failure = proto::PartToolsFailure::NotWritable; break;
    case SQLITE_FULL: failure = proto::PartToolsFailure::DiskFull; break;
    default: break;
  }
  sqlite3_close(db);  // also when the open failed: it frees the handle
  return failure;
}

const char* describe(proto::PartToolsFailure failure) {
  switch (failure) {
    case proto::PartToolsFailure::None: return "none";
    case proto::PartToolsFailure::Locked: return "the file is locked by another program";
    case proto::PartToolsFailure::NotWritable: return "the file or its folder cannot be written";
    case proto::PartToolsFailure::DiskFull: return "the disk is full";
    case proto::PartToolsFailure::Other: break;
  }
  return "cause unknown";
}

}  // namespace

proto::PartToolsFailure DiagnosePartToolsFailure(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  const bool exists = !ec && std::filesystem::exists(status);
  if (exists && !std::filesystem::is_regular_file(status)) return proto::PartToolsFailure::NotWritable;
  const std::filesystem::path folder = path.parent_path();
  if (diskNearlyFull(folder)) return proto::PartToolsFailure::DiskFull;
  // The save writes the file and a journal beside it.
  if (::access(folder.c_str(), W_OK) != 0 || (exists && ::access(path.c_str(), W_OK) != 0))
    return proto::PartToolsFailure::NotWritable;
  if (!exists) return proto::PartToolsFailure::Other;
  return probeLock(path);
}

void PublishPartToolsFailure(const std::filesystem::path& path, proto::PartToolsFailure failure) {
  logLine("the part's tools could not be saved as " + path.string() + ": " + describe(failure));
  pf::RegStatus status = pf::RegStatus::Ok;
  auto key = proto::openSharedKeyForWrite(&status);
  if (key) {
    proto::PartRecord record;
    record.partToolsFailure = static_cast<std::int32_t>(failure);
    status = proto::writePartRecord(*key, record, proto::Side::AddIn);
  }
  if (status != pf::RegStatus::Ok) logLine(std::string("cannot write the part session: ") + pf::toString(status));
}

}  // namespace zor
