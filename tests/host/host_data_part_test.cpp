// The open part: ids, slots and tool numbers on add and clone, machine groups,
// operations, part files, and SaveAsTooldb (also under a reader in WAL mode).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "host_data_support.h"
#include "mcsdk/mcsdk.h"
#include "tarvik/test/support.h"

namespace fs = std::filesystem;
using namespace host_data_test;

namespace {

// Each test starts from a new empty part and leaves one behind, because GetToolSystem, GetTlMgr
// and the group and operation managers all act on the one open part.
class host_data_Part : public ::testing::Test {
 protected:
  tarvik::test::TempRoot root;
  void SetUp() override { mcsdk::newPart(); }
  void TearDown() override { mcsdk::newPart(); }
  std::string file(const char* name) const { return (root.path() / name).string(); }
};

// Builds an endmill with the given tool number, diameter 10 and length 70, plus a holder named
// "Holder <number>" with one stage of 25, in an assembly named "T<number>". The SaveAsTooldb test
// later looks up "Holder 3" by that name.
std::shared_ptr<TlAssembly> assemblyWithNumber(int number) {
  auto tool = std::make_shared<TlToolEndmill>();
  tool->SetToolNumber(number);
  tool->SetOverallDiameter(10);
  tool->SetOverallLength(70);
  auto holder = std::make_shared<TlHolder>();
  holder->SetName("Holder " + std::to_string(number));
  holder->AddComponent("stage", 25);
  auto a = std::make_shared<TlAssembly>();
  a->SetName("T" + std::to_string(number));
  a->SetMainTool(tool);
  a->SetMainHolder(holder);
  return a;
}

// Reads the whole file as bytes. If the path cannot be opened (no file, or a dangling link), the
// result is an empty string.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Clone makes a deep copy: new objects that keep every id, down to the operation parameters.
// ResetIDs then gives new ids at every level but leaves the tool number alone.
TEST_F(host_data_Part, CloneKeepsIdsAndResetIDsGivesNewOnes) {
  auto a = assemblyWithNumber(4);
  auto copy = a->Clone();
  EXPECT_NE(copy, a);
  EXPECT_NE(copy->GetMainTool(), a->GetMainTool());  // deep
  EXPECT_EQ(copy->GetID(), a->GetID());
  EXPECT_EQ(copy->GetMainToolID(), a->GetMainToolID());
  EXPECT_EQ(copy->GetMainHolderID(), a->GetMainHolderID());
  EXPECT_EQ(copy->GetMillTool()->GetOpParams()->GetID(), a->GetMillTool()->GetOpParams()->GetID());

  copy->ResetIDs();
  EXPECT_NE(copy->GetID(), a->GetID());
  EXPECT_NE(copy->GetMainToolID(), a->GetMainToolID());
  EXPECT_NE(copy->GetMainHolderID(), a->GetMainHolderID());
  EXPECT_NE(copy->GetMillTool()->GetOpParams()->GetID(), a->GetMillTool()->GetOpParams()->GetID());
  EXPECT_EQ(copy->GetToolNumber(), 4);

  // Ids as text: braced, upper case, and back.
  const std::string text = a->GetID().ToString();
  // The braced form is 38 characters: 32 hex digits, 4 dashes and 2 braces.
  EXPECT_EQ(text.size(), 38u);
  EXPECT_EQ(TlID(text), a->GetID());
  std::string lower = text;
  // Parsing ignores letter case, and text that is no id parses to EmptyID.
  for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  EXPECT_EQ(TlID(lower), a->GetID());
  EXPECT_EQ(TlID("not an id"), TlID::EmptyID());
  EXPECT_TRUE(TlID::EmptyID().IsEmpty());
}

// The first add gets slot 1, the next slot 2, and the main tool shares its assembly's slot. Tool
// numbers are kept as given; 0 is not renumbered.
TEST_F(host_data_Part, AddingGivesSlotsKeepsNumbersAndNeverDuplicatesIds) {
  IToolSystem& ts = GetToolSystem();
  auto first = assemblyWithNumber(0);
  auto second = assemblyWithNumber(12);
  ASSERT_TRUE(ts.AddAssembly(first));
  ASSERT_TRUE(ts.AddAssembly(second));
  EXPECT_EQ(first->GetSlot(), 1);
  EXPECT_EQ(second->GetSlot(), 2);
  EXPECT_EQ(first->GetMainTool()->GetSlot(), 1);
  EXPECT_EQ(first->GetToolNumber(), 0);  // 0 stays 0
  EXPECT_EQ(second->GetToolNumber(), 12);

  // The very object again: nothing changes.
  const TlID id = first->GetID();
  // Adding the same object again answers true but changes nothing: no new id, no second entry.
  EXPECT_TRUE(ts.AddAssembly(first));
  EXPECT_EQ(first->GetID(), id);
  EXPECT_EQ(ts.GetAssemblies().size(), 2u);

  // A clone with the same ids: new ids, a new slot.
  auto copy = first->Clone();
  ASSERT_TRUE(ts.AddAssembly(copy));
  EXPECT_NE(copy->GetID(), id);
  EXPECT_NE(copy->GetMainToolID(), first->GetMainToolID());
  EXPECT_EQ(copy->GetSlot(), 3);
  EXPECT_EQ(ts.FindByID(id), first);
  EXPECT_EQ(ts.FindByID(copy->GetMainToolID()), copy->GetMainTool());

  // A single tool whose id is the main tool's of an assembly gets a new id too.
  auto tool = std::static_pointer_cast<TlTool>(second->GetMainTool()->Clone());
  ASSERT_TRUE(ts.AddTool(tool));
  EXPECT_NE(tool->GetID(), second->GetMainToolID());
  EXPECT_EQ(tool->GetSlot(), 4);

  // Delete frees the slot; the next add takes the lowest free one.
  ASSERT_TRUE(ts.Delete(second->GetID()));
  EXPECT_FALSE(ts.Delete(second->GetID()));
  auto third = assemblyWithNumber(7);
  ASSERT_TRUE(ts.AddAssembly(third));
  // The lowest free slot is 2, so the third assembly takes it.
  EXPECT_EQ(third->GetSlot(), 2);
  std::vector<std::string> order;
  for (const auto& a : ts.GetAssemblies()) order.push_back(a->GetName());
  // GetAssemblies lists in add order, not slot order: slots 1, 3 and 2 give T0, T0 and T7.
  EXPECT_EQ(order, (std::vector<std::string>{"T0", "T0", "T7"}));
  // Only the drill clone counts as a tool; assemblies' main tools are not listed by GetTools.
  EXPECT_EQ(ts.GetTools().size(), 1u);
  EXPECT_FALSE(ts.AddAssembly(nullptr));

  // UpdateAssembly replaces by id and keeps the slot.
  auto replacement = first->Clone();
  replacement->SetName("T0 new");
  ASSERT_TRUE(ts.UpdateAssembly(replacement));
  std::shared_ptr<TlAssembly> found;
  ASSERT_TRUE(GetTlMgr().GetAssembly(id, found));
  EXPECT_EQ(found->GetName(), "T0 new");
  EXPECT_EQ(found->GetSlot(), 1);
  EXPECT_FALSE(ts.UpdateAssembly(assemblyWithNumber(1)));
}

TEST_F(host_data_Part, MachineGroupsAndHandingItemsToThem) {
  // Group ids must be nonzero and unique, and a parent must already exist. Group 2 is a child of
  // group 1; group 9 does not exist, so "orphan" is refused.
  ASSERT_TRUE(mcsdk::addMachineGroup(1, "Machine Group-1"));
  ASSERT_TRUE(mcsdk::addMachineGroup(2, "Machine Group-2", 1));
  ASSERT_TRUE(mcsdk::addMachineGroup(3, "Machine Group-3"));
  EXPECT_FALSE(mcsdk::addMachineGroup(3, "again"));
  EXPECT_FALSE(mcsdk::addMachineGroup(4, "orphan", 9));
  EXPECT_FALSE(mcsdk::addMachineGroup(0, "zero"));

  // A new part has no active group, and only an existing group can become active.
  EXPECT_FALSE(OMgetActiveMachineGroup(false));
  EXPECT_FALSE(mcsdk::setActiveMachineGroup(9));
  ASSERT_TRUE(mcsdk::setActiveMachineGroup(3));
  ASSERT_TRUE(OMgetActiveMachineGroup(false));
  EXPECT_EQ(OMgetActiveMachineGroup(false)->grp_idn, 3);

  TpGrpList list = TpMainGrpMgr::GetMainGrpList();
  // GetCount(0) counts all three groups. GroupByIndex is zero-based, so index 1 is group 2 and
  // index 3 is past the end. Group 1 is a parent because group 2 names it.
  EXPECT_EQ(list.GetCount(0), 3);
  EXPECT_EQ(list.GetCount(1), 2);
  ASSERT_TRUE(list.GroupByIndex(1));
  EXPECT_EQ(list.GroupByIndex(1)->grp_idn, 2);
  EXPECT_EQ(list.GroupByIndex(1)->name, "Machine Group-2");
  EXPECT_FALSE(list.GroupByIndex(3));
  EXPECT_TRUE(list.IsParentGroup(1));
  EXPECT_FALSE(list.IsParentGroup(2));
  EXPECT_FALSE(list.IsParentGroup(7));
  EXPECT_FALSE(list.GroupByID(7));

  IToolSystem& ts = GetToolSystem();
  auto a = assemblyWithNumber(5);
  // cancelled starts as true so that the successful call below shows it is reset to false.
  bool cancelled = true;
  // Group 8 does not exist: the call fails before anything is added to the part.
  EXPECT_FALSE(ts.AddAssemblyToMachineGroup(a, 8, cancelled));
  EXPECT_TRUE(ts.GetAssemblies().empty()) << "an unknown group adds nothing";
  // Handing an assembly to a group also adds it to the part. It gets group 3 and the first slot.
  ASSERT_TRUE(ts.AddAssemblyToMachineGroup(a, 3, cancelled));
  EXPECT_FALSE(cancelled);
  ASSERT_EQ(ts.GetAssemblies().size(), 1u) << "handing over adds to the part";
  EXPECT_EQ(a->GetMachineGroup(), 3);
  EXPECT_EQ(a->GetSlot(), 1);

  auto tool = std::make_shared<TlToolDrill>();
  // Tools behave the same way: the drill joins the part with group 2.
  ASSERT_TRUE(ts.AddToolToMachineGroup(tool, 2, cancelled));
  EXPECT_EQ(tool->GetMachineGroup(), 2);
  EXPECT_EQ(ts.GetTools().size(), 1u);
}

// An entry of the part owns its tool and holder: an item that shares one with an entry
// already in the part (a library's assemblies share the object of a common tool) does
// not take over that entry's tool or holder (its slot, machine group or ids).
TEST_F(host_data_Part, ItemsThatShareAToolOrHolderWithThePartGetTheirOwn) {
  struct Case {
    const char* what;
    bool firstIsSingleTool;  // else an assembly
    bool shareTool;
    bool shareHolder;
  };
  const Case cases[] = {
      {"two assemblies with one tool", false, true, false},
      {"two assemblies with one holder", false, false, true},
      {"two assemblies with one tool and holder", false, true, true},
      {"an assembly that carries the part's single tool", true, true, false},
  };
  // Each case starts a new part with groups 1 and 3. The second assembly is made to share objects
  // with the first before the first is added.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    mcsdk::newPart();
    ASSERT_TRUE(mcsdk::addMachineGroup(1, "Machine Group-1"));
    ASSERT_TRUE(mcsdk::addMachineGroup(3, "Machine Group-3"));
    IToolSystem& ts = GetToolSystem();
    bool cancelled = false;
    auto first = assemblyWithNumber(1);
    auto second = assemblyWithNumber(2);
    if (c.shareTool) second->SetMainTool(first->GetMainTool());
    if (c.shareHolder) second->SetMainHolder(first->GetMainHolder());
    if (c.firstIsSingleTool) {
      ASSERT_TRUE(ts.AddToolToMachineGroup(first->GetMainTool(), 1, cancelled));
    } else {
      ASSERT_TRUE(ts.AddAssemblyToMachineGroup(first, 1, cancelled));
    }
    const std::shared_ptr<TlTool> firstTool = first->GetMainTool();
    const std::shared_ptr<TlHolder> firstHolder = first->GetMainHolder();
    const TlID firstToolId = firstTool->GetID(), firstHolderId = firstHolder->GetID();

    // Adding the second item must not touch the first's shared objects: their slot, group and ids
    // stay the same. The second gets its own tool and holder objects, which follow its own slot
    // and group 3 and can be found by their own ids.
    ASSERT_TRUE(ts.AddAssemblyToMachineGroup(second, 3, cancelled));
    EXPECT_EQ(firstTool->GetSlot(), 1);
    EXPECT_EQ(firstTool->GetMachineGroup(), 1);
    EXPECT_EQ(firstTool->GetID(), firstToolId);
    EXPECT_EQ(firstHolder->GetID(), firstHolderId);
    EXPECT_NE(second->GetMainTool(), firstTool);
    EXPECT_NE(second->GetMainHolder(), firstHolder);
    EXPECT_EQ(second->GetMainTool()->GetSlot(), second->GetSlot());
    EXPECT_EQ(second->GetMainTool()->GetMachineGroup(), 3);
    EXPECT_EQ(ts.FindByID(firstToolId), firstTool);
    EXPECT_EQ(ts.FindByID(second->GetMainToolID()), second->GetMainTool());
    EXPECT_EQ(ts.FindByID(second->GetMainHolderID()), second->GetMainHolder());
  }
}

// Two operations are bound to the old assembly's slot; the first is then removed.
TEST_F(host_data_Part, OperationsRetrieveUpdateAndRebind) {
  IToolSystem& ts = GetToolSystem();
  auto oldAsm = assemblyWithNumber(1);
  auto newAsm = assemblyWithNumber(1);
  ASSERT_TRUE(ts.AddAssembly(oldAsm));
  ASSERT_TRUE(ts.AddAssembly(newAsm));
  const auto op1 = mcsdk::addOperation(oldAsm->GetSlot(), "Pocket");
  const auto op2 = mcsdk::addOperation(oldAsm->GetSlot(), "Contour");
  ASSERT_TRUE(mcsdk::removeOperation(op1));

  TpPartOpList ops = TpMainOpMgr::GetMainOpList();
  // Removal does not shrink the list: index 0 stays as an empty entry, and the remaining operation
  // is at index 1.
  ASSERT_EQ(ops.GetSize(), 2);
  EXPECT_FALSE(ops.GetAt(0)) << "a removed operation leaves an empty entry";
  operation* op = ops.GetAt(1);
  ASSERT_TRUE(op);
  EXPECT_EQ(op->op_idn, op2);

  operation entity;
  ASSERT_TRUE(ops.DatabaseRetrieve(op->op_idn, entity));
  // A removed operation can no longer be retrieved from the database.
  EXPECT_FALSE(ops.DatabaseRetrieve(op1, entity));
  // Rebinding points the operation at the new assembly's slot.
  ASSERT_TRUE(ts.BindOperation(newAsm, *op, 0, false, false, 1, false));
  EXPECT_EQ(op->tool_slot, newAsm->GetSlot());
  op->flag1 = 1;
  op->flag2 = 0;
  // The change is written to the list and the database, so a fresh copy of the list shows both the
  // slot and the flag.
  ASSERT_TRUE(ops.UpdateListAndDB(*op, true, true));

  TpPartOpList again = TpMainOpMgr::GetMainOpList();
  ASSERT_TRUE(again.GetAt(1));
  EXPECT_EQ(again.GetAt(1)->tool_slot, newAsm->GetSlot());
  EXPECT_EQ(again.GetAt(1)->flag1, 1);
  // Binding to an assembly outside the part is refused, and so is an update of an operation id the
  // list does not hold.
  EXPECT_FALSE(ts.BindOperation(assemblyWithNumber(3), *op)) << "an assembly not in the part";
  operation unknown;
  unknown.op_idn = 99;
  EXPECT_FALSE(again.UpdateListAndDB(unknown));
}

TEST_F(host_data_Part, PartFileRoundTripsAndRefusesOtherFiles) {
  const std::string path = file("sample.mcpart");
  // Writing a sample part goes only to the file; the open part stays empty until openPart.
  ASSERT_TRUE(mcsdk::writeSamplePart(path, 5));
  EXPECT_TRUE(GetToolSystem().GetAssemblies().empty()) << "the open part is not changed";
  ASSERT_TRUE(mcsdk::openPart(path));
  EXPECT_EQ(mcsdk::partPath(), path);
  auto assemblies = GetToolSystem().GetAssemblies();
  ASSERT_EQ(assemblies.size(), 5u);
  for (std::size_t i = 0; i < assemblies.size(); ++i) {
    EXPECT_EQ(assemblies[i]->GetSlot(), static_cast<int>(i) + 1);
    EXPECT_EQ(assemblies[i]->GetToolNumber(), static_cast<int>(i) + 1);
    // Each assembly's slot and tool number follow its index. Groups alternate: index 0 gets group
    // 1, index 1 gets group 3, index 2 gets group 1, and so on.
    EXPECT_EQ(assemblies[i]->GetMachineGroup(), i % 2 ? 3 : 1);
  }
  TpGrpList groups = TpMainGrpMgr::GetMainGrpList();
  ASSERT_EQ(groups.GetCount(0), 3);
  EXPECT_FALSE(groups.IsParentGroup(2));
  EXPECT_EQ(OMgetActiveMachineGroup(false)->grp_idn, 1);
  EXPECT_EQ(TpMainOpMgr::GetMainOpList().GetSize(), 3);

  // Change, save, load again.
  auto extra = assemblyWithNumber(9);
  bool cancelled = false;
  ASSERT_TRUE(GetToolSystem().AddAssemblyToMachineGroup(extra, 3, cancelled));
  mcsdk::addOperation(extra->GetSlot(), "Drill");
  // A removed operation leaves an empty entry, which is saved and read back as one.
  ASSERT_TRUE(mcsdk::removeOperation(mcsdk::addOperation(extra->GetSlot(), "Removed")));
  // The changes mark the part modified. savePart with no path writes to the open file and clears
  // the flag.
  EXPECT_TRUE(mcsdk::partModified());
  ASSERT_TRUE(mcsdk::savePart());
  EXPECT_FALSE(mcsdk::partModified());
  mcsdk::newPart();
  ASSERT_TRUE(mcsdk::openPart(path));
  ASSERT_EQ(GetToolSystem().GetAssemblies().size(), 6u);
  ASSERT_EQ(TpMainOpMgr::GetMainOpList().GetSize(), 5);
  EXPECT_FALSE(TpMainOpMgr::GetMainOpList().GetAt(4)) << "the empty entry stays empty";
  std::shared_ptr<TlAssembly> back;
  // The extra assembly comes back by id in slot 6 with the same holder components.
  ASSERT_TRUE(GetToolSystem().Find(extra->GetID(), back));
  EXPECT_EQ(back->GetSlot(), 6);
  EXPECT_EQ(back->GetMainHolder()->GetComponents(), extra->GetMainHolder()->GetComponents());

  // Not part files: a tool library, a text file, a missing file. Nothing changes.
  const std::string library = file("lib.tooldb");
  ASSERT_TRUE(mcsdk::writeSampleLibrary(library, 3));
  const std::string text = file("notes.txt");
  std::ofstream(text) << "hello";
  for (const std::string& other : {library, text}) {
    SCOPED_TRACE(other);
    const std::string before = fileBytes(other);
    EXPECT_FALSE(mcsdk::openPart(other));
    EXPECT_EQ(mcsdk::partPath(), path) << "the open part stays";
    EXPECT_FALSE(mcsdk::savePart(other));
    EXPECT_FALSE(mcsdk::writeSamplePart(other));
    EXPECT_TRUE(fileBytes(other) == before) << "the file was changed";
  }
  // Opening a path that does not exist fails without creating it, and the open part still has its
  // 6 assemblies.
  EXPECT_FALSE(mcsdk::openPart(file("missing.mcpart")));
  EXPECT_FALSE(fs::exists(file("missing.mcpart"))) << "opening never creates a file";
  EXPECT_EQ(GetToolSystem().GetAssemblies().size(), 6u);
}

// A part file holds the library tables too, but it is no tool library: the library
// writers leave it as it is and the library system does not open it.
TEST_F(host_data_Part, LibraryWritersLeaveAPartFileAlone) {
  // The file holds 4 assemblies; the fifth is added only to the open part and never saved. Every
  // library writer must refuse the part file, and its bytes must stay as they were. Reopening then
  // shows 4, so the unsaved fifth did not reach the file.
  const std::string path = file("keep.mcpart");
  ASSERT_TRUE(mcsdk::writeSamplePart(path, 4));
  ASSERT_TRUE(GetToolSystem().AddAssembly(assemblyWithNumber(8)));
  const std::string before = fileBytes(path);
  struct Case {
    const char* what;
    std::function<bool()> write;
  };
  const Case cases[] = {
      {"SaveAsTooldb", [&] { return GetTlMgr().SaveAsTooldb(path); }},
      {"CreateNewLibrary", [&] { return ToolLibrarySystem().CreateNewLibrary(path); }},
      {"writeSampleLibrary", [&] { return mcsdk::writeSampleLibrary(path, 3); }},
      {"OpenLibrary", [&] { return ToolLibrarySystem().OpenLibrary(path); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.write());
    EXPECT_TRUE(fileBytes(path) == before) << "the part file was changed";
  }
  ASSERT_TRUE(mcsdk::openPart(path));
  EXPECT_EQ(GetToolSystem().GetAssemblies().size(), 4u);
}

// Writes over a sample library of 12, so the check shows the old rows are replaced and not
// appended. The two assemblies and the single drill give three rows. The column positions used
// below follow the column order of kLibrarySelect.
TEST_F(host_data_Part, SaveAsTooldbAnswersTheSelectAndReplacesContent) {
  const std::string path = file("PartTools.ToolDb");
  ASSERT_TRUE(mcsdk::writeSampleLibrary(path, 12));  // old content to be replaced
  IToolSystem& ts = GetToolSystem();
  auto a = assemblyWithNumber(3);
  a->GetMillTool()->SetName("Cutter 3");
  std::dynamic_pointer_cast<TlMillingOpParams>(a->GetMillTool()->GetOpParams())->SetStepoverRoughXY(40);
  ASSERT_TRUE(ts.AddAssembly(a));
  ASSERT_TRUE(ts.AddAssembly(assemblyWithNumber(4)));
  ASSERT_TRUE(ts.AddTool(std::make_shared<TlToolDrill>()));  // a tool without assembly
  ASSERT_TRUE(GetTlMgr().SaveAsTooldb(path));

  auto result = runQuery(path, kLibrarySelect);
  ASSERT_TRUE(result.ok) << result.error;
  ASSERT_EQ(result.rows.size(), 3u);
  const Row& row = result.rows[0];
  EXPECT_EQ(text(row[6]), "Cutter 3");
  EXPECT_DOUBLE_EQ(number(row[7]) - number(row[14]), 45.0);
  EXPECT_DOUBLE_EQ(number(row[38]) * number(row[9]) * 0.01, 4.0);
  auto holder = runQuery(path, "SELECT * FROM TlAssemblyItem");
  std::string holderName;
  for (const auto& item : holder.rows)
    if (blob(item[0]) == blob(row[16])) holderName = text(item[8]);
  EXPECT_EQ(holderName, "Holder 3");
  // Rows follow the order the items were added, so row 2 is the drill, and its column 15 is null.
  EXPECT_TRUE(isNull(result.rows[2][15])) << "the single tool has no assembly";
  auto manufacturers = runQuery(path, "SELECT count(*) FROM TlManufacturer");
  EXPECT_EQ(number(manufacturers.rows[0][0]), 0) << "the old content is gone";
}

TEST_F(host_data_Part, SaveAsTooldbUnderAReaderInWalMode) {
  const std::string path = file("PartTools.ToolDb");
  ASSERT_TRUE(mcsdk::writeSampleLibrary(path, 10));
  // A child process opens the library, reports "before 10", then waits for input, holding its read
  // open.
  tarvik::test::Child reader(tarvik::test::testBinDir() / "host_data_wal_reader", {path});
  ASSERT_TRUE(reader.waitForOutput("before 10\n", std::chrono::seconds(30))) << reader.output();

  for (int n = 1; n <= 4; ++n) ASSERT_TRUE(GetToolSystem().AddAssembly(assemblyWithNumber(n)));
  ASSERT_TRUE(GetTlMgr().SaveAsTooldb(path));
  // The write happens while that reader is active. Afterwards the -wal file exists, so the
  // database is still in WAL mode.
  EXPECT_TRUE(fs::exists(path + "-wal")) << "the file stays in WAL mode";

  reader.write("go\n");
  // After "go", the reader must report that its snapshot still saw the 10 old rows, and that a
  // later read sees the 4 new ones.
  ASSERT_EQ(reader.wait(std::chrono::seconds(30)), 0) << reader.output();
  EXPECT_NE(reader.output().find("snapshot 10\n"), std::string::npos) << reader.output();
  EXPECT_NE(reader.output().find("after 4\n"), std::string::npos) << reader.output();
  auto result = runQuery(path, kLibrarySelect);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.rows.size(), 4u);
}

// A new library is made only where nothing is; the part's tools are written only into a
// file of their own. A library, a part-tools file, an empty or a text file stay as they
// are, and neither writer goes through a symbolic link (not even a dangling one).
TEST_F(host_data_Part, LibraryWritersNeverOverwriteOrFollowALink) {
  const fs::path dir = root.path() / "files";
  const fs::path library = root.path() / "mill_mm.tooldb";
  ASSERT_TRUE(mcsdk::writeSampleLibrary(library.string(), 6));
  const std::string libraryBytes = fileBytes(library.string());
  ASSERT_TRUE(GetToolSystem().AddAssembly(assemblyWithNumber(1)));
  ASSERT_TRUE(GetToolSystem().AddAssembly(assemblyWithNumber(2)));
  enum class Writer { CreateNewLibrary, SaveAsTooldb };
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool created;  // CreateNewLibrary answers true
    bool saved;    // SaveAsTooldb answers true
  };
  const Case cases[] = {
      {"nothing there", [](const fs::path&) {}, true, true},
      {"a library", [](const fs::path& p) { ASSERT_TRUE(mcsdk::writeSampleLibrary(p.string(), 22)); }, false, true},
      {"an empty file", [](const fs::path& p) { std::ofstream(p, std::ios::binary); }, false, true},
      {"a text file", [](const fs::path& p) { std::ofstream(p) << "notes\n"; }, false, false},
      {"a link to a library", [&](const fs::path& p) { fs::create_symlink(library, p); }, false, false},
      {"a dangling link", [&](const fs::path& p) { fs::create_symlink(dir / "target.tooldb", p); }, false, false},
  };
  for (const Writer writer : {Writer::CreateNewLibrary, Writer::SaveAsTooldb}) {
    for (const auto& c : cases) {
      const bool create = writer == Writer::CreateNewLibrary;
      SCOPED_TRACE(std::string(c.name) + (create ? " (CreateNewLibrary)" : " (SaveAsTooldb)"));
      // The folder is rebuilt for every case, so no case sees another's file.
      fs::remove_all(dir);
      fs::create_directories(dir);
      const fs::path p = dir / "PartTools.ToolDb";
      c.make(p);
      // symlink_status makes a dangling link count as existing, which fs::exists on the path alone
      // would not.
      const bool existed = fs::exists(fs::symlink_status(p));
      const std::string before = fileBytes(p.string());
      const bool expected = create ? c.created : c.saved;
      EXPECT_EQ(create ? ToolLibrarySystem().CreateNewLibrary(p.string()) : GetTlMgr().SaveAsTooldb(p.string()),
                expected);
      // These two checks run for every case: the library a link points to keeps its bytes, and a
      // dangling link's target is never made.
      EXPECT_EQ(fileBytes(library.string()), libraryBytes) << "a link's target is never written";
      EXPECT_FALSE(fs::exists(dir / "target.tooldb")) << "a dangling link's target is never made";
      if (existed) {
        // A link stays a link, and a regular file is not replaced by a link, nor a link by a
        // regular file.
        EXPECT_EQ(fs::is_symlink(p), std::string(c.name).find("link") != std::string::npos);
      }
      // On refusal, the path keeps both its bytes and whether it exists, then the next case runs.
      if (!expected) {
        EXPECT_EQ(fileBytes(p.string()), before) << "the file stays as it was";
        EXPECT_EQ(fs::exists(fs::symlink_status(p)), existed);
        continue;
      }
      ToolLibrarySystem written;
      ASSERT_TRUE(written.OpenLibrary(p.string()));
      std::vector<std::shared_ptr<TlAssembly>> items;
      ASSERT_TRUE(written.GetAllTlAssemblies(items));
      // A created library is empty; a saved one holds the part's two assemblies.
      EXPECT_EQ(items.size(), create ? 0u : 2u);
    }
  }
  // A link in a folder above the file is followed: the file itself is its own.
  const fs::path linkedFolder = root.path() / "linked";
  // Only the last path component must not be a link. Through a linked folder, both writers produce
  // regular files inside the real folder.
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::create_symlink(dir, linkedFolder);
  EXPECT_TRUE(GetTlMgr().SaveAsTooldb((linkedFolder / "PartTools.ToolDb").string()));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "PartTools.ToolDb")));
  EXPECT_TRUE(ToolLibrarySystem().CreateNewLibrary((linkedFolder / "new.tooldb").string()));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "new.tooldb")));
}

// The user cancels the machine-group step: nothing changes, the flag tells.
TEST_F(host_data_Part, ACancelledMachineGroupStepChangesNothing) {
  ASSERT_TRUE(mcsdk::addMachineGroup(3, "Machine Group-3"));
  IToolSystem& ts = GetToolSystem();
  auto a = assemblyWithNumber(5);
  auto tool = std::make_shared<TlToolDrill>();
  ASSERT_TRUE(ts.AddTool(tool));
  // While cancel is set, both hand-overs fail and report cancelled. The assembly is not added, and
  // the tool, already in the part, keeps machine group 0. After cancel is cleared, the same tool
  // call succeeds and resets the flag.
  mcsdk::setMachineGroupCancel(true);
  bool cancelled = false;
  EXPECT_FALSE(ts.AddAssemblyToMachineGroup(a, 3, cancelled));
  EXPECT_TRUE(cancelled);
  cancelled = false;
  EXPECT_FALSE(ts.AddToolToMachineGroup(tool, 3, cancelled));
  EXPECT_TRUE(cancelled);
  mcsdk::setMachineGroupCancel(false);
  EXPECT_TRUE(ts.GetAssemblies().empty());
  EXPECT_EQ(tool->GetMachineGroup(), 0);
  ASSERT_TRUE(ts.AddToolToMachineGroup(tool, 3, cancelled));
  EXPECT_FALSE(cancelled);
  EXPECT_EQ(tool->GetMachineGroup(), 3);
}
