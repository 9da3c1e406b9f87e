// Test helper started by startDetached: writes what it was given into the file named by
// its first argument (through a temporary file and a rename, so that a reader never sees
// half of it), then ends.
//   argv <n>            followed by one line per argv element
//   fd <n> <target>     one line per open descriptor (the directory of /proc/self/fd left out)
//   ppid <n>
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string report = "argv " + std::to_string(argc) + "\n";
  for (int i = 0; i < argc; ++i) report += std::string(argv[i]) + "\n";
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return 3;
  const int own = ::dirfd(dir);
  while (dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const int fd = std::stoi(e->d_name);
    if (fd == own) continue;
    char target[4096] = {};
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    report += "fd " + std::to_string(fd) + " " + std::string(target, n > 0 ? n : 0) + "\n";
  }
  ::closedir(dir);
  report += "ppid " + std::to_string(::getppid()) + "\n";
  const std::string tmp = std::string(argv[1]) + ".part";
  FILE* f = std::fopen(tmp.c_str(), "w");
  if (!f) return 4;
  std::fputs(report.c_str(), f);
  std::fclose(f);
  return std::rename(tmp.c_str(), argv[1]) == 0 ? 0 : 5;
}
