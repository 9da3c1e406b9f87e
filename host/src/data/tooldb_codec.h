#pragma once
// Reading and writing the host's objects in the tool library tables (the schema of
// host/schema/tooldb.sql). Used by tool libraries, part files and SaveAsTooldb.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mcsdk/TlObjects.h"
#include "sqlite_db.h"

namespace mcsdk::detail {

// True when the database has the tool library tables.
bool isToolLibrary(Database& db);
// Part files carry the library tables too; they are marked with this application id.
inline constexpr std::int64_t kPartApplicationId = 0x4D435054;  // "MCPT"
// A tool library that is not a part file: what library operations open and rewrite.
bool isLibraryFile(Database& db);
// Creates the tool library tables (those missing).
bool createToolSchema(Database& db);
// Opens `path` for a rewrite of its whole content: a missing file is created; an
// existing file must be an empty database or pass `accept` (default: a tool library that
// is not a part file).
// Anything else (a folder, a file that is not SQLite, another program's database) gives
// false and stays untouched; so does a symbolic link at the path with Links::Refuse.
bool openForRewrite(const std::string& path, Database& db,
                    const std::function<bool(Database&)>& accept = isLibraryFile,
                    Database::Links links = Database::Links::Follow);
// In one transaction: drops every table of the file, creates the tool library tables
// and calls `fill` (which may add its own tables). False, with the previous content
// intact, when anything fails.
bool replaceContent(Database& db, const std::function<bool(Database&)>& fill);

// Writes objects with their owned and referenced objects (upserts by id, keeping the
// place of existing rows). Call inside a transaction.
class ToolDbWriter {
 public:
  explicit ToolDbWriter(Database& db);
  ~ToolDbWriter();
  bool write(const TlObject& object);  // assembly, mill tool, holder, manufacturer
  bool writeAssembly(const TlAssembly& assembly);
  bool writeTool(const TlToolMill& tool);
  bool writeHolder(const TlHolder& holder);
  bool writeManufacturer(const TlManufacturer& manufacturer);
  bool writeOpParams(const TlOpParams& params);
  bool writeCoolant(const TlCoolant& coolant);

 private:
  Statement& statement(const std::string& sql);
  bool upsert(const char* table, const TlObject& object);
  bool deleteOtherClassRows(const TlObject& object);
  Database& db_;
  std::map<std::string, std::unique_ptr<Statement>> statements_;
};

// Reads objects; objects with the same id are one shared object within one reader.
class ToolDbReader {
 public:
  explicit ToolDbReader(Database& db);
  ~ToolDbReader();

  bool allAssemblies(std::vector<std::shared_ptr<TlAssembly>>& out, bool defaultsOnly);
  bool allToolMills(std::vector<std::shared_ptr<TlToolMill>>& out);
  bool allHolders(std::vector<std::shared_ptr<TlHolder>>& out);
  bool allManufacturers(std::vector<std::shared_ptr<TlManufacturer>>& out);

  std::shared_ptr<TlAssembly> assembly(const TlID& id);
  std::shared_ptr<TlAssemblyItem> item(const TlID& id);  // tool or holder
  std::shared_ptr<TlManufacturer> manufacturer(const TlID& id);
  std::shared_ptr<TlOpParams> opParams(const TlID& id);
  std::shared_ptr<TlCoolant> coolant(const TlID& id);
  // Any object with this id, or empty.
  std::shared_ptr<TlObject> find(const TlID& id);

  bool failed() const { return failed_; }

 private:
  Statement& statement(const std::string& sql);
  bool loadTables(TlObject& object);
  bool listIds(const std::string& sql, std::vector<TlID>& ids);
  Database& db_;
  std::map<std::string, std::unique_ptr<Statement>> statements_;
  std::map<TlID, std::shared_ptr<TlObject>> cache_;
  bool failed_ = false;
};

// Deletes an object by id as ToolLibrarySystem::Delete describes. False when the
// library does not hold the id or a statement fails.
bool deleteFromLibrary(Database& db, const TlID& id);

// Profiles as stored text: "x1 y1 x2 y2" per segment, segments separated by ";".
std::string profileToText(const TlProfile& profile);
TlProfile profileFromText(const std::string& text);

}  // namespace mcsdk::detail
