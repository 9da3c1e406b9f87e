#include "tarvik/platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tarvik::platform {
namespace {

std::string errnoText(int code) { return std::strerror(code); }

// The file a replacement writes: a symbolic link stays and its target is replaced (the
// target's full path when it exists, else where the link points, made absolute).
std::string replacedFile(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
  const fs::path canonical = fs::canonical(path, ec);
  if (!ec) return canonical.string();
  const fs::path link = fs::absolute(path, ec);
  fs::path target = fs::read_symlink(path, ec);
  if (ec) return path;
  if (target.is_relative()) target = link.parent_path() / target;
  return target.lexically_normal().string();
}

// Puts the file `temp` in the place of `target` at once. An existing target is exchanged
// with it and then removed: renaming over an existing file makes the file system write
// the new file's blocks out there and then (ext4 does, about 0.25 ms each time), which an
// exchange does not. Without a target, or where the file system cannot exchange, a rename.
bool putInPlace(const std::string& temp, const std::string& target) {
  if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlink(temp.c_str());  // the old content
    return true;
  }
  return ::rename(temp.c_str(), target.c_str()) == 0;
}

}  // namespace

FileReplacement::FileReplacement(std::string path, ReplaceOptions options)
    : path_(std::move(path)), options_(options) {}

FileReplacement::~FileReplacement() { cancel(); }

bool FileReplacement::fail(std::string why) {
  failed_ = true;
  error_ = std::move(why);
  cancel();
  return false;
}

bool FileReplacement::failErrno(int code) { return fail(errnoText(code)); }

bool FileReplacement::open() {
  static std::atomic<unsigned> counter{0};
  cancel();
  failed_ = false;
  error_.clear();
  if (path_.empty()) return fail("no file name");
  target_ = replacedFile(path_);
  struct stat old {};
  const bool exists = ::stat(target_.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) return fail("not a regular file");
  // A new name each time: two replacements of one file never share their new file.
  for (int attempt = 0; fd_ < 0; ++attempt) {
    temp_ = target_ + '.' + std::to_string(::getpid()) + '.' + std::to_string(counter++) + ".tmp";
    fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, options_.ownerOnly ? 0600 : 0666);
    if (fd_ < 0 && (errno != EEXIST || attempt > 100)) {
      const int code = errno;
      temp_.clear();
      return failErrno(code);
    }
  }
  const mode_t mode = options_.ownerOnly ? mode_t{0600} : old.st_mode & 07777;
  if ((options_.ownerOnly || exists) && ::fchmod(fd_, mode) != 0) return failErrno(errno);
  return true;
}

bool FileReplacement::write(const char* data, std::size_t size) {
  if (failed_) return false;
  if (fd_ < 0) return fail("the file is not open");
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd_, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failErrno(errno);
    if (n == 0) return fail("the file takes no more bytes");
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool FileReplacement::commit() {
  if (failed_) return false;
  if (fd_ < 0) return fail("the file is not open");
  // A disk that fills up may refuse the blocks only now: the flush is checked too.
  if (options_.syncToDisk && ::fsync(fd_) != 0) return failErrno(errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return failErrno(errno);
  if (!putInPlace(temp_, target_)) return failErrno(errno);
  temp_.clear();
  return true;
}

void FileReplacement::cancel() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

bool replaceFile(const std::string& path, std::string_view bytes, std::string* error, ReplaceOptions options) {
  FileReplacement file(path, options);
  if (file.open() && file.write(bytes) && file.commit()) return true;
  if (error) *error = file.errorString();
  return false;
}

}  // namespace tarvik::platform
