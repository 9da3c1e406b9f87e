// The transfer commands across processes: the real add-in in mchost, and this test
// program as the application (its window of class "TZorMainForm" receives the results;
// it writes the shared key and the item lists, posts and sends the commands).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "library_fixture.h"
#include "mcsdk/mcsdk.h"
#include "part_fixture.h"
#include "tarvik/platform/locations.h"
#include "tarvik/platform/messages.h"
#include "tarvik/protocol/item_list.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/records.h"
#include "tarvik/test/support.h"

namespace fs = std::filesystem;
namespace pf = tarvik::platform;
namespace proto = tarvik::protocol;
using tarvik::test::binDir;

namespace {

class TransferAcrossProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = pf::createWindow(proto::kAppMainWindowClass, "TarvikApp", [this](const pf::Message& m) {
      if (m.message == proto::MSG_ADDIN_RESULT) results_.push_back(proto::fromWParam(m.wParam));
      return pf::LResult{0};
    });
    ASSERT_NE(app_, 0u);
  }
  void TearDown() override { pf::destroyWindow(app_); }

  // Serves this window until the add-in has posted `count` results.
  bool waitForResults(std::size_t count) {
    return pf::pumpUntil([&] { return results_.size() >= count; }, 30000);
  }
  void write(const std::function<pf::RegStatus(pf::RegKey&)>& writer) {
    auto key = proto::openSharedKeyForWrite();
    ASSERT_TRUE(key);
    ASSERT_EQ(writer(*key), pf::RegStatus::Ok);
  }
  // The item list in the work folder, named in the shared key with the library.
  fs::path writeList(std::string_view name, const std::vector<proto::ListItem>& items, const fs::path& library) {
    const fs::path file = workFolder() / name;
    EXPECT_EQ(proto::writeItemListFile(file, items), proto::ItemListWrite::Written);
    write([&](pf::RegKey& key) {
      auto status = proto::writeText(key, proto::value::LibraryFile, library.string(), proto::Side::Application);
      return status != pf::RegStatus::Ok
                 ? status
                 : proto::writeText(key, proto::value::TempFile, file.string(), proto::Side::Application);
    });
    return file;
  }
  static fs::path workFolder() { return pf::userDocumentsDir() / "Tarvik Group Orbendat"; }

  tarvik::test::TempRoot root_;
  pf::Hwnd app_ = 0;
  std::vector<std::int32_t> results_;
};

}  // namespace

TEST_F(TransferAcrossProcesses, ImportRemoveNewLibraryAndExport) {
  const fs::path part = root_.path() / "part.mcam";
  const fs::path library = root_.path() / "lib.tooldb";
  const fs::path newLibrary = root_.path() / "new.tooldb";
  std::string error;
  const auto partIds = zor_test::buildPart({{{1, "Machine Group-1"}}, {{5, 1, true}, {6, 1}}}, part.string(), &error);
  ASSERT_EQ(partIds.size(), 2u) << error;
  ASSERT_TRUE(zor_test::writeLibrary(library, 10));
  const auto lib = zor_test::sampleLibraryIds(library);

  tarvik::test::Child host(binDir() / "mchost", {(binDir() / "libZor_AddIn.so").string()});
  host.write("open " + part.string() + "\nset-group 1\nsession\n");
  ASSERT_TRUE(waitForResults(1)) << host.output();
  EXPECT_EQ(results_.back(), proto::RESULT_PART_CHANGED);
  proto::WindowHandles handles;
  if (auto key = proto::openSharedKeyReadOnly()) proto::readWindowHandles(*key, handles);
  ASSERT_NE(handles.mcClient, 0u);
  const fs::path partTools = workFolder() / "PartTools.ToolDb";
  ASSERT_EQ(zor_test::libraryAssemblies(partTools).size(), 2u);

  // Import (posted): an assembly and a tool of the library go to the active group; the
  // session is published again.
  const fs::path toPart = writeList(proto::kToPartListFile,
                                    {{proto::ItemKind::Assembly, lib.plainAssembly}, {proto::ItemKind::Tool, lib.singleTool}},
                                    library);
  ASSERT_TRUE(pf::postMessage(handles.mcClient, proto::MSG_ADDIN_COMMAND, proto::CMD_IMPORT_TO_PART, 0));
  ASSERT_TRUE(waitForResults(2)) << host.output();
  EXPECT_EQ(results_.back(), proto::RESULT_PART_CHANGED);
  EXPECT_FALSE(fs::exists(toPart));
  const auto imported = zor_test::libraryAssemblies(partTools);
  ASSERT_EQ(imported.size(), 3u);
  EXPECT_EQ(zor_test::libraryMillTools(partTools).size(), 4u);
  EXPECT_NE(imported[2]->GetID().ToString(), lib.plainAssembly) << "new ids in the part";

  // Remove (sent): the imported assembly, by its main tool.
  write([&](pf::RegKey& key) {
    return proto::writeSelection(key, {imported[2]->GetMainToolID().ToString(), "", "ART", "Name", library.string(),
                                       proto::GRID_PART_ASSEMBLY, std::nullopt});
  });
  EXPECT_EQ(proto::fromLResult(pf::sendMessage(handles.mcClient, proto::MSG_ADDIN_COMMAND, proto::CMD_REMOVE, 0)), 1);

  // A new library (sent), then the part's first assembly exported into it (posted).
  write([&](pf::RegKey& key) {
    return proto::writeText(key, proto::value::NewLibFile, newLibrary.string(), proto::Side::Application);
  });
  EXPECT_EQ(proto::fromLResult(pf::sendMessage(handles.mcClient, proto::MSG_ADDIN_COMMAND, proto::CMD_NEW_LIBRARY, 0)), 1);
  const fs::path toLibrary = writeList(proto::kAddToLibraryFile, {{proto::ItemKind::Assembly, partIds[0]}}, newLibrary);
  ASSERT_TRUE(pf::postMessage(handles.mcClient, proto::MSG_ADDIN_COMMAND, proto::CMD_EXPORT_TO_LIBRARY, 0));
  ASSERT_TRUE(waitForResults(3)) << host.output();
  EXPECT_EQ(results_.back(), proto::RESULT_LIBRARY_EXPORTED);
  EXPECT_FALSE(fs::exists(toLibrary));
  const auto exported = zor_test::libraryAssemblies(newLibrary);
  ASSERT_EQ(exported.size(), 1u);
  EXPECT_EQ(exported[0]->GetName(), "Assembly T5");
  EXPECT_NE(exported[0]->GetID().ToString(), partIds[0]);

  // The part in the host: its two assemblies and the imported tool.
  host.write("tools\necho listed\nquit\n");
  ASSERT_TRUE(host.waitForOutput("echo: listed", std::chrono::seconds(30))) << host.output();
  EXPECT_EQ(host.wait(std::chrono::seconds(30)), 0) << host.output();
  const std::string out = host.output();
  std::size_t entries = 0;
  for (auto p = out.find("tool: "); p != std::string::npos; p = out.find("tool: ", p + 1)) ++entries;
  EXPECT_EQ(entries, 3u) << out;
  ASSERT_TRUE(waitForResults(4));
  EXPECT_EQ(results_.back(), proto::RESULT_CLOSE_APPLICATION);
}

// "PartTools.ToolDb" made a link to another library (the host's default library, say):
// neither a session nor a command of the part writes through it. The session answers 0
// as after a failed save, the library the link names keeps its content, the link stays.
TEST_F(TransferAcrossProcesses, APartToolsLinkIsNeverWrittenThrough) {
  const fs::path part = root_.path() / "part.mcam";
  const fs::path library = root_.path() / "mill_mm.tooldb";
  const fs::path source = root_.path() / "source.tooldb";
  std::string error;
  const auto partIds = zor_test::buildPart({{{1, "Machine Group-1"}}, {{5, 1, true}, {6, 1}}}, part.string(), &error);
  ASSERT_EQ(partIds.size(), 2u) << error;
  ASSERT_TRUE(zor_test::writeLibrary(library, 6));
  ASSERT_TRUE(zor_test::writeLibrary(source, 10));
  const std::string libraryBytes = zor_test::fileBytes(library);
  const fs::path partTools = workFolder() / "PartTools.ToolDb";
  fs::create_directories(workFolder());
  fs::create_symlink(library, partTools);

  tarvik::test::Child host(binDir() / "mchost", {(binDir() / "libZor_AddIn.so").string()});
  host.write("open " + part.string() + "\nset-group 1\nsession\n");
  ASSERT_TRUE(waitForResults(1)) << host.output();
  EXPECT_EQ(results_.back(), proto::RESULT_PART_CHANGED_NO_GROUPS) << "the save was refused";
  proto::WindowHandles handles;
  if (auto key = proto::openSharedKeyReadOnly()) proto::readWindowHandles(*key, handles);
  ASSERT_NE(handles.mcClient, 0u);

  // A copy of a part assembly (command 1), then an import from another library (command
  // 3, which publishes the session again).
  write([&](pf::RegKey& key) {
    return proto::writeSelection(key, {"", partIds[0], "ART", "Name", library.string(), proto::GRID_PART_ASSEMBLY,
                                       std::nullopt});
  });
  ASSERT_TRUE(pf::postMessage(handles.mcClient, proto::MSG_ADDIN_COMMAND, proto::CMD_ADD_TO_PART, 0));
  ASSERT_TRUE(waitForResults(2)) << host.output();
  EXPECT_EQ(results_.back(), proto::RESULT_PART_CHANGED);
  writeList(proto::kToPartListFile, {{proto::ItemKind::Assembly, zor_test::sampleLibraryIds(source).plainAssembly}}, source);
  ASSERT_TRUE(pf::postMessage(handles.mcClient, proto::MSG_ADDIN_COMMAND, proto::CMD_IMPORT_TO_PART, 0));
  ASSERT_TRUE(waitForResults(3)) << host.output();
  EXPECT_EQ(results_.back(), proto::RESULT_PART_CHANGED_NO_GROUPS);

  EXPECT_TRUE(fs::is_symlink(partTools));
  EXPECT_EQ(zor_test::fileBytes(library), libraryBytes) << "the link's target is never written";
  host.write("tools\necho listed\nquit\n");
  ASSERT_TRUE(host.waitForOutput("echo: listed", std::chrono::seconds(30))) << host.output();
  EXPECT_EQ(host.wait(std::chrono::seconds(30)), 0) << host.output();
  EXPECT_NE(host.output().find("is a symbolic link"), std::string::npos) << "the refusal is logged";
  std::size_t entries = 0;
  for (auto p = host.output().find("tool: "); p != std::string::npos; p = host.output().find("tool: ", p + 1)) ++entries;
  EXPECT_EQ(entries, 4u) << "the part took both additions";
}

// A library that another program holds locked (a write transaction of its own) keeps a
// command of many items waiting only once: the whole pass shares one bound, so a drop of
// six part items ends within about that bound, not six times it. Nothing is copied.
TEST_F(TransferAcrossProcesses, ALockedLibraryHoldsACommandOfManyItemsOnlyOnce) {
  const fs::path part = root_.path() / "part.mcam";
  const fs::path library = root_.path() / "lib.tooldb";
  std::string error;
  const auto partIds = zor_test::buildPart(
      {{{1, "Machine Group-1"}}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}}}, part.string(), &error);
  ASSERT_EQ(partIds.size(), 6u) << error;
  ASSERT_TRUE(zor_test::writeLibrary(library, 3));
  const std::string libraryBytes = zor_test::fileBytes(library);

  tarvik::test::Child host(binDir() / "mchost", {(binDir() / "libZor_AddIn.so").string()});
  host.write("open " + part.string() + "\nset-group 1\nsession\n");
  ASSERT_TRUE(waitForResults(1)) << host.output();
  proto::WindowHandles handles;
  if (auto key = proto::openSharedKeyReadOnly()) proto::readWindowHandles(*key, handles);
  ASSERT_NE(handles.mcClient, 0u);

  tarvik::test::Child holder("/usr/bin/sqlite3", {library.string()});
  holder.write("BEGIN IMMEDIATE;\nSELECT 'lock' || 'ed';\n");
  ASSERT_TRUE(holder.waitForOutput("locked", std::chrono::seconds(30))) << holder.output();

  std::vector<proto::ListItem> items;
  for (const auto& id : partIds) items.push_back({proto::ItemKind::Assembly, id});
  writeList(proto::kAddToLibraryFile, items, library);
  const auto start = std::chrono::steady_clock::now();
  const pf::LResult answer = pf::sendMessage(handles.mcClient, proto::MSG_ADDIN_COMMAND, proto::CMD_EXPORT_TO_LIBRARY, 0);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(proto::fromLResult(answer), proto::FAIL_LIBRARY_UPDATE) << "nothing copied: the library took no item";
  EXPECT_GE(took, std::chrono::seconds(9)) << "the pass waited for the lock";
  EXPECT_LT(took, std::chrono::seconds(16)) << "one bound for the whole pass";

  holder.write("ROLLBACK;\n.quit\n");
  EXPECT_EQ(holder.wait(std::chrono::seconds(30)), 0) << holder.output();
  EXPECT_EQ(zor_test::fileBytes(library), libraryBytes);
  host.write("quit\n");
  EXPECT_EQ(host.wait(std::chrono::seconds(30)), 0) << host.output();
}
