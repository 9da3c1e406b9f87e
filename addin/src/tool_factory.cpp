/*
 * Turns the tool-data record in the shared key into a host tool object. CreateToolFromRecord reads
 * the record into a file-wide working copy while holding the key open, picks a creator from the
 * record's tool group, and closes the key on return through KeyCloser. Every creator goes through
 * newTool, which sets the tool type, then the family's common setters, including hole-making or
 * operation parameters and the profile drawing. The creator then adds its family's geometry from
 * the same working copy. The working copy and open key are shared state, so creators run only
 * inside a factory call, after ReadToolRecord.
 */
#include "tool_factory.h"

#include <cmath>
#include <limits>
#include <optional>
#include <type_traits>

#include "addin_log.h"
#include "mcsdk/ui/message_box.h"
#include "tarvik/protocol/tool_groups.h"
#include "tool_params.h"

namespace zor {

namespace pf = tarvik::platform;
namespace proto = tarvik::protocol;

namespace {

// The working copy and the key slot: one factory call at a time, never nested.
ToolRecordCopy g_workingCopy;
// Holds the key from ReadToolRecord until CloseToolRecordKey, so a creator such as the thread mill
// can read further values from it.
std::optional<pf::RegKey> g_openKey;

// Converts degrees to radians for tan() in the chamfer and face mill geometry.
constexpr double kDegToRad = 0.01745329251994329;
// The ball mill's taper length uses this shorter factor.
constexpr double kBallMillDegToRad = 0.0174532;

// Every helper reads this one record and some write defaults back into it; those writes last until
// the next ReadToolRecord resets the copy.
proto::ToolRecord& rec() { return g_workingCopy.record; }

// Closes the key on every way out of a factory call.
struct KeyCloser {
  // Runs on every return from CreateToolFromRecord, including the unknown-type message path.
  ~KeyCloser() { CloseToolRecordKey(); }
};

// x * 10^k, in steps a double can hold (multiplying for k > 0, dividing for k < 0, so
// that a whole number over a power of ten is the nearest double).
double timesPowerOfTen(double x, int k) {
  // Steps of 1e300 keep each factor finite, since 10^k overflows beyond about 308. Example: k =
  // 650 multiplies by 1e300 twice and leaves 10^50. With k = -5, 123456 is divided by 1e5, giving
  // the double nearest 1.23456.
  constexpr int kStep = 300;
  while (k > kStep) {
    x *= 1e300;
    k -= kStep;
  }
  while (k < -kStep) {
    x /= 1e300;
    k += kStep;
  }
  return k >= 0 ? x * std::pow(10.0, k) : x / std::pow(10.0, -k);
}

// The common setters of both families, in their order.
template <class Tool>
void applyCommonProperties(const std::shared_ptr<Tool>& tool, int cannedCycle) {
  // The choice between drill and mill is made at compile time from the class hierarchy.
  constexpr bool kDrill = std::is_base_of_v<TlToolDrill, Tool>;
  auto& r = rec();
  // A missing or zero edge count becomes 1 for drills and 2 for mills. The working copy itself is
  // changed, so later readers see the default too.
  if (r.countOfEdges < 1) r.countOfEdges = kDrill ? 1 : 2;
  tool->SetName(r.description);
  tool->SetDescription(r.descriptionShort);
  tool->SetCatalogID(g_workingCopy.catalogId);
  // The manufacturer is set only when the brand is found; otherwise the tool keeps what it has.
  if (auto maker = FindManufacturer(r.zorBrand)) tool->SetManufacturer(maker);
  tool->SetMfgToolCode(r.articleNo);
  tool->SetSpindleDir(0);
  tool->SetIsMetric(true);
  tool->SetCuttingDepth(r.cutLength);
  tool->SetOverallDiameter(r.diameter1);
  tool->SetOverallLength(r.ovLength);
  tool->SetTruePhysicalLength(r.ovLength);
  // On mills a shank under 0.1 counts as absent and is replaced by the cutting diameter, again in
  // the working copy.
  if (!kDrill && r.diamShank < 0.1) r.diamShank = r.diameter1;
  tool->SetArborDiameter(r.diamShank);
  tool->SetShoulderDiameter(r.diamShoulder);
  tool->SetShoulderLength(r.projLength);
  tool->SetFluteCount(static_cast<short>(r.countOfEdges));
  if constexpr (kDrill) tool->SetTipAngle(r.angle1);
  tool->SetToolNumber(g_workingCopy.toolNumber);
  tool->SetDiameterOffsetNum(g_workingCopy.diameterOffsetNum);
  tool->SetLengthOffsetNum(g_workingCopy.lengthOffsetNum);
  // A canned cycle of 1 or more selects hole-making parameters; 0 or below uses the operation
  // parameters. Taps pass 3 and reamers 4, while newTool's default 0 leads to the operation
  // parameters.
  if (cannedCycle >= 1) ApplyHoleMakingParams(tool, cannedCycle);
  else ApplyOpParams(tool);
  ImportProfileDrawing(tool);
}

// Steps 1 to 3 of every creator: the object, its tool type, the setters of its family.
template <class Tool>
std::shared_ptr<Tool> newTool(int toolType, int cannedCycle = 0) {
  // The tool type is set first; the family setters follow, chosen by whether Tool derives from
  // TlToolDrill.
  auto tool = std::make_shared<Tool>();
  tool->SetMCToolType(toolType);
  if constexpr (std::is_base_of_v<TlToolDrill, Tool>) ApplyDrillProperties(tool, cannedCycle);
  else ApplyMillProperties(tool, cannedCycle);
  return tool;
}

// A computed length or angle goes to the tool only when it is a finite number (huge
// record values can overflow); otherwise the tool keeps the value it has.
bool finite(double value) { return std::isfinite(value); }

// A corner radius with its radius type on an end mill.
void setCorner(TlToolEndmill& tool, double radius, int radiusType) {
  tool.SetCornerRadius(radius);
  tool.SetRadiusType(radiusType);
}

// Barrel mills of every kind share one shape: barrel length from the cut length, profile radius
// from radius1, corner radius from radius2.
std::shared_ptr<TlTool> createBarrel(int toolType) {
  auto tool = newTool<TlToolBarrelMill>(toolType);
  const auto& r = rec();
  tool->SetBarrelLength(r.cutLength);
  tool->SetProfileRadius(r.radius1);
  tool->SetCornerRadius(r.radius2);
  return tool;
}

// Taps and thread mills share the taper length, thread angle and pitch.
void setThread(TlToolThreading& tool, double tipAngle) {
  const auto& r = rec();
  // Taper length is 5% of the cutting diameter, e.g. diameter1 10 gives 0.5; the thread angle is
  // always 60.
  tool.SetTaperLength(r.diameter1 * 0.05);
  tool.SetTipAngle(tipAngle);
  tool.SetThreadAngle(60);
  tool.SetThreadPitch(r.threadPitch);
}

}  // namespace

ToolRecordCopy& WorkingToolRecord() { return g_workingCopy; }

// Null outside a factory call, or when ReadToolRecord could not open the key; callers must test
// it.
const pf::RegKey* OpenToolRecordKey() { return g_openKey ? &*g_openKey : nullptr; }

void CloseToolRecordKey() { g_openKey.reset(); }

// The working copy is reset before the open check. A key that cannot be opened therefore leaves an
// all-default record, which the creator still reads.
void ReadToolRecord() {
  pf::RegStatus status = pf::RegStatus::Ok;
  g_openKey = proto::openSharedKeyForWrite(&status);
  g_workingCopy = ToolRecordCopy{};
  auto& r = rec();
  if (!g_openKey) {
    logLine(std::string("cannot open the shared key for the tool-data record: ") +
            pf::toString(status));
    return;
  }
  proto::readToolRecord(*g_openKey, r);
  // A double that is no finite number counts as absent.
  for (double* v : {&r.cutLength, &r.ovLength, &r.projLength, &r.diameter1, &r.diameter2,
                    &r.diamShank, &r.diamShoulder, &r.radius1, &r.radius2, &r.width,
                    &r.threadPitch, &r.angle1, &r.neckLength, &r.recess, &r.cutSpeedVc}) {
    // Non-finite values become 0, so later presence tests such as projLength == 0 or radius1 >
    // 0.01 treat them as absent.
    if (!std::isfinite(*v)) *v = 0;
  }
  // Cut and projection lengths keep 4 significant digits; e.g. 12.3456 becomes 12.35.
  r.cutLength = RoundSignificant(r.cutLength, 4);
  r.projLength = RoundSignificant(r.projLength, 4);
  // A missing projection length falls back to the already rounded cut length.
  if (r.projLength == 0) r.projLength = r.cutLength;
}

double RoundSignificant(double value, int digits) {
  if (value == 0 || !std::isfinite(value)) return value;
  if (digits < 1) digits = 1;
  const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(value))));
  const int shift = digits - 1 - exponent;  // value * 10^shift has `digits` whole digits
  const double rounded = timesPowerOfTen(std::floor(timesPowerOfTen(value, shift) + 0.5), -shift);
  return std::isfinite(rounded) ? rounded : value;
}

// A null tool is ignored; the same holds for mills.
void ApplyDrillProperties(const std::shared_ptr<TlToolDrill>& tool, int cannedCycle) {
  if (tool) applyCommonProperties(tool, cannedCycle);
}

void ApplyMillProperties(const std::shared_ptr<TlToolMill>& tool, int cannedCycle) {
  if (tool) applyCommonProperties(tool, cannedCycle);
}

std::shared_ptr<TlTool> CreateToolFromRecord() {
  // Declared before ReadToolRecord so the key opened there is closed on every return.
  KeyCloser closer;
  ReadToolRecord();
  // The tool group and radius1 together choose the creator and, for taps, the hand. An unknown
  // combination shows the message and returns an empty pointer.
  const auto info = proto::toolGroupInfo(rec().toolGroup, rec().radius1);
  if (!info) {
    AfxMessageBox(kUnknownToolTypeMessage, MB_OK);
    return {};
  }
  using C = proto::ToolCreator;
  switch (info->creator) {
    case C::CenterDrill: return CreateCenterDrill();
    case C::CountersinkDrill: return CreateCountersinkDrill();
    case C::Drill: return CreateDrill();
    case C::Tap: return CreateTap(info->leftHand);
    case C::Reamer: return CreateReamer();
    case C::BoringBar: return CreateBoringBar();
    case C::CounterBore: return CreateCounterBore();
    case C::ChamferCountersink: return CreateChamferCountersink();
    case C::FlatEndmill: return CreateFlatEndmill();
    case C::BallNoseEndmill: return CreateBallNoseEndmill();
    case C::ChamferMill: return CreateChamferMill();
    case C::FaceMill: return CreateFaceMill();
    case C::SlotMill: return CreateSlotMill();
    case C::FormMill: return CreateFormMill();
    case C::DovetailMill: return CreateDovetailMill();
    case C::TaperMill: return CreateTaperMill();
    case C::BallMill: return CreateBallMill();
    case C::RadiusMill: return CreateRadiusMill();
    case C::EngravingTool: return CreateEngravingTool();
    case C::WoodDrill: return CreateWoodDrill();
    case C::HighFeedMill: return CreateHighFeedMill();
    case C::ThreadMill: return CreateThreadMill();
    case C::BarrelMill: return CreateBarrelMill();
    case C::ConeBarrelMill: return CreateConeBarrelMill();
    case C::LensBarrelMill: return CreateLensBarrelMill();
    case C::BarrelMillGroup28: return CreateBarrelMillGroup28();
  }
  // Reached only for a creator value the switch does not list.
  return {};
}

// --- drills ---

std::shared_ptr<TlTool> CreateCenterDrill() { return newTool<TlToolCenterDrill>(1); }
std::shared_ptr<TlTool> CreateCountersinkDrill() { return newTool<TlToolDrill>(2); }
std::shared_ptr<TlTool> CreateDrill() { return newTool<TlToolDrill>(3); }
std::shared_ptr<TlTool> CreateChamferCountersink() { return newTool<TlToolDrill>(9); }
std::shared_ptr<TlTool> CreateWoodDrill() { return newTool<TlToolDrill>(22); }

// Tip and taper angles are forced to 0. A corner radius over 0.01 is set with radius type 1;
// smaller ones leave the tool's own.
std::shared_ptr<TlTool> CreateBoringBar() {
  auto tool = newTool<TlToolBoring>(7);
  tool->SetTipAngle(0);
  tool->SetTaperAngle(0);
  if (rec().radius1 > 0.01) {
    tool->SetCornerRadius(rec().radius1);
    tool->SetRadiusType(1);
  }
  return tool;
}

// The pilot takes its diameter from diameter2 and its length from width.
std::shared_ptr<TlTool> CreateCounterBore() {
  auto tool = newTool<TlToolCounterBore>(8);
  const auto& r = rec();
  if (r.radius1 > 0.01) tool->SetCornerRadius(r.radius1);
  tool->SetPilotDiameter(r.diameter2);
  tool->SetPilotLength(r.width);
  return tool;
}

// --- taps, reamers, thread mills ---

std::shared_ptr<TlTool> CreateTap(bool leftHand) {
  // Tool type 5 for a left-hand tap, else 4. Canned cycle 3 routes it through the hole-making
  // parameters, and the tip angle is 180.
  auto tool = newTool<TlToolThreading>(leftHand ? 5 : 4, 3);
  setThread(*tool, 180);
  return tool;
}

std::shared_ptr<TlTool> CreateReamer() {
  // Chamfer length is 10% of the diameter, e.g. diameter1 8 gives 0.8; canned cycle 4 selects
  // hole-making parameters.
  auto tool = newTool<TlToolReamer>(6, 4);
  tool->SetChamferLength(rec().diameter1 * 0.1);
  tool->SetTipAngle(rec().angle1);
  return tool;
}

std::shared_ptr<TlTool> CreateThreadMill() {
  auto tool = newTool<TlToolThreading>(24);
  setThread(*tool, 45);
  std::string norm;
  // The norm is read from the still-open key. A missing key or failed read leaves it empty, which
  // gives thread shape 0; M and MF give 1, TR gives 2.
  if (const pf::RegKey* key = OpenToolRecordKey()) {
    if (key->readNarrowText(proto::value::NormIdStr.name, proto::kNormIdStrLimit, norm) !=
        pf::RegStatus::Ok)
      norm.clear();
  }
  tool->SetThreadShape(norm == "M" || norm == "MF" ? 1 : norm == "TR" ? 2 : 0);
  return tool;
}

// --- end mills ---

std::shared_ptr<TlTool> CreateFlatEndmill() { return newTool<TlToolEndmill>(10); }

std::shared_ptr<TlTool> CreateBallNoseEndmill() {
  auto tool = newTool<TlToolEndmill>(11);
  setCorner(*tool, rec().diameter1 * 0.5, 3);
  return tool;
}

// The taper is 90 minus angle1. Diameters equal within 0.001 make the tip 0.001 smaller. Otherwise
// the overall diameter is capped at the tip diameter plus the taper's growth over the cut length
// on both sides. Example: diameter2 4, angle1 45, cut 2 give taper 45 and limit 4 + 1·2·2 = 8, so
// diameter1 10 becomes 8.
std::shared_ptr<TlTool> CreateChamferMill() {
  auto tool = newTool<TlToolEndmill>(12);
  const auto& r = rec();
  const double cut = r.cutLength;
  const double taper = 90 - r.angle1;
  double tip = r.diameter2;
  double overall = r.diameter1;
  if (std::fabs(r.diameter1 - r.diameter2) < 0.001) {
    tip = r.diameter2 - 0.001;
  } else {
    const double limit = r.diameter2 + std::tan(taper * kDegToRad) * cut * 2;
    if (r.diameter1 > limit) overall = limit;
  }
  tool->SetTipDiameter(tip);
  if (finite(overall)) tool->SetOverallDiameter(overall);
  tool->SetTaperAngle(taper);
  tool->SetShoulderLength(cut);
  // The overall length is raised to the cut length when it is shorter.
  if (cut > r.ovLength) tool->SetOverallLength(cut);
  return tool;
}

std::shared_ptr<TlTool> CreateFaceMill() {
  auto tool = newTool<TlToolEndmill>(13);
  const auto& r = rec();
  // A corner radius over 0.01 uses radius type 2; otherwise only radius type 1 is set.
  if (r.radius1 > 0.01) setCorner(*tool, r.radius1, 2);
  else tool->SetRadiusType(1);
  // The defaults are the overall diameter minus both corner radii, tip diameter1 and taper 0.
  // angle1 over 91 narrows the overall diameter: e.g. angle1 135, diameter1 50, cutLength 5 give
  // taper 45 and overall 50 - 1·5·2 = 40. angle1 between 2 and 89 instead widens the tip by
  // tan(angle1)·cut·2.
  double overall = r.diameter1 - 2 * r.radius1, tip = r.diameter1, taper = 0;
  if (r.angle1 > 91) {
    const double a = 180 - r.angle1;
    overall = r.diameter1 - std::tan(a * kDegToRad) * r.cutLength * 2;
    taper = a;
  } else if (r.angle1 > 2 && r.angle1 < 89) {
    overall = r.diameter1;
    tip = r.diameter1 + std::tan(r.angle1 * kDegToRad) * r.cutLength * 2;
    taper = r.angle1;
  }
  if (finite(overall)) tool->SetOverallDiameter(overall);
  if (finite(tip)) tool->SetTipDiameter(tip);
  tool->SetTaperAngle(taper);
  return tool;
}

std::shared_ptr<TlTool> CreateSlotMill() {
  auto tool = newTool<TlToolSlotMill>(14);
  const auto& r = rec();
  // The arbor takes the shoulder diameter when one is given, else the shank; the cutting depth is
  // the width.
  tool->SetArborDiameter(r.diamShoulder > 0 ? r.diamShoulder : r.diamShank);
  tool->SetCuttingDepth(r.width);
  // A corner radius is set only when it is over 0.01 and smaller than the width; otherwise corner
  // type 0.
  if (r.radius1 > 0.01 && r.width > r.radius1) setCorner(*tool, r.radius1, 2);
  else tool->SetCornerType(0);
  return tool;
}

std::shared_ptr<TlTool> CreateFormMill() {
  auto tool = newTool<TlToolEndmill>(15);
  // Here the corner radius threshold is 0.05, and diameter2 becomes the arbor diameter.
  if (rec().radius1 > 0.05) setCorner(*tool, rec().radius1, 2);
  tool->SetArborDiameter(rec().diameter2);
  return tool;
}

std::shared_ptr<TlTool> CreateDovetailMill() {
  auto tool = newTool<TlToolEndmill>(16);
  tool->SetTipDiameter(rec().diameter2);
  // The taper angle is 90 minus angle1, as on the chamfer mill.
  tool->SetTaperAngle(90 - rec().angle1);
  tool->SetShoulderLength(rec().cutLength);
  return tool;
}

std::shared_ptr<TlTool> CreateTaperMill() {
  auto tool = newTool<TlToolEndmill>(17);
  tool->SetTipDiameter(rec().diameter2);
  tool->SetTaperAngle(rec().angle1);
  return tool;
}

std::shared_ptr<TlTool> CreateBallMill() {
  auto tool = newTool<TlToolEndmill>(18);
  auto& r = rec();
  // A shoulder under 0.1 defaults to 85% of diameter1, written back into the working copy.
  if (r.diamShoulder < 0.1) r.diamShoulder = r.diameter1 * 0.85;
  tool->SetShoulderDiameter(r.diamShoulder);
  // t is the radial step from shoulder to shank. Example: diamShank 10, diamShoulder 6 and angle1
  // 45 give t 2 and a taper length of about 2.
  const double t = (r.diamShank - r.diamShoulder) * 0.5;
  if (r.angle1 > 5 && r.angle1 < 80 && t > 0.1) {
    tool->SetShankType(1);
    const double taperLength = t / std::tan(r.angle1 * kBallMillDegToRad);
    if (finite(taperLength)) tool->SetTaperLength(taperLength);
  }
  return tool;
}

std::shared_ptr<TlTool> CreateRadiusMill() {
  auto tool = newTool<TlToolEndmill>(19);
  const auto& r = rec();
  // Radius type 3 when the two radii take up the whole diameter (diameter1 - 2·radius1 under
  // 0.01), else 2; e.g. diameter1 6 with radius1 3 gives 3.
  if (r.radius1 > 0.05) setCorner(*tool, r.radius1, r.diameter1 - 2 * r.radius1 < 0.01 ? 3 : 2);
  return tool;
}

std::shared_ptr<TlTool> CreateEngravingTool() {
  auto tool = newTool<TlToolEndmill>(21);
  tool->SetTipDiameter(rec().diameter2);
  // The record's angle1 is halved for the taper, e.g. 90 gives 45.
  tool->SetTaperAngle(rec().angle1 * 0.5);
  return tool;
}

// --- feed and barrel mills ---

std::shared_ptr<TlTool> CreateHighFeedMill() {
  auto tool = newTool<TlToolFeedMill>(23);
  auto& r = rec();
  // A zero tip diameter defaults to 95% of diameter1 in the working copy; both taper angles are 90
  // minus angle1.
  if (r.diameter2 == 0) r.diameter2 = r.diameter1 * 0.95;
  tool->SetUpperRadius(r.radius1);
  tool->SetLowerRadius(r.radius2);
  tool->SetTipDiameter(r.diameter2);
  tool->SetReliefTaperAngle(0);
  tool->SetLowerTaperAngle(90 - r.angle1);
  tool->SetUpperTaperAngle(90 - r.angle1);
  return tool;
}

std::shared_ptr<TlTool> CreateBarrelMill() { return createBarrel(25); }
std::shared_ptr<TlTool> CreateConeBarrelMill() { return createBarrel(26); }
// Groups 27 and 28 take each other's tool type.
std::shared_ptr<TlTool> CreateLensBarrelMill() { return createBarrel(28); }
std::shared_ptr<TlTool> CreateBarrelMillGroup28() { return createBarrel(27); }

}  // namespace zor
