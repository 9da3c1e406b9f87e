/*
 * Reports the host name and the effective user's name, falling back instead of failing: an empty
 * host name, and for the user LOGNAME, USER, then the numeric uid.
 */
#include "tarvik/platform/identity.h"

#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <vector>

namespace tarvik::platform {

std::string computerName() {
  char name[HOST_NAME_MAX + 1] = {};
  // One byte is held back so the zeroed buffer stays terminated even if the name is cut.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return std::string(name);
}

std::string userName() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_name && *found->pw_name)
    return found->pw_name;
  // No passwd entry (containers): the login name the environment gives, else the uid.
  for (const char* var : {"LOGNAME", "USER"})
    if (const char* v = std::getenv(var); v && *v) return v;
  return std::to_string(::geteuid());
}

}  // namespace tarvik::platform
