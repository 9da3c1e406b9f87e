#pragma once
// Reads "PartTools.ToolDb" the way the application does: opened without creating it, put
// into WAL mode, read with the application's fixed SELECT. The connection stays open
// until the reader is destroyed or reads again, as the application holds the file it
// loaded last.
#include <filesystem>
#include <string>
#include <vector>

struct sqlite3;

namespace zor_test {

struct PartToolRow {
  std::string toolId;  // column 0, braced text
  long long toolNumber = 0;  // column 3
  std::string asmId;   // column 15, empty when the tool has no assembly
  std::string toolName;  // column 6
};

class PartToolsReader {
 public:
  PartToolsReader() = default;
  ~PartToolsReader();
  PartToolsReader(const PartToolsReader&) = delete;
  PartToolsReader& operator=(const PartToolsReader&) = delete;

  // False and `error` set when the file does not open or the SELECT fails.
  bool read(const std::filesystem::path& file, std::vector<PartToolRow>& rows, std::string& error);

 private:
  void close();
  sqlite3* db_ = nullptr;
};

// The usual place of the part-tools file under the current TARVIK_ROOT.
std::filesystem::path partToolsFile();

}  // namespace zor_test
