#pragma once
// Private: key paths and names of the registry store. Keys and value names compare
// without regard to letter case (Unicode upper case, as the Windows registry compares);
// the store keeps the case in which a name was first written.
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::platform::detail {

// The text by which names are compared.
std::string foldName(std::string_view name);

struct KeyPath {
  std::vector<std::string> parts;  // as written, without empty parts
  std::string text() const;        // parts joined by "\"
  std::string folded() const;      // folded parts joined by "\"; "" for the hive's root
  std::string parentFolded() const;
  bool isRoot() const { return parts.empty(); }
};

// Splits a "\"-separated key path; leading, trailing and doubled separators are ignored.
KeyPath parseKeyPath(std::string_view path);

}  // namespace tarvik::platform::detail
