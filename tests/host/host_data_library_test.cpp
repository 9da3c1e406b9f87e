// Tool library files: every tool class round-trips, the library's rules for adding,
// updating and deleting, and files that are not tool libraries.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "host_data_support.h"
#include "mcsdk/mcsdk.h"
#include "tarvik/test/support.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary folder and a fresh empty library file at path. SetUp asserts
// that the library was created, so a test stops before it touches a library that does not exist.
class host_data_Library : public ::testing::Test {
 protected:
  tarvik::test::TempRoot root;
  // This initializer reads root, so root must stay declared above path: members are built in
  // declaration order.
  std::string path = (root.path() / "lib.tooldb").string();

  void SetUp() override { ASSERT_TRUE(ToolLibrarySystem().CreateNewLibrary(path)); }

  // Opens a new ToolLibrarySystem on every call, so the result is what the file holds and not what
  // a live instance caches. EXPECT is used here because ASSERT cannot be used in a function that
  // returns a value. On failure the caller gets whatever was collected, possibly an empty list.
  std::vector<std::shared_ptr<TlToolMill>> tools() {
    ToolLibrarySystem lib;
    std::vector<std::shared_ptr<TlToolMill>> out;
    EXPECT_TRUE(lib.OpenLibrary(path));
    EXPECT_TRUE(lib.GetAllTlToolMills(out));
    return out;
  }
  std::vector<std::shared_ptr<TlAssembly>> assemblies() {
    ToolLibrarySystem lib;
    std::vector<std::shared_ptr<TlAssembly>> out;
    EXPECT_TRUE(lib.OpenLibrary(path));
    EXPECT_TRUE(lib.GetAllTlAssemblies(out));
    return out;
  }
};

// Without a tool argument, each call builds its own endmill named "<name> tool". Passing a tool
// lets two assemblies carry one tool object, as makeAssembly("C", first->GetMainTool()) does. The
// holder is always new, with one component "stage" of 20.
std::shared_ptr<TlAssembly> makeAssembly(const std::string& name,
                                         std::shared_ptr<TlTool> tool = nullptr) {
  if (!tool) {
    auto endmill = std::make_shared<TlToolEndmill>();
    endmill->SetName(name + " tool");
    tool = endmill;
  }
  auto holder = std::make_shared<TlHolder>();
  holder->SetName(name + " holder");
  holder->AddComponent("stage", 20);
  auto a = std::make_shared<TlAssembly>();
  a->SetName(name);
  a->SetMainTool(tool);
  a->SetMainHolder(holder);
  return a;
}

// The set function writes the class's own fields before Add, and check compares them after reading
// back. The plain TlToolMill entry has no own fields, so both of its functions do nothing.
struct ClassCase {
  const char* className;
  std::function<void(TlToolMill&)> set;
  std::function<void(const TlToolMill&)> check;
};

// Casting to a reference throws std::bad_cast if the created object is not a T. Because set runs
// before Add, a wrong class fails the test at once.
template <class T>
std::function<void(TlToolMill&)> setAs(std::function<void(T&)> f) {
  return [f](TlToolMill& t) { f(dynamic_cast<T&>(t)); };
}
template <class T>
std::function<void(const TlToolMill&)> checkAs(std::function<void(const T&)> f) {
  // A pointer cast plus ASSERT_NE reports the class name that was read back and leaves the lambda.
  // A reference cast would throw instead.
  return [f](const TlToolMill& t) {
    auto p = dynamic_cast<const T*>(&t);
    ASSERT_NE(p, nullptr) << t.GetClassName();
    f(*p);
  };
}

// The order of this table is the order in which the round-trip test adds the tools. It is also the
// order it expects them back: read[i] is compared with written[i] and kClassCases[i].
const ClassCase kClassCases[] = {
    {"TlToolMill", [](TlToolMill&) {}, [](const TlToolMill&) {}},
    {"TlToolDrill", setAs<TlToolDrill>([](auto& t) { t.SetTipAngle(118); t.SetCornerRadius(0.3); }),
     checkAs<TlToolDrill>([](const auto& t) {
       EXPECT_EQ(t.GetTipAngle(), 118);
       EXPECT_EQ(t.GetCornerRadius(), 0.3);
     })},
    {"TlToolCenterDrill", setAs<TlToolCenterDrill>([](auto& t) { t.SetTipAngle(90); }),
     checkAs<TlToolCenterDrill>([](const auto& t) { EXPECT_EQ(t.GetTipAngle(), 90); })},
    {"TlToolBoring",
     setAs<TlToolBoring>([](auto& t) { t.SetTaperAngle(1.5); t.SetRadiusType(1); t.SetCornerRadius(0.4); }),
     checkAs<TlToolBoring>([](const auto& t) {
       EXPECT_EQ(t.GetTaperAngle(), 1.5);
       EXPECT_EQ(t.GetRadiusType(), 1);
       EXPECT_EQ(t.GetCornerRadius(), 0.4);
     })},
    {"TlToolCounterBore",
     setAs<TlToolCounterBore>([](auto& t) { t.SetPilotDiameter(6.6); t.SetPilotLength(4.4); }),
     checkAs<TlToolCounterBore>([](const auto& t) {
       EXPECT_EQ(t.GetPilotDiameter(), 6.6);
       EXPECT_EQ(t.GetPilotLength(), 4.4);
     })},
    {"TlToolEndmill",
     setAs<TlToolEndmill>([](auto& t) {
       t.SetCornerRadius(0.5); t.SetRadiusType(2); t.SetTipDiameter(9.999);
       t.SetTaperAngle(3); t.SetChamferLength(0.7); t.SetCornerType(1);
     }),
     checkAs<TlToolEndmill>([](const auto& t) {
       EXPECT_EQ(t.GetCornerRadius(), 0.5);
       EXPECT_EQ(t.GetRadiusType(), 2);
       // Exact EXPECT_EQ on doubles such as 9.999 passes only if the library gives back the stored
       // value bit for bit.
       EXPECT_EQ(t.GetTipDiameter(), 9.999);
       EXPECT_EQ(t.GetTaperAngle(), 3);
       EXPECT_EQ(t.GetChamferLength(), 0.7);
       EXPECT_EQ(t.GetCornerType(), 1);
     })},
    {"TlToolSlotMill", setAs<TlToolSlotMill>([](auto& t) { t.SetCornerRadius(0.2); t.SetCornerType(0); }),
     checkAs<TlToolSlotMill>([](const auto& t) { EXPECT_EQ(t.GetCornerRadius(), 0.2); })},
    {"TlToolReamer", setAs<TlToolReamer>([](auto& t) { t.SetChamferLength(0.8); t.SetTipAngle(45); }),
     checkAs<TlToolReamer>([](const auto& t) {
       EXPECT_EQ(t.GetChamferLength(), 0.8);
       EXPECT_EQ(t.GetTipAngle(), 45);
     })},
    {"TlToolThreading",
     setAs<TlToolThreading>([](auto& t) {
       t.SetTipAngle(180); t.SetThreadAngle(60); t.SetThreadPitch(1.25); t.SetThreadShape(2);
     }),
     checkAs<TlToolThreading>([](const auto& t) {
       EXPECT_EQ(t.GetTipAngle(), 180);
       EXPECT_EQ(t.GetThreadAngle(), 60);
       EXPECT_EQ(t.GetThreadPitch(), 1.25);
       EXPECT_EQ(t.GetThreadShape(), 2);
     })},
    {"TlToolFeedMill",
     setAs<TlToolFeedMill>([](auto& t) {
       t.SetUpperRadius(1.1); t.SetLowerRadius(2.2); t.SetTipDiameter(19);
       t.SetReliefTaperAngle(4); t.SetLowerTaperAngle(75); t.SetUpperTaperAngle(76);
     }),
     checkAs<TlToolFeedMill>([](const auto& t) {
       EXPECT_EQ(t.GetUpperRadius(), 1.1);
       EXPECT_EQ(t.GetLowerRadius(), 2.2);
       EXPECT_EQ(t.GetTipDiameter(), 19);
       EXPECT_EQ(t.GetReliefTaperAngle(), 4);
       EXPECT_EQ(t.GetLowerTaperAngle(), 75);
       EXPECT_EQ(t.GetUpperTaperAngle(), 76);
     })},
    {"TlToolBarrelMill",
     setAs<TlToolBarrelMill>([](auto& t) { t.SetBarrelLength(12); t.SetProfileRadius(250); t.SetCornerRadius(1); }),
     checkAs<TlToolBarrelMill>([](const auto& t) {
       EXPECT_EQ(t.GetBarrelLength(), 12);
       EXPECT_EQ(t.GetProfileRadius(), 250);
       EXPECT_EQ(t.GetCornerRadius(), 1);
     })},
};

}  // namespace

// Sets every common field, the operation parameters and the class's own fields on one tool per
// class, then reads them all back through a fresh instance. The counter n runs from 1 to 11, so
// fields derived from it differ between tools. For example, tool 1 has IsMetric false, station 101
// and a profile end of 0.1, while tool 2 has true, 102 and 0.2. A row swapped with another would
// therefore be caught.
TEST_F(host_data_Library, EveryToolClassRoundTrips) {
  auto maker = std::make_shared<TlManufacturer>();
  maker->SetName("Abc Tools");
  std::vector<std::shared_ptr<TlToolMill>> written;
  int n = 0;
  for (const auto& c : kClassCases) {
    // A null result means the class name is unknown or not a TlToolMill; the ASSERT stops the test
    // there.
    auto tool = std::dynamic_pointer_cast<TlToolMill>(mcsdk::createObjectOfClass(c.className));
    ASSERT_TRUE(tool) << c.className;
    ++n;
    // The non-ASCII letters check that text keeps its characters through the file.
    tool->SetName(std::string("Tool ") + c.className + " äö");
    tool->SetDescription("12345");  // a text that looks like a number stays a text
    tool->SetCatalogID("Krevant");
    tool->SetManufacturer(maker);
    tool->SetIsMetric(n % 2 == 0);
    tool->SetIsCatalogItem(true);
    tool->SetGeometryFile("C:/geo.dxf");
    // Two profile segments of four numbers each. The last number differs per tool, so comparing
    // whole profiles tells the tools apart.
    tool->SetStoredProfile(TlProfile{{{0, 0, 5, 0}, {5, 0, 5, 0.1 * n}}});
    tool->SetToolNumber(n);
    tool->SetToolStation(100 + n);
    tool->SetIsCustom(true);
    tool->SetDisplayType(3);
    tool->SetMachineGroup(2);
    tool->SetMfgToolCode("0042");
    tool->SetMCToolType(n);
    tool->SetChuck("ER32");
    tool->SetOverallLength(75.5);
    tool->SetTruePhysicalLength(75.25);
    // 10.0 / 3 has no short decimal form; the exact comparison on reading requires the full double
    // to survive.
    tool->SetOverallDiameter(10.0 / 3);
    tool->SetCuttingDepth(22.125);
    tool->SetFluteCount(static_cast<short>(n));
    tool->SetArborDiameter(12);
    tool->SetShoulderDiameter(9.5);
    tool->SetShoulderLength(30);
    tool->SetTaperLength(0.5);
    tool->SetShankType(1);
    tool->SetSpindleDir(1);
    tool->SetDiameterOffsetNum(7);
    tool->SetLengthOffsetNum(8);
    tool->SetToolMaterialCode(5, "HM");
    // The test relies on a new tool already carrying operation parameters. The milling or
    // holemaking setting below applies only when the cast to that kind succeeds.
    auto params = tool->GetOpParams();
    ASSERT_TRUE(params);
    params->SetFeedRate(1234);
    params->SetPlungeRate(617);
    params->SetRetractRate(2000 + 10 * n);  // changes from tool to tool
    params->SetMaterialSFMAdjust(90 + n);    // the two factors never match
    params->SetMaterialFPTAdjust(60 + n);
    params->SetSpindleSpeed(9550);
    params->SetIsMetric(true);
    params->GetCoolant()->SetMistState(1);
    params->GetCoolant()->SetCustom7State(4);
    if (auto m = std::dynamic_pointer_cast<TlMillingOpParams>(params)) m->SetStepoverRoughXY(16.5);
    if (auto h = std::dynamic_pointer_cast<TlHolemakingOpParams>(params)) h->SetCannedCycleType(3);
    c.set(*tool);
    written.push_back(tool);
    // Each tool is added through its own open instance. All tools point to the same manufacturer
    // object, which the end of the test expects to be stored once.
    ToolLibrarySystem lib;
    ASSERT_TRUE(lib.OpenLibrary(path));
    ASSERT_TRUE(lib.Add(tool)) << c.className;
  }

  auto read = tools();
  // One row per table entry, read back in add order. The ids compared below show that Add keeps
  // the ids given and does not issue new ones.
  ASSERT_EQ(read.size(), std::size(kClassCases));
  for (std::size_t i = 0; i < read.size(); ++i) {
    const auto& in = *written[i];
    const auto& out = *read[i];
    SCOPED_TRACE(kClassCases[i].className);
    EXPECT_STREQ(out.GetClassName(), kClassCases[i].className);
    EXPECT_EQ(out.GetID(), in.GetID());
    EXPECT_EQ(out.GetName(), in.GetName());
    EXPECT_EQ(out.GetDescription(), "12345");
    EXPECT_EQ(out.GetCatalogID(), "Krevant");
    ASSERT_TRUE(out.GetManufacturer());
    EXPECT_EQ(out.GetManufacturer()->GetName(), "Abc Tools");
    EXPECT_EQ(out.GetIsMetric(), in.GetIsMetric());
    EXPECT_TRUE(out.GetIsCatalogItem());
    EXPECT_EQ(out.GetGeometryFile(), "C:/geo.dxf");
    EXPECT_EQ(out.GetStoredProfile(), in.GetStoredProfile());
    EXPECT_EQ(out.GetToolNumber(), in.GetToolNumber());
    EXPECT_EQ(out.GetToolStation(), in.GetToolStation());
    EXPECT_TRUE(out.GetIsCustom());
    EXPECT_EQ(out.GetDisplayType(), 3);
    EXPECT_EQ(out.GetMachineGroup(), 2);
    EXPECT_EQ(out.GetMfgToolCode(), "0042");
    EXPECT_EQ(out.GetMCToolType(), in.GetMCToolType());
    EXPECT_EQ(out.GetChuck(), "ER32");
    EXPECT_EQ(out.GetOverallLength(), 75.5);
    EXPECT_EQ(out.GetTruePhysicalLength(), 75.25);
    EXPECT_EQ(out.GetOverallDiameter(), 10.0 / 3);
    EXPECT_EQ(out.GetCuttingDepth(), 22.125);
    EXPECT_EQ(out.GetFluteCount(), in.GetFluteCount());
    EXPECT_EQ(out.GetArborDiameter(), 12);
    EXPECT_EQ(out.GetShoulderDiameter(), 9.5);
    EXPECT_EQ(out.GetShoulderLength(), 30);
    EXPECT_EQ(out.GetTaperLength(), 0.5);
    EXPECT_EQ(out.GetShankType(), 1);
    EXPECT_EQ(out.GetSpindleDir(), 1);
    EXPECT_EQ(out.GetDiameterOffsetNum(), 7);
    EXPECT_EQ(out.GetLengthOffsetNum(), 8);
    EXPECT_EQ(out.GetToolMaterialCode(), 5);
    EXPECT_EQ(out.GetToolMaterialName(), "HM");
    auto p = out.GetOpParams();
    ASSERT_TRUE(p);
    // The parameters keep their kind and their own id, not only their values.
    EXPECT_EQ(p->GetKind(), in.GetOpParams()->GetKind());
    EXPECT_EQ(p->GetID(), in.GetOpParams()->GetID());
    EXPECT_EQ(p->GetFeedRate(), 1234);
    EXPECT_EQ(p->GetPlungeRate(), 617);
    EXPECT_EQ(p->GetRetractRate(), in.GetOpParams()->GetRetractRate());
    EXPECT_EQ(p->GetMaterialSFMAdjust(), in.GetOpParams()->GetMaterialSFMAdjust());
    EXPECT_EQ(p->GetMaterialFPTAdjust(), in.GetOpParams()->GetMaterialFPTAdjust());
    EXPECT_EQ(p->GetSpindleSpeed(), 9550);
    ASSERT_TRUE(p->GetCoolant());
    EXPECT_EQ(p->GetCoolant()->GetMistState(), 1);
    EXPECT_EQ(p->GetCoolant()->GetCustom7State(), 4);
    if (auto m = std::dynamic_pointer_cast<TlMillingOpParams>(p)) {
      EXPECT_EQ(m->GetStepoverRoughXY(), 16.5);
    }
    if (auto h = std::dynamic_pointer_cast<TlHolemakingOpParams>(p)) {
      EXPECT_EQ(h->GetCannedCycleType(), 3);
    }
    kClassCases[i].check(out);
  }
  // One manufacturer row, shared by all tools.
  ToolLibrarySystem lib;
  // All eleven tools carried the one maker object, so exactly one manufacturer row must exist,
  // with the maker's id.
  ASSERT_TRUE(lib.OpenLibrary(path));
  std::vector<std::shared_ptr<TlManufacturer>> makers;
  ASSERT_TRUE(lib.GetAllTlManufacturers(makers));
  ASSERT_EQ(makers.size(), 1u);
  EXPECT_EQ(makers[0]->GetID(), maker->GetID());
}

// Adds A, B and C, where C carries A's tool object, then renames A through Update on the same open
// instance.
TEST_F(host_data_Library, AssembliesKeepHolderAndOrderAndShareATool) {
  auto first = makeAssembly("A");
  first->GetMainHolder()->AddComponent("second stage", 5);
  auto second = makeAssembly("B");
  auto third = makeAssembly("C", first->GetMainTool());  // the same tool in two assemblies
  {
    ToolLibrarySystem lib;
    ASSERT_TRUE(lib.OpenLibrary(path));
    for (const auto& a : {first, second, third}) ASSERT_TRUE(lib.Add(a));
    // Updating the first keeps its place.
    first->SetName("A2");
    // Update changes the name in place. The read-back list must still start with this assembly,
    // now named "A2".
    ASSERT_TRUE(lib.Update(first));
  }
  auto list = assemblies();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->GetName(), "A2");
  EXPECT_EQ(list[1]->GetName(), "B");
  EXPECT_EQ(list[2]->GetName(), "C");
  // Pointer equality: a single read builds the shared tool once and hands the same object to both
  // assemblies.
  EXPECT_EQ(list[0]->GetMainTool(), list[2]->GetMainTool());  // one object in one read
  EXPECT_EQ(list[0]->GetMainToolID(), first->GetMainToolID());
  ASSERT_TRUE(list[0]->GetMainHolder());
  EXPECT_EQ(list[0]->GetMainHolder()->GetName(), "A holder");
  EXPECT_EQ(list[0]->GetMainHolder()->GetComponents(), first->GetMainHolder()->GetComponents());
  // Two tools in all, because C reuses A's endmill: A's endmill and B's endmill.
  EXPECT_EQ(tools().size(), 2u);
}

TEST_F(host_data_Library, AddUpdateDeleteRules) {
  ToolLibrarySystem lib;
  ASSERT_TRUE(lib.OpenLibrary(path));
  auto a = makeAssembly("A");
  auto shared = makeAssembly("S", a->GetMainTool());
  auto single = std::make_shared<TlToolDrill>();

  EXPECT_TRUE(lib.Add(a));
  // Clone keeps every id, so Add refuses the copy; Add never replaces an item the library holds.
  EXPECT_FALSE(lib.Add(a->Clone())) << "an id the library holds is refused by Add";
  // Unlike Add, Update of an id the library does not hold adds the item and answers true.
  EXPECT_TRUE(lib.Update(single)) << "an update of a missing item adds it";
  EXPECT_TRUE(lib.Add(shared));
  EXPECT_FALSE(lib.Add(std::make_shared<TlCoolant>())) << "not a library item";
  EXPECT_FALSE(lib.Delete(std::make_shared<TlToolDrill>())) << "unknown id";

  // An assembly leaves a tool that another assembly still carries.
  EXPECT_TRUE(lib.Delete(a));
  std::vector<std::shared_ptr<TlToolMill>> mills;
  ASSERT_TRUE(lib.GetAllTlToolMills(mills));
  ASSERT_EQ(mills.size(), 2u);
  std::vector<std::shared_ptr<TlHolder>> holders;
  ASSERT_TRUE(lib.GetAllTlHolders(holders));
  ASSERT_EQ(holders.size(), 1u);
  EXPECT_EQ(holders[0]->GetID(), shared->GetMainHolderID());

  // A tool takes the assemblies that carry it along.
  EXPECT_TRUE(lib.Delete(shared->GetMainTool()));
  std::vector<std::shared_ptr<TlAssembly>> list;
  ASSERT_TRUE(lib.GetAllTlAssemblies(list));
  EXPECT_TRUE(list.empty());
  ASSERT_TRUE(lib.GetAllTlToolMills(mills));
  ASSERT_EQ(mills.size(), 1u);
  EXPECT_EQ(mills[0]->GetID(), single->GetID());
  ASSERT_TRUE(lib.GetAllTlHolders(holders));
  EXPECT_TRUE(holders.empty());
  // No operation parameters are left behind.
  lib.CloseLibrary();
  auto orphans = host_data_test::runQuery(path, "SELECT count(*) FROM TlOpParams");
  ASSERT_TRUE(orphans.ok);
  EXPECT_EQ(host_data_test::number(orphans.rows[0][0]), 1);
}

TEST_F(host_data_Library, ToolWithoutParametersStillAnswersTheSelect) {
  auto tool = std::make_shared<TlToolDrill>();
  // A tool whose parameters are null must still come out of the library select as a row.
  tool->SetOpParams(nullptr);
  ToolLibrarySystem lib;
  ASSERT_TRUE(lib.OpenLibrary(path));
  ASSERT_TRUE(lib.Add(tool));
  lib.CloseLibrary();
  auto result = host_data_test::runQuery(path, host_data_test::kLibrarySelect);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.rows.size(), 1u);
}

// Four files that are not tool libraries: none at all, plain text, a damaged database and another
// program's database. Opening fails and leaves the instance closed, so reads and adds fail too.
// Every writer refuses an existing file and leaves its bytes unchanged, and a missing path is
// never created.
TEST_F(host_data_Library, FilesThatAreNoToolLibrary) {
  const fs::path dir = root.path();
  struct Case {
    const char* name;
    // When make is empty, the case never creates the file.
    std::function<void(const fs::path&)> make;  // empty: the file does not exist
  } cases[] = {
      {"missing", {}},
      {"text", [](const fs::path& p) { std::ofstream(p) << "just some text\n"; }},
      {"corrupt",
       [](const fs::path& p) {
         std::ofstream out(p, std::ios::binary);
         // Starts with the well-known SQLite header text, then filler, so the file looks like a
         // database but cannot be read as one.
         out << "SQLite format 3" << '\0' << std::string(200, '\x7f');
       }},
      {"other program",
       [](const fs::path& p) {
         // Return codes are not checked; the result is a valid SQLite file whose only table is
         // unrelated to tools.
         sqlite3* db = nullptr;
         sqlite3_open(p.string().c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE Customers (Name TEXT); INSERT INTO Customers VALUES ('x')",
                      nullptr, nullptr, nullptr);
         sqlite3_close(db);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path p = dir / (std::string(c.name) + ".tooldb");
    if (c.make) c.make(p);
    std::string before;
    // The bytes are captured before any library call, so the comparison below catches any write at
    // all.
    if (fs::exists(p)) {
      std::ifstream in(p, std::ios::binary);
      before.assign(std::istreambuf_iterator<char>(in), {});
    }
    ToolLibrarySystem lib;
    EXPECT_FALSE(lib.OpenLibrary(p.string()));
    EXPECT_FALSE(lib.IsOpen());
    std::vector<std::shared_ptr<TlToolMill>> mills;
    EXPECT_FALSE(lib.GetAllTlToolMills(mills));
    EXPECT_FALSE(lib.Add(std::make_shared<TlToolDrill>()));
    if (c.make) {
      // All three library writers must refuse an existing file that is not a library, not replace
      // it.
      EXPECT_FALSE(lib.CreateNewLibrary(p.string()));
      EXPECT_FALSE(mcsdk::writeSampleLibrary(p.string(), 3));
      EXPECT_FALSE(GetTlMgr().SaveAsTooldb(p.string()));
      std::ifstream in(p, std::ios::binary);
      std::string after(std::istreambuf_iterator<char>(in), {});
      EXPECT_TRUE(after == before) << "the file was changed";
    } else {
      EXPECT_FALSE(fs::exists(p)) << "a missing library was created";
    }
  }
  // CreateNewLibrary does not create missing folders: a path under an absent folder is refused.
  EXPECT_FALSE(ToolLibrarySystem().CreateNewLibrary((dir / "no-such-folder" / "x.tooldb").string()));
}
