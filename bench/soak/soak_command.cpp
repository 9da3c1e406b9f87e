// The soak run's stand-in for what TarvikApp writes before a command: the selection or
// the item list, with the host's current part session as the command's session. Also
// names a library's first or last assembly. Each call does one step and ends.
//
//   soak_command select GRID ASM_ID TOOL_ID LIBRARY [cutting]
//   soak_command list to-part|to-library LIBRARY KIND ID      (KIND: ASM or TOOL)
//   soak_command library-assembly first|last LIBRARY          prints "ASM_ID TOOL_ID"
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "mcsdk/ToolLibrarySystem.h"
#include "mcsdk/TlObjects.h"
#include "tarvik/platform/locations.h"
#include "tarvik/protocol/item_list.h"
#include "tarvik/protocol/records.h"
#include "tarvik/protocol/shared_key.h"

namespace {

namespace proto = tarvik::protocol;
namespace pf = tarvik::platform;

// Prints the reason to stderr after the tool's name and returns 1, so every step can end with
// `return fail(...)` as the process's exit status.
int fail(const std::string& why) {
  std::fprintf(stderr, "soak_command: %s\n", why.c_str());
  return 1;
}

// The host's part session as last published on the shared key; an absent value becomes an empty
// string, so the command then carries an empty session instead of failing.
std::string publishedSession(const pf::RegKey& key) {
  return proto::readText(key, proto::value::PartSession).value_or(std::string());
}

// Takes the whole argument list with the step name in a[0], so GRID, ASM_ID, TOOL_ID and LIBRARY
// are a[1] to a[4]; a GRID that is not a number becomes 0 through atoi.
int select(const std::vector<std::string>& a) {
  if (a.size() < 5) return fail("select GRID ASM_ID TOOL_ID LIBRARY [cutting]");
  auto key = proto::openSharedKeyForWrite();
  if (!key) return fail("cannot open the shared key");
  proto::SelectionRecord record;
  record.gridType = std::atoi(a[1].c_str());
  record.asmGuid = a[2];
  record.tGuid = a[3];
  record.libraryFile = a[4];
  record.articleNo = "SOAK-1";
  record.description = "Soak tool";
  // Any sixth word other than "cutting" is ignored, and the record then has no cutting data.
  if (a.size() > 5 && a[5] == "cutting") record.cutting = proto::CuttingData{1200, 8000, 2500, 5000, 600};
  record.commandSession = publishedSession(*key);
  return proto::writeSelection(*key, record) == pf::RegStatus::Ok ? 0 : fail("cannot write the selection");
}

int list(const std::vector<std::string>& a) {
  // Needs exactly five words. Any KIND other than "ASM", including a misspelt one, becomes a tool
  // item.
  if (a.size() != 5 || (a[1] != "to-part" && a[1] != "to-library")) return fail("list to-part|to-library LIBRARY KIND ID");
  const bool toPart = a[1] == "to-part";
  const auto file = pf::userDocumentsDir() / "Tarvik Group Orbendat" /
                    std::string(toPart ? proto::kToPartListFile : proto::kAddToLibraryFile);
  const std::vector<proto::ListItem> items{
      {a[3] == "ASM" ? proto::ItemKind::Assembly : proto::ItemKind::Tool, a[4]}};
  std::string error;
  // The item list is written before the key values, and a failed write returns here, so the key is
  // left untouched.
  if (proto::writeItemListFile(file, items, &error) != proto::ItemListWrite::Written)
    return fail("cannot write " + file.string() + ": " + error);
  auto key = proto::openSharedKeyForWrite();
  if (!key) return fail("cannot open the shared key");
  const auto side = proto::Side::Application;
  // The three values are written in this order and the `||` stops at the first failure, so a
  // failure can leave the earlier values already written.
  if (proto::writeText(*key, proto::value::LibraryFile, a[2], side) != pf::RegStatus::Ok ||
      proto::writeText(*key, proto::value::TempFile, file.string(), side) != pf::RegStatus::Ok ||
      proto::writeText(*key, proto::value::CommandSession, publishedSession(*key), side) != pf::RegStatus::Ok)
    return fail("cannot write the shared key");
  return 0;
}

int libraryAssembly(const std::vector<std::string>& a) {
  if (a.size() != 3 || (a[1] != "first" && a[1] != "last")) return fail("library-assembly first|last LIBRARY");
  ToolLibrarySystem library;
  std::vector<std::shared_ptr<TlAssembly>> assemblies;
  if (!library.OpenLibrary(a[2], false, true) || !library.GetAllTlAssemblies(assemblies) || assemblies.empty())
    return fail("cannot read the assemblies of " + a[2]);
  // "first" and "last" follow the order GetAllTlAssemblies returns. The output is the assembly ID,
  // a space, then its main tool ID.
  const auto& assembly = a[1] == "first" ? assemblies.front() : assemblies.back();
  std::printf("%s %s\n", assembly->GetID().ToString().c_str(), assembly->GetMainToolID().ToString().c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Drops argv[0], so args[0] is the step name, and each step receives the full vector including
  // that name.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return fail("select | list | library-assembly");
  if (args[0] == "select") return select(args);
  if (args[0] == "list") return list(args);
  if (args[0] == "library-assembly") return libraryAssembly(args);
  return fail("unknown step " + args[0]);
}
