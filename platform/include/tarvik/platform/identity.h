#pragma once
#include <string>

namespace tarvik::platform {

std::string computerName();  // host name; empty when the system cannot tell
std::string userName();      // login name of the process's user

}  // namespace tarvik::platform
