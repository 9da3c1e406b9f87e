/*
 * Helpers for tests that check how a tool is built from a tool-data record. A test writes the
 * record into the shared key with `writeRecord` (optionally dropping some values), or calls
 * `build`, which writes it and then runs `zor::CreateToolFromRecord`. That function takes no
 * argument, so it builds from whatever the key holds at that moment. `describe` turns a tool into
 * text so that two tools can be compared as strings. `storeAndReadBack` checks that a built tool
 * survives a round trip through a library file.
 */
#pragma once
// Shared by the tool factory and tool parameter tests: a tool-data record as TarvikApp
// writes it, built tools described field by field, and a round trip through a real
// library file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "mcsdk/mcsdk.h"
#include "mcsdk/ui/host_ui.h"
#include "tarvik/protocol/records.h"
#include "tarvik/test/support.h"
#include "tool_factory.h"

namespace tool_test {

namespace proto = tarvik::protocol;

// Every test in its own root; message boxes counted from the host's record.
class ToolTest : public ::testing::Test {
 protected:
  std::size_t boxes() const { return mcsdk::ui::messageBoxes().size(); }
  // Built before each test body runs, so every test gets its own root for the shared key and for
  // files.
  tarvik::test::TempRoot root_;
};

// A solid carbide end mill as the online service describes it.
inline proto::ToolRecord baseRecord(int group) {
  proto::ToolRecord r;
  r.articleNo = "123-45";
  r.description = "VHM Schaftfräser D10";
  r.toolMaterial = "HM";
  r.zorBrand = "";
  r.toolGroup = group;
  r.mcMachGroup = 1;
  r.coolantCode = 0;
  r.feedRate = 1234;
  r.feedRateZ = 0;
  // Takes the protocol's default retract value rather than a number of its own.
  r.retractZ = proto::kDefaultRetractZ;
  r.spindleSpeed = 955;
  r.countOfEdges = 4;
  r.cutLength = 22;
  r.ovLength = 72;
  r.projLength = 30;
  r.diameter1 = 10;
  r.diamShank = 10;
  return r;
}

// Writes the record as TarvikApp does, then removes the values named in `absent`.
inline void writeRecord(const proto::ToolRecord& r, const std::vector<std::string_view>& absent = {}) {
  auto key = proto::openSharedKeyForWrite();
  // ASSERT in a void helper returns only from this helper; `build` still goes on to call the
  // factory, so a caller can test `HasFatalFailure()` if that matters.
  ASSERT_TRUE(key.has_value());
  ASSERT_EQ(proto::writeToolRecord(*key, r, proto::Side::Application), proto::RegStatus::Ok);
  // The values are removed after the full write, so the factory finds them missing rather than
  // holding defaults.
  for (auto name : absent) key->remove(name);
}

inline std::shared_ptr<TlTool> build(const proto::ToolRecord& r,
                                     const std::vector<std::string_view>& absent = {}) {
  writeRecord(r, absent);
  // Must follow `writeRecord`: the factory reads the shared key, not `r`.
  return zor::CreateToolFromRecord();
}

// Every stored field of a tool, its operation parameters and coolant, one per line.
inline std::string describe(const TlTool& tool) {
  std::ostringstream o;
  // Seventeen significant digits print every double exactly enough to tell apart, so two tools
  // whose values differ only in the last bit give different texts.
  o.precision(17);
  o << "class " << tool.GetClassName() << "\nid " << tool.GetID().ToString() << "\nname "
    << tool.GetName() << "\ndescription " << tool.GetDescription() << "\ncatalog "
    << tool.GetCatalogID() << "\nmaker "
    << (tool.GetManufacturer() ? tool.GetManufacturer()->GetName() : "-") << "\nmetric "
    << tool.GetIsMetric() << "\nprofile " << tool.GetStoredProfile().segments.size()
    << "\nnumber " << tool.GetToolNumber() << "\ncustom " << tool.GetIsCustom() << "\ndisplay "
    << tool.GetDisplayType() << "\ngroup " << tool.GetMachineGroup() << "\nmfgcode "
    << tool.GetMfgToolCode() << "\n";
  for (const auto& s : tool.GetStoredProfile().segments)
    o << "segment " << s.x1 << ' ' << s.y1 << ' ' << s.x2 << ' ' << s.y2 << "\n";
  const auto* m = dynamic_cast<const TlToolMill*>(&tool);
  // A tool that is not a mill stops after the common fields and its profile segments.
  if (!m) return o.str();
  o << "type " << m->GetMCToolType() << "\nOAL " << m->GetOverallLength() << "\ntrue "
    << m->GetTruePhysicalLength() << "\nD " << m->GetOverallDiameter() << "\ncut "
    << m->GetCuttingDepth() << "\nflutes " << m->GetFluteCount() << "\narbor "
    << m->GetArborDiameter() << "\nshoulderD " << m->GetShoulderDiameter() << "\nshoulderL "
    << m->GetShoulderLength() << "\ntaperL " << m->GetTaperLength() << "\nshank "
    << m->GetShankType() << "\nspindle " << m->GetSpindleDir() << "\noffsets "
    << m->GetDiameterOffsetNum() << ' ' << m->GetLengthOffsetNum() << "\nmaterial "
    << m->GetToolMaterialCode() << ' ' << m->GetToolMaterialName() << "\n";
  if (auto p = m->GetOpParams()) {
    o << "params " << static_cast<int>(p->GetKind()) << " metric " << p->GetIsMetric()
      << " feed " << p->GetFeedRate() << " plunge " << p->GetPlungeRate() << " retract "
      << p->GetRetractRate() << " speed " << p->GetSpindleSpeed() << "\n";
    if (auto c = p->GetCoolant()) {
      o << "coolant";
      // Prints every coolant switch from 0 up to `kSwitches`, in order, so the line's length is
      // fixed for every tool.
      for (int i = 0; i < TlCoolant::kSwitches; ++i) o << ' ' << c->GetState(i);
      o << "\n";
    }
    // The milling and holemaking checks are separate, so the line printed depends on which
    // parameter kind the tool actually carries.
    if (auto mp = std::dynamic_pointer_cast<TlMillingOpParams>(p))
      o << "stepover " << mp->GetStepoverRoughXY() << ' ' << mp->GetStepoverRoughZ() << "\n";
    if (auto hp = std::dynamic_pointer_cast<TlHolemakingOpParams>(p))
      o << "cycle " << hp->GetCannedCycleType() << "\n";
  }
  // The subtype lines are independent `if`s, not a chain, so a class derived from several of these
  // types prints each matching line.
  if (const auto* d = dynamic_cast<const TlToolDrill*>(&tool))
    o << "drill tip " << d->GetTipAngle() << " corner " << d->GetCornerRadius() << "\n";
  if (const auto* b = dynamic_cast<const TlToolBoring*>(&tool))
    o << "boring taper " << b->GetTaperAngle() << " radius " << b->GetRadiusType() << "\n";
  if (const auto* c = dynamic_cast<const TlToolCounterBore*>(&tool))
    o << "pilot " << c->GetPilotDiameter() << ' ' << c->GetPilotLength() << "\n";
  if (const auto* e = dynamic_cast<const TlToolEndmill*>(&tool))
    o << "endmill corner " << e->GetCornerRadius() << " type " << e->GetRadiusType() << " tip "
      << e->GetTipDiameter() << " taper " << e->GetTaperAngle() << " chamfer "
      << e->GetChamferLength() << " cornertype " << e->GetCornerType() << "\n";
  if (const auto* r = dynamic_cast<const TlToolReamer*>(&tool))
    o << "reamer tip " << r->GetTipAngle() << " chamfer " << r->GetChamferLength() << "\n";
  if (const auto* t = dynamic_cast<const TlToolThreading*>(&tool))
    o << "thread tip " << t->GetTipAngle() << " angle " << t->GetThreadAngle() << " pitch "
      << t->GetThreadPitch() << " shape " << t->GetThreadShape() << "\n";
  if (const auto* f = dynamic_cast<const TlToolFeedMill*>(&tool))
    o << "feedmill " << f->GetUpperRadius() << ' ' << f->GetLowerRadius() << ' '
      << f->GetTipDiameter() << ' ' << f->GetReliefTaperAngle() << ' '
      << f->GetLowerTaperAngle() << ' ' << f->GetUpperTaperAngle() << "\n";
  if (const auto* b = dynamic_cast<const TlToolBarrelMill*>(&tool))
    o << "barrel " << b->GetBarrelLength() << ' ' << b->GetProfileRadius() << ' '
      << b->GetCornerRadius() << "\n";
  return o.str();
}

// Stores the tool into a new library file through the host and reads it back by its id.
inline std::shared_ptr<TlToolMill> storeAndReadBack(const std::shared_ptr<TlTool>& tool,
                                                    const std::filesystem::path& file) {
  ToolLibrarySystem library;
  std::filesystem::remove(file);  // a library is made only where nothing is
  EXPECT_TRUE(library.CreateNewLibrary(file.string()));
  EXPECT_TRUE(library.OpenLibrary(file.string()));
  EXPECT_TRUE(library.Add(tool));
  // The writing library is closed before a second system opens the file, so the read goes through
  // a fresh open of what was stored.
  library.CloseLibrary();
  ToolLibrarySystem reader;
  EXPECT_TRUE(reader.OpenLibrary(file.string(), false, true));
  std::vector<std::shared_ptr<TlToolMill>> tools;
  // Only mills are read back, so a tool that is not a `TlToolMill` is never found.
  EXPECT_TRUE(reader.GetAllTlToolMills(tools));
  for (const auto& t : tools)
    if (t->GetID() == tool->GetID()) return t;
  // An empty pointer when no mill with the tool's id was read. The EXPECTs above do not stop the
  // function, so this also happens after a failed create, open or add.
  return {};
}

}  // namespace tool_test
