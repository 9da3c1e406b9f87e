/*
 * Publishes the part session to the shared key and saves the part's tools as a library in the work
 * folder. GetPartToolsPath gives the file and IsOwnPartToolsFile guards it. SavePartTools saves
 * through the host's tool manager, then writes one record with the top-level groups and the
 * used-tool lists. A failed save instead goes to the failure helpers, which write a failure
 * record. PublishedPart keeps an id, a path and a replaced flag that decide when a new session id
 * is made and whether a command's session still applies.
 */
#include "part_session.h"

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "addin_log.h"
#include "part_tools_failure.h"
#include "mcsdk/Operations.h"
#include "mcsdk/Part.h"
#include "mcsdk/ToolSystem.h"
#include "tarvik/platform/locations.h"
#include "tarvik/protocol/records.h"

namespace zor {

namespace pf = tarvik::platform;
namespace proto = tarvik::protocol;

// create_directory makes only the last level, and an existing folder is not an error. A missing
// parent shows up as ec; it is logged, but the path is still returned.
std::filesystem::path GetPartToolsPath() {
  const std::filesystem::path folder = pf::userDocumentsDir() / kWorkFolderName;
  std::error_code ec;
  std::filesystem::create_directory(folder, ec);
  if (ec) logLine("cannot create the work folder " + folder.string() + ": " + ec.message());
  return folder / kPartToolsFileName;
}

namespace {

// Opens the shared key for writing; logs and gives nullopt when it cannot.
std::optional<pf::RegKey> openKeyForPublication() {
  // status is filled by the open call and read only for the log line when no key comes back.
  pf::RegStatus status = pf::RegStatus::Ok;
  auto key = proto::openSharedKeyForWrite(&status);
  if (!key) logLine(std::string("cannot open the shared key: ") + pf::toString(status));
  return key;
}

// Any status other than Ok is logged and counts as failure.
bool writeRecord(pf::RegKey& key, const proto::PartRecord& record) {
  const pf::RegStatus status = proto::writePartRecord(key, record, proto::Side::AddIn);
  if (status == pf::RegStatus::Ok) return true;
  logLine(std::string("cannot write the part session: ") + pf::toString(status));
  return false;
}

}  // namespace

// symlink_status inspects the link itself, not its target, so even a link to a regular file is
// refused. A missing file reports no_such_file_or_directory, which is not treated as an error:
// exists(status) is then false and the path is accepted for a first save. Any other error, a
// directory or another non-regular entry returns false.
bool IsOwnPartToolsFile(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) {
    logLine("cannot look at " + path.string() + ": " + ec.message());
    return false;
  }
  if (!std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) return true;
  logLine(path.string() + (std::filesystem::is_symlink(status) ? " is a symbolic link" : " is no regular file") +
          ": the part's tools are not written through it");
  return false;
}

// A new id is made when the part was replaced or the path differs; the first call always makes one
// because replaced_ starts true. Two 32-bit draws combine into 64 bits, printed as 16 zero-padded
// lowercase hex digits into a 17-byte buffer with its terminator. Example: bits 0xff print as
// 00000000000000ff. The returned reference stays valid until the next call makes a new id.
const std::string& PublishedPart::idFor(const std::string& partPath) {
  if (replaced_ || path_ != partPath) {
    // 64 random bits: ids of two loads of the add-in never meet.
    std::random_device random;
    const std::uint64_t bits = (static_cast<std::uint64_t>(random()) << 32) ^ random();
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    id_ = text;
    path_ = partPath;
    replaced_ = false;
  }
  return id_;
}

// A replaced part or another path fails through isPublished. An id never made is empty and matches
// no command session, including the empty one ReadCommandSession gives.
bool PublishedPart::matches(std::string_view commandSession, const std::string& partPath) const {
  return isPublished(partPath) && !id_.empty() && commandSession == id_;
}

// Only camFileName and partSession are set; the record's other fields keep their
// default-constructed state.
bool WriteCamFileName(const std::string& partSession) {
  auto key = openKeyForPublication();
  if (!key) return false;
  proto::PartRecord record;
  record.camFileName = mcsdk::partPath();
  record.partSession = partSession;
  return writeRecord(*key, record);
}

// A missing key and a missing value both give the empty string.
std::string ReadCommandSession() {
  const auto key = proto::openSharedKeyReadOnly();
  if (!key) return {};
  return proto::readText(*key, proto::value::CommandSession).value_or(std::string());
}

int SavePartTools(const std::filesystem::path& path) {
  // The host replaces what the path names: only the session's own file. A failure is
  // noted in the shared key: the file still holds what it held before.
  if (!IsOwnPartToolsFile(path) || !GetTlMgr().SaveAsTooldb(path.string())) {
    // The cause is diagnosed after the failure, from the file's state at that moment.
    PublishPartToolsFailure(path, DiagnosePartToolsFailure(path));
    return 0;
  }
  // Groups are walked by index up to GetCount(0); null entries and non-parent groups are skipped.
  // partToolsFailure is written as None for this successful save.
  const TpGrpList groups = TpMainGrpMgr::GetMainGrpList();
  proto::PartRecord record;
  record.partToolsFailure = static_cast<std::int32_t>(proto::PartToolsFailure::None);
  // groups is engaged even when no group qualifies, so an empty list is published rather than left
  // absent.
  record.groups.emplace();
  const int count = groups.GetCount(0);
  for (int i = 0; i < count; ++i) {
    const op_group* group = groups.GroupByIndex(i);
    if (group && groups.IsParentGroup(group->grp_idn)) record.groups->push_back({group->grp_idn, group->name});
  }
  const proto::UsedToolLists lists = BuildUsedToolLists();
  record.usedTools = lists.usedTools;
  record.usedGuids = lists.usedGuids;
  record.usedGrps = lists.usedGrps;
  // Nothing published: the application must not take the session as new.
  auto key = openKeyForPublication();
  if (!key || !writeRecord(*key, record)) return 0;
  // A part with no top-level group also returns 0, the same value as a failure.
  return static_cast<int>(record.groups->size());
}

// The main operation list is copied once here; null entries are skipped and repeated slots
// collapse in the set.
OperationSlots::OperationSlots() {
  const TpPartOpList ops = TpMainOpMgr::GetMainOpList();
  for (int i = 0; i < ops.GetSize(); ++i)
    if (const operation* op = ops.GetAt(i)) slots_.insert(op->tool_slot);
}

proto::UsedToolLists BuildUsedToolLists() {
  // One pass over the operations, then one over the assemblies: linear in both.
  const OperationSlots used;
  std::vector<proto::AssemblyUse> uses;
  // Each assembly contributes its id text, tool number, whether an operation uses its slot, and
  // its machine group; the protocol helper builds the final lists.
  for (const auto& assembly : GetToolSystem().GetAssemblies()) {
    if (!assembly) continue;
    uses.push_back({assembly->GetID().ToString(), assembly->GetToolNumber(),
                    used.IsSlotUsedByOperation(assembly->GetSlot()), assembly->GetMachineGroup()});
  }
  return proto::buildUsedToolLists(uses);
}

}  // namespace zor
