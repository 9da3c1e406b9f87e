/*
 * Builds sample tool data from one seeded random generator and writes it either as a tool library
 * database or as a part file. sampleManufacturers, sampleTool and sampleAssembly build the
 * objects, giveIds fills in their ids, and the two writers choose the group cycle, tool numbers,
 * extra assemblies and machine groups. Every random value, ids included, is drawn from the
 * generator the writer seeds, so the order of the calls decides which value each object gets. A
 * group number indexes two parallel 30-entry tables: the class table here and the kind names
 * below.
 */
#include "mcsdk/Samples.h"

#include <array>
#include <cmath>
#include <random>

#include "mcsdk/Install.h"
#include "mcsdk/TlObjects.h"
#include "part_state.h"
#include "sample_data.h"
#include "sqlite_db.h"
#include "tooldb_codec.h"

namespace mcsdk {

ToolGroupClass toolClassForGroup(int group) {
  // Indexed directly by group number. Entries 0 and 20 hold an empty class name and type 0, and
  // nothing is stored under group 27's or 28's own index position except as listed.
  static const std::array<ToolGroupClass, 30> kTable = {{
      {"", 0},
      {"TlToolCenterDrill", 1},  {"TlToolDrill", 2},     {"TlToolDrill", 3},
      {"TlToolThreading", 4},    {"TlToolThreading", 5}, {"TlToolReamer", 6},
      {"TlToolBoring", 7},       {"TlToolCounterBore", 8}, {"TlToolDrill", 9},
      {"TlToolEndmill", 10},     {"TlToolEndmill", 11},  {"TlToolEndmill", 12},
      {"TlToolEndmill", 13},     {"TlToolSlotMill", 14}, {"TlToolEndmill", 15},
      {"TlToolEndmill", 16},     {"TlToolEndmill", 17},  {"TlToolEndmill", 18},
      {"TlToolEndmill", 19},     {"", 0},                {"TlToolEndmill", 21},
      {"TlToolDrill", 22},       {"TlToolFeedMill", 23}, {"TlToolThreading", 24},
      {"TlToolBarrelMill", 25},  {"TlToolBarrelMill", 26}, {"TlToolBarrelMill", 28},
      {"TlToolBarrelMill", 27},  {"TlToolEndmill", 19},
  }};
  // Group 0 and anything from 30 up return a default ToolGroupClass instead of reading past the
  // table.
  if (group < 1 || group >= static_cast<int>(kTable.size())) return {};
  return kTable[static_cast<std::size_t>(group)];
}

namespace detail {

namespace {

// Display names indexed by the same group numbers as kTable; sampleTool reads kKindNames[group]
// without a range check, so callers must pass 1..29.
const char* const kKindNames[30] = {
    "",          "Centre drill",  "Countersink drill", "Drill",        "Tap RH",
    "Tap LH",    "Reamer",        "Boring bar",        "Counterbore",  "Chamfer countersink",
    "Flat end mill", "Ball nose end mill", "Chamfer mill", "Face mill", "Slot mill",
    "Form mill", "Dovetail mill", "Taper mill",        "Ball mill",    "Radius mill",
    "",          "Engraving tool", "Wood drill",       "High-feed mill", "Thread mill",
    "Barrel cutter", "Cone barrel cutter", "Lens barrel cutter", "Barrel cutter 28",
    "Radius mill 29"};

const double kDiameters[] = {1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 25};

// Draws uniformly in [low, high) and rounds to two decimals, e.g. a draw of 2.3456 becomes
// round(234.56) / 100 = 2.35.
double pick(std::mt19937_64& rng, double low, double high) {
  std::uniform_real_distribution<double> d(low, high);
  return std::round(d(rng) * 100.0) / 100.0;
}

}  // namespace

// Recurses through an assembly into its tool and holder, so one call on an assembly renumbers
// every object it owns.
void giveIds(TlObject& object, std::mt19937_64& rng) {
  object.SetID(TlID::NewID(rng));
  if (auto tool = dynamic_cast<TlToolMill*>(&object)) {
    if (auto p = tool->GetOpParams()) {
      p->SetID(TlID::NewID(rng));
      if (auto c = p->GetCoolant()) c->SetID(TlID::NewID(rng));
    }
  }
  if (auto holder = dynamic_cast<TlHolder*>(&object)) {
    // `auto` copies the components, so the new ids only take effect through SetComponents below.
    auto components = holder->GetComponents();
    for (auto& c : components) c.id = TlID::NewID(rng);
    holder->SetComponents(components);
  }
  if (auto a = dynamic_cast<TlAssembly*>(&object)) {
    if (auto t = a->GetMainTool()) giveIds(*t, rng);
    if (auto h = a->GetMainHolder()) giveIds(*h, rng);
  }
}

// Each manufacturer takes one id draw in catalogue order, so the manufacturers always use the
// generator's first draws.
std::vector<std::shared_ptr<TlManufacturer>> sampleManufacturers(std::mt19937_64& rng) {
  std::vector<std::shared_ptr<TlManufacturer>> out;
  int count = 0;
  const char* const* names = catalogManufacturerNames(&count);
  for (int i = 0; i < count; ++i) {
    auto m = std::make_shared<TlManufacturer>();
    m->SetID(TlID::NewID(rng));
    m->SetName(names[i]);
    m->SetDescription(std::string(names[i]) + " cutting tools");
    out.push_back(m);
  }
  return out;
}

std::shared_ptr<TlToolMill> sampleTool(int group, int number, std::mt19937_64& rng,
                                       const std::vector<std::shared_ptr<TlManufacturer>>& makers) {
  // Returns nullptr when the class built for the group is not a TlToolMill; callers in this file
  // must check before using the tool.
  ToolGroupClass kind = toolClassForGroup(group);
  auto tool = std::dynamic_pointer_cast<TlToolMill>(createObjectOfClass(kind.className));
  if (!tool) return nullptr;
  // Picks one of the 12 diameters uniformly; everything sized below scales from this value.
  std::uniform_int_distribution<std::size_t> di(0, std::size(kDiameters) - 1);
  const double d = kDiameters[di(rng)];
  tool->SetMCToolType(kind.mcToolType);
  // For group 10 and a 10 mm draw the name is "D10 Flat end mill" and the description "Flat end
  // mill 10 mm".
  tool->SetName(std::string("D") + std::to_string(static_cast<int>(d)) + " " + kKindNames[group]);
  tool->SetDescription(std::string(kKindNames[group]) + " " + std::to_string(static_cast<int>(d)) + " mm");
  tool->SetCatalogID("Sample");
  // Manufacturers are dealt round-robin by tool number, e.g. tool 5 with 3 makers gets makers[2].
  if (!makers.empty()) tool->SetManufacturer(makers[static_cast<std::size_t>(number) % makers.size()]);
  // Group 10, tool 5 gives "ZX-10-1005".
  tool->SetMfgToolCode("ZX-" + std::to_string(group) + "-" + std::to_string(1000 + number));
  tool->SetIsMetric(true);
  tool->SetToolNumber(number);
  tool->SetToolStation(200 + number);  // a pocket of the magazine, not the tool number
  tool->SetOverallDiameter(d);
  // Depth is 1.5 to 3 diameters rounded to 0.1, e.g. d 10 and a pick of 2.37 gives 23.7.
  tool->SetCuttingDepth(std::round(d * pick(rng, 1.5, 3.0) * 10) / 10);
  // Length is 40 plus 3 to 6 diameters, rounded to whole millimetres: d 10, pick 4.5 gives 85.
  tool->SetOverallLength(std::round(40 + d * pick(rng, 3, 6)));
  tool->SetTruePhysicalLength(tool->GetOverallLength());
  // The arbor is at least 6, so diameters below 6 still get a 6 mm arbor.
  tool->SetArborDiameter(d < 6 ? 6 : d);
  tool->SetShoulderDiameter(d * 0.95);
  tool->SetShoulderLength(tool->GetCuttingDepth() + 2);
  // Groups up to 9 and group 22 always get 2 flutes; the rest cycle 2, 3, 4 with the tool number,
  // e.g. tool 5 gets 4.
  tool->SetFluteCount(static_cast<short>(group <= 9 || group == 22 ? 2 : 2 + number % 3));
  tool->SetDiameterOffsetNum(number);
  tool->SetLengthOffsetNum(number);
  tool->SetToolMaterialCode(5, number % 2 ? "HM" : "HSS-E");
  tool->SetChuck(d <= 12 ? "ER32" : "HSK63A");

  // Only the first cast that matches sets class-specific geometry; a tool of none of these classes
  // keeps only the common values above.
  if (auto e = std::dynamic_pointer_cast<TlToolEndmill>(tool)) {
    if (group == 11 || group == 18) {
      e->SetCornerRadius(d / 2);
      e->SetRadiusType(3);
    } else if (group == 19 || group == 29) {
      // The radius is a tenth of the diameter rounded to 0.01, e.g. d 12 gives 120 / 100 = 1.2.
      e->SetCornerRadius(std::round(d * 10) / 100);
      e->SetRadiusType(2);
    } else if (group == 12 || group == 16 || group == 17 || group == 21) {
      e->SetTaperAngle(group == 12 ? 45 : 15);
      e->SetTipDiameter(d * 0.2);
      e->SetRadiusType(1);
    }
  } else if (auto th = std::dynamic_pointer_cast<TlToolThreading>(tool)) {
    th->SetThreadAngle(60);
    // Pitch is 0.15 of the diameter to 0.01, e.g. d 6 gives 0.9.
    th->SetThreadPitch(std::round(d * 0.15 * 100) / 100);
    th->SetTipAngle(group == 24 ? 45 : 180);
    th->SetThreadShape(1);
  } else if (auto r = std::dynamic_pointer_cast<TlToolReamer>(tool)) {
    r->SetChamferLength(d * 0.1);
    r->SetTipAngle(90);
  } else if (auto cb = std::dynamic_pointer_cast<TlToolCounterBore>(tool)) {
    cb->SetTipAngle(180);
    cb->SetPilotDiameter(d * 0.5);
    cb->SetPilotLength(d * 0.3);
  } else if (auto b = std::dynamic_pointer_cast<TlToolBoring>(tool)) {
    b->SetCornerRadius(0.2);
    b->SetRadiusType(1);
  } else if (auto dr = std::dynamic_pointer_cast<TlToolDrill>(tool)) {
    // Groups 1 and 9 get 90, other drill groups 140.
    dr->SetTipAngle(group == 1 ? 90 : group == 9 ? 90 : 140);
  } else if (auto f = std::dynamic_pointer_cast<TlToolFeedMill>(tool)) {
    f->SetTipDiameter(d * 0.95);
    f->SetUpperRadius(d * 0.1);
    f->SetLowerRadius(d * 0.05);
    f->SetLowerTaperAngle(75);
    f->SetUpperTaperAngle(75);
  } else if (auto bm = std::dynamic_pointer_cast<TlToolBarrelMill>(tool)) {
    bm->SetBarrelLength(tool->GetCuttingDepth());
    bm->SetProfileRadius(d * 10);
    bm->SetCornerRadius(d * 0.05);
  }

  auto params = tool->GetOpParams();
  // Speed is 60000 / d rounded to tens, e.g. d 4 gives 15000; d 1 gives 60000, which the next line
  // caps at 24000.
  const int speed = static_cast<int>(std::round(60000.0 / d / 10) * 10);
  params->SetSpindleSpeed(speed > 24000 ? 24000 : speed);
  // Feed uses the already capped speed: pick 0.05, d 10, speed 6000 gives 3000.
  params->SetFeedRate(std::round(pick(rng, 0.02, 0.08) * d * params->GetSpindleSpeed() / 10) * 10);
  params->SetPlungeRate(std::round(params->GetFeedRate() * 0.5));
  // Retract rates differ from tool to tool, and the two material factors from each other.
  params->SetRetractRate(1000 + 125 * (number % 9));
  params->SetMaterialSFMAdjust(95 + number % 11);
  params->SetMaterialFPTAdjust(80 + number % 13);
  if (auto m = std::dynamic_pointer_cast<TlMillingOpParams>(params)) {
    m->SetStepoverRoughXY(pick(rng, 30, 60));
    m->SetStepoverRoughZ(pick(rng, 20, 100));
    m->SetStepoverFinishXY(pick(rng, 5, 15));
    m->SetStepoverFinishZ(pick(rng, 5, 15));
  } else if (auto h = std::dynamic_pointer_cast<TlHolemakingOpParams>(params)) {
    // Taps (groups 4 and 5) get cycle 3, the reamer (group 6) 4, every other holemaking group 1.
    h->SetCannedCycleType(group == 4 || group == 5 ? 3 : group == 6 ? 4 : 1);
  }
  if (auto c = params->GetCoolant()) {
    // The switch numbered number % 3 is set to 0 and all others to 1, e.g. tool 4 sets switch 1 to
    // 0.
    for (int s = 0; s < TlCoolant::kSwitches; ++s) c->SetState(s, s == number % 3 ? 0 : 1);
  }
  return tool;
}

// The holder gets no ids here; callers give them, and the tool object is shared with the assembly,
// not copied.
std::shared_ptr<TlAssembly> sampleAssembly(const std::shared_ptr<TlToolMill>& tool, bool longHolder) {
  auto holder = std::make_shared<TlHolder>();
  // Diameters over 12 get a shrink chuck, matching sampleTool's HSK63A chuck for them.
  const bool big = tool->GetOverallDiameter() > 12;
  std::string holderName = std::string(big ? "HSK63A Shrink chuck" : "HSK63A ER32 collet chuck") +
                           (longHolder ? " long" : "");
  holder->SetName(holderName);
  holder->SetDescription(holderName);
  holder->SetGaugeLength(longHolder ? 160 : 100);
  holder->AddComponent(big ? "Shrink chuck" : "Collet chuck",
                       std::round(tool->GetOverallLength() * (longHolder ? 0.25 : 0.4)));
  // The profile's last value follows the gauge length, so it changes with longHolder.
  holder->SetStoredProfile(TlProfile{{{0, 0, 20, 0}, {20, 0, 20, holder->GetGaugeLength()}}});
  auto a = std::make_shared<TlAssembly>();
  a->SetName("T" + std::to_string(tool->GetToolNumber()) + " " + tool->GetName() +
             (longHolder ? " long" : ""));
  a->SetDescription(tool->GetDescription());
  a->SetMainTool(tool);
  a->SetMainHolder(holder);
  a->SetMachineGroup(0);
  return a;
}

}  // namespace detail

// The generator feeds the manufacturers first, then each tool in turn; a negative count or a file
// that cannot be opened writes nothing.
bool writeSampleLibrary(const std::string& path, int toolCount, std::uint64_t seed) {
  using namespace detail;
  Database db;
  if (toolCount < 0 || !openForRewrite(path, db)) return false;

  std::mt19937_64 rng(seed);
  auto makers = sampleManufacturers(rng);
  static const int kGroups[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                15, 16, 17, 18, 19, 21, 22, 23, 24, 25, 26, 27, 28, 29};
  return replaceContent(db, [&](Database& target) {
    ToolDbWriter writer(target);
    for (const auto& m : makers)
      if (!writer.writeManufacturer(*m)) return false;
    // Any failed write or failed tool returns false from the lambda and stops writing there.
    for (int i = 0; i < toolCount; ++i) {
      int group = kGroups[static_cast<std::size_t>(i) % std::size(kGroups)];
      auto tool = sampleTool(group, i + 1, rng, makers);
      if (!tool) return false;
      giveIds(*tool, rng);
      // Runs for i = 1, 11, 21, ..., i.e. tools 2, 12, 22.
      if (i % 10 == 1) {  // a tool without an assembly
        if (!writer.writeTool(*tool)) return false;
        continue;
      }
      auto a = sampleAssembly(tool, false);
      // giveIds on the assembly would renumber its tool, which the second assembly shares; ids are
      // given one object at a time so both assemblies keep the tool ids from above.
      giveIds(*a->GetMainHolder(), rng);
      a->SetID(TlID::NewID(rng));
      if (!writer.writeAssembly(*a)) return false;
      // Runs for i = 2, 12, 22, ..., i.e. tools 3, 13, 23, which then appear in two assemblies
      // with different holders.
      if (i % 10 == 2) {  // the same tool in a second assembly
        auto second = sampleAssembly(tool, true);
        giveIds(*second->GetMainHolder(), rng);
        second->SetID(TlID::NewID(rng));
        if (!writer.writeAssembly(*second)) return false;
      }
    }
    return true;
  });
}

// Unlike the library, one giveIds call on the assembly covers tool, holder and components, since
// no tool is shared between assemblies here.
bool writeSamplePart(const std::string& path, int toolCount, std::uint64_t seed) {
  using namespace detail;
  if (toolCount < 0) return false;
  std::mt19937_64 rng(seed);
  auto makers = sampleManufacturers(rng);
  PartState part;
  // Group 2 is defined but never receives a tool; the active group is 1.
  part.groups = {{1, "Machine Group-1", 0}, {2, "Machine Group-2", 1}, {3, "Machine Group-3", 0}};
  part.activeGroup = 1;
  static const int kGroups[] = {10, 3, 11, 19, 4, 23, 12, 6, 14, 25};
  for (int i = 0; i < toolCount; ++i) {
    auto tool = sampleTool(kGroups[static_cast<std::size_t>(i) % std::size(kGroups)], i + 1, rng, makers);
    auto a = sampleAssembly(tool, false);
    giveIds(*a, rng);
    // Even indexes go to group 1 and get an operation, odd ones to group 3 and none, e.g. 3 tools
    // fill slots 1, 2, 3 in groups 1, 3, 1 with operations on slots 1 and 3.
    const int group = i % 2 == 0 ? 1 : 3;
    a->SetMachineGroup(group);
    tool->SetMachineGroup(group);
    PartEntry e;
    e.assembly = a;
    e.slot = i + 1;
    // The slot is copied to assembly and tool so both agree with the entry.
    a->SetSlot(e.slot);
    tool->SetSlot(e.slot);
    part.entries.push_back(e);
    if (i % 2 == 0) {
      operation op;
      op.op_idn = part.nextOpId++;
      op.tool_slot = e.slot;
      op.machine_group = group;
      op.name = "Contour " + std::to_string(op.op_idn);
      part.ops.push_back(op);
    }
  }
  return writePartFile(part, path);
}

}  // namespace mcsdk
