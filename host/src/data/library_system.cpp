/*
 * Keeps one tool library file open at a time in a SQLite database held by Impl, and serves reads
 * and transactional writes on it. OpenLibrary and CreateNewLibrary check the path and the kind of
 * file before anything is kept. The getters and Find build a new reader on the open database for
 * each call. Add, Update and Delete each run in one transaction and commit only after their write
 * succeeded, and they refuse a library opened read-only. The busy timeout lives in Impl, so it
 * carries over to databases opened later.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "mcsdk/ToolLibrarySystem.h"
#include "sqlite_db.h"
#include "tooldb_codec.h"

using mcsdk::detail::Database;
using mcsdk::detail::ToolDbReader;
using mcsdk::detail::ToolDbWriter;
using mcsdk::detail::Transaction;

struct ToolLibrarySystem::Impl {
  Database db;
  std::string path;
  bool readOnly = false;
  // Kept apart from db, so a timeout set while no library is open still applies to the next open.
  int busyTimeoutMs = mcsdk::detail::kDefaultBusyTimeoutMs;
};

ToolLibrarySystem::ToolLibrarySystem() : impl_(std::make_unique<Impl>()) {}
ToolLibrarySystem::~ToolLibrarySystem() = default;

bool ToolLibrarySystem::OpenLibrary(const std::string& path, bool createIfMissing, bool readOnly) {
  // Any open library is closed first, so a failed open leaves no library open.
  CloseLibrary();
  if (path.empty()) return false;
  std::error_code ec;
  bool exists = std::filesystem::exists(path, ec);
  if (!exists && !createIfMissing) return false;
  if (exists && !std::filesystem::is_regular_file(path, ec)) return false;
  Database db;
  db.setBusyTimeout(impl_->busyTimeoutMs);
  // readOnly wins over everything else; otherwise an existing file opens ReadWrite and a missing
  // one opens Create.
  auto mode = readOnly ? Database::Mode::ReadOnly
                       : (exists ? Database::Mode::ReadWrite : Database::Mode::Create);
  if (!db.open(path, mode)) return false;
  // A new (or empty) file gets the schema only when creating was asked for.
  if (createIfMissing && !readOnly && db.tableCount() == 0 && !mcsdk::detail::createToolSchema(db))
    return false;
  // A part file holds the library tables too, but is no library: not opened as one.
  if (!mcsdk::detail::isLibraryFile(db)) return false;
  impl_->db = std::move(db);
  impl_->path = path;
  impl_->readOnly = readOnly;
  return true;
}

bool ToolLibrarySystem::CloseLibrary() {
  // Returns false when no library was open.
  if (!impl_->db.isOpen()) return false;
  impl_->db.close();
  impl_->path.clear();
  return true;
}

bool ToolLibrarySystem::IsOpen() const { return impl_->db.isOpen(); }

void ToolLibrarySystem::SetBusyTimeout(int ms) {
  impl_->busyTimeoutMs = ms;
  impl_->db.setBusyTimeout(ms);
}

const std::string& ToolLibrarySystem::GetPath() const { return impl_->path; }

bool ToolLibrarySystem::CreateNewLibrary(const std::string& path) {
  // Only a path that names nothing, not even a link, becomes a library; the file is made
  // here (never through a link), and taken back when its tables cannot be written.
  if (path.empty()) return false;
  // O_CREAT with O_EXCL fails when anything is at the path, and O_NOFOLLOW refuses a final link.
  // The descriptor is closed at once; only its device and inode are kept for the check below.
  const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat made {};
  const bool statted = ::fstat(fd, &made) == 0;
  ::close(fd);
  Database db;
  db.setBusyTimeout(impl_->busyTimeoutMs);
  if (db.open(path, Database::Mode::ReadWrite, Database::Links::Refuse) && mcsdk::detail::replaceContent(db, nullptr))
    return true;
  db.close();
  struct stat now {};
  // The file is unlinked only when the path still names the same device and inode as the file made
  // above, so a file put there meanwhile is not removed.
  if (statted && ::lstat(path.c_str(), &now) == 0 && now.st_dev == made.st_dev && now.st_ino == made.st_ino)
    ::unlink(path.c_str());
  return false;
}

bool ToolLibrarySystem::GetAllTlAssemblies(std::vector<std::shared_ptr<TlAssembly>>& out,
                                           bool defaultsOnly) {
  // out is emptied first, so with no library open the caller gets an empty vector and false.
  out.clear();
  if (!IsOpen()) return false;
  ToolDbReader reader(impl_->db);
  return reader.allAssemblies(out, defaultsOnly);
}

bool ToolLibrarySystem::GetAllTlToolMills(std::vector<std::shared_ptr<TlToolMill>>& out) {
  out.clear();
  if (!IsOpen()) return false;
  ToolDbReader reader(impl_->db);
  return reader.allToolMills(out);
}

bool ToolLibrarySystem::GetAllTlHolders(std::vector<std::shared_ptr<TlHolder>>& out) {
  out.clear();
  if (!IsOpen()) return false;
  ToolDbReader reader(impl_->db);
  return reader.allHolders(out);
}

bool ToolLibrarySystem::GetAllTlManufacturers(std::vector<std::shared_ptr<TlManufacturer>>& out) {
  out.clear();
  if (!IsOpen()) return false;
  ToolDbReader reader(impl_->db);
  return reader.allManufacturers(out);
}

std::shared_ptr<TlObject> ToolLibrarySystem::Find(const TlID& id) {
  if (!IsOpen()) return nullptr;
  ToolDbReader reader(impl_->db);
  return reader.find(id);
}

namespace {
// Only these four kinds are written. Delete does not apply this check and removes whatever the id
// names.
bool storable(const TlObject& o) {
  return dynamic_cast<const TlAssembly*>(&o) || dynamic_cast<const TlToolMill*>(&o) ||
         dynamic_cast<const TlHolder*>(&o) || dynamic_cast<const TlManufacturer*>(&o);
}
}  // namespace

bool ToolLibrarySystem::Add(const std::shared_ptr<TlObject>& object) {
  if (!IsOpen() || impl_->readOnly || !object || !storable(*object)) return false;
  Transaction tx(impl_->db);
  if (!tx.ok()) return false;
  {
    ToolDbReader reader(impl_->db);
    // The lookup runs inside the transaction; an id already present or a failed lookup both refuse
    // the add.
    if (reader.find(object->GetID()) || reader.failed()) return false;
  }
  ToolDbWriter writer(impl_->db);
  // Commit is tried only after a successful write.
  return writer.write(*object) && tx.commit();
}

bool ToolLibrarySystem::Update(const std::shared_ptr<TlObject>& object) {
  if (!IsOpen() || impl_->readOnly || !object || !storable(*object)) return false;
  Transaction tx(impl_->db);
  if (!tx.ok()) return false;
  // Update does not look the object up before writing it.
  ToolDbWriter writer(impl_->db);
  return writer.write(*object) && tx.commit();
}

bool ToolLibrarySystem::Delete(const std::shared_ptr<TlObject>& object) {
  if (!IsOpen() || impl_->readOnly || !object) return false;
  Transaction tx(impl_->db);
  if (!tx.ok()) return false;
  return mcsdk::detail::deleteFromLibrary(impl_->db, object->GetID()) && tx.commit();
}
