#pragma once
// The one way a file is replaced as a whole: the new content goes into a new file beside
// the old one, every write is checked, and only a file that received every byte takes the
// old one's place (in one rename). When anything fails (a full disk, a file size limit,
// no write access) the old file stays byte for byte, the new one is removed, and the
// caller gets the reason to log or show.
//
//   std::string error;
//   if (!replaceFile(path, bytes, &error)) log(path + ": " + error);
//
//   FileReplacement file(path);               // content that arrives in pieces
//   bool ok = file.open() && file.write(piece) && ... && file.commit();
//   // file.errorString() says why; without commit() the old file stays.
#include <cstddef>
#include <string>
#include <string_view>

namespace tarvik::platform {

struct ReplaceOptions {
  // Forced to the disk before it takes the old file's place. Off: left to the system's
  // cache (a crash of the program still never leaves a half-written file; a power cut
  // may lose the last replacement).
  bool syncToDisk = true;
  // The new file is readable and writable by its owner only. Otherwise it keeps the
  // old file's permissions, or gets the usual ones of a new file.
  bool ownerOnly = false;
};

class FileReplacement {
 public:
  // `path` in the file system's encoding (UTF-8 here).
  explicit FileReplacement(std::string path, ReplaceOptions options = {});
  // Without a successful commit() the new file is removed and the old one stays.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  // Creates the new file beside the old one. false when it cannot be created, or when
  // something other than a regular file (a folder, a pipe, a device) is in the path's
  // place: that is never replaced.
  bool open();
  // Appends the bytes; false unless all of them reached the file. After a failed write
  // the replacement has failed: further writes and commit() answer false.
  bool write(const char* data, std::size_t size);
  bool write(std::string_view bytes) { return write(bytes.data(), bytes.size()); }
  // Puts the new file in the old one's place; false (and the old file unchanged) when
  // any write, the flush or the rename failed.
  bool commit();
  // Gives up: the new file is removed, the old one stays.
  void cancel();

  // Why the last step failed (empty while nothing failed), in the system's language.
  const std::string& errorString() const { return error_; }

 private:
  bool fail(std::string why);
  bool failErrno(int code);

  std::string path_;
  ReplaceOptions options_;
  std::string target_;  // the file replaced (a symbolic link's target)
  std::string temp_;    // the new file while it is written
  int fd_ = -1;
  bool failed_ = false;
  std::string error_;
};

// Replaces the file at path by one that holds bytes (see FileReplacement). false, with
// the reason in error, when the old file stayed.
bool replaceFile(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                 ReplaceOptions options = {});

}  // namespace tarvik::platform
