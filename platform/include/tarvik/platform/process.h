#pragma once
// Starting other programs.
#include <filesystem>
#include <string>
#include <vector>

namespace tarvik::platform {

// Starts `program` detached with the given argv (argv[0] included: it only fills the
// place of the program name). The child inherits no descriptor but 0-2 (which point at
// /dev/null unless `keepStdio`), is never left as a zombie, and is not waited for. The
// program path is used as given: no search path. Returns the child's pid, or 0 and
// sets `error` when the program could not be started (exec failure included).
// `environment` ("NAME=value" entries) is added to the program's environment, which is
// otherwise this process's; an entry replaces a variable of the same name.
int startDetached(const std::filesystem::path& program, const std::vector<std::string>& argv,
                  std::string* error = nullptr, bool keepStdio = true,
                  const std::vector<std::string>& environment = {});

}  // namespace tarvik::platform
