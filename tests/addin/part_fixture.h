#pragma once
// Builds small parts in the host for the add-in's tests: machine groups, assemblies with
// a given tool number in a given group, and operations that use some of them.
#include <memory>
#include <string>
#include <vector>

#include "mcsdk/mcsdk.h"

namespace zor_test {

struct GroupSpec {
  int number;
  std::string name;
  int parent = 0;  // 0: top level
};

struct AssemblySpec {
  int toolNumber;
  int group;          // 0: added to the part without a machine group
  bool used = false;  // an operation uses its slot
};

struct PartSpec {
  std::vector<GroupSpec> groups;
  std::vector<AssemblySpec> assemblies;
  // Adds an operation on an unused slot and removes it again, leaving an empty entry in
  // the open part's operation list.
  bool emptyOperationEntry = false;
};

// Builds the part in the host (replacing the open part), saves it at `file` and leaves it
// open. Gives the
// assemblies' ids in the order of `part.assemblies`; an empty list and `error` on failure.
std::vector<std::string> buildPart(const PartSpec& part, const std::string& file, std::string* error);

}  // namespace zor_test
