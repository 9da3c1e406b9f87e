#include "tool_params.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <cmath>
#include <limits>
#include <vector>

#include "mcsdk/App.h"
#include "mcsdk/Geometry.h"
#include "mcsdk/ToolLibrarySystem.h"
#include "mcsdk/ToolProfileImporter.h"
#include "mcsdk/ui/message_box.h"
#include "tarvik/protocol/shared_key.h"
#include "tool_factory.h"

namespace zor {

namespace pf = tarvik::platform;
namespace proto = tarvik::protocol;

namespace {

// A cutting-data value: its four stored bytes through the factory's open key; 0 when it
// is absent or no key is open.
std::uint32_t readCuttingBits(proto::ValueName name) {
  const pf::RegKey* key = OpenToolRecordKey();
  if (!key) return 0;
  return key->readDwordRaw(name.name).value_or(0);
}

std::int32_t readCutting(proto::ValueName name) {
  return static_cast<std::int32_t>(readCuttingBits(name));
}

// Feed, plunge (0: the feed), retract and spindle speed as the record gives them.
void setRecordRates(TlOpParams& params) {
  params.SetIsMetric(true);
  const std::int32_t feed = readCutting(proto::value::FeedRate);
  params.SetFeedRate(feed);
  const std::int32_t plunge = readCutting(proto::value::FeedRateZ);
  params.SetPlungeRate(plunge == 0 ? feed : plunge);
  params.SetRetractRate(readCutting(proto::value::RetractZ));
  params.SetSpindleSpeed(readCutting(proto::value::SpindleSpeed));
}

// A rate rounded to 3 significant digits, then cut to a whole number toward zero.
double roundedRate(double rate) { return std::trunc(RoundSignificant(rate, 3)); }

void setToolMaterial(TlToolMill& tool) {
  tool.SetToolMaterialCode(kToolMaterialCode, WorkingToolRecord().record.toolMaterial);
}

// An ICU call that writes a UTF-16 text into a buffer, run with a buffer of `guess` units
// and once more with the size it asks for; nullopt when ICU fails.
template <class Call>
std::optional<std::u16string> icuText(std::size_t guess, Call call) {
  if (guess > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
  std::u16string out(guess, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t length = call(out.data(), static_cast<std::int32_t>(out.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR && length > 0) {
    out.assign(static_cast<std::size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    length = call(out.data(), length, &status);
  }
  if (U_FAILURE(status) || length < 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(length));
  return out;
}

// The text in Unicode's composed form (NFC): "o" followed by a combining diaeresis and
// "ö" become the same text.
std::optional<std::u16string> composed(const std::u16string& text) {
  UErrorCode status = U_ZERO_ERROR;
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) return std::nullopt;
  return icuText(text.size() + 16, [&](UChar* out, std::int32_t capacity, UErrorCode* code) {
    return unorm2_normalize(nfc, text.data(), static_cast<std::int32_t>(text.size()), out, capacity, code);
  });
}

// A name or a brand as the manufacturer lookup compares it: in NFC, once with its case
// folded (Unicode's full case folding, the same in every locale: "Ä" and "ä" both give
// "ä", "ß" and "SS" both "ss") and once in upper case (root locale: "ı" and "i" both give
// "I"), each made NFC again. Bytes that are no UTF-8 become U+FFFD; a text ICU cannot
// take gives nullopt.
struct LookupForms {
  std::u16string folded;
  std::u16string upper;
};

std::optional<LookupForms> lookupForms(const std::string& text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 4)) return std::nullopt;
  const auto length = static_cast<std::int32_t>(text.size());
  // UTF-8 gives at most one UTF-16 unit per byte.
  auto wide = icuText(text.size(), [&](UChar* out, std::int32_t capacity, UErrorCode* code) {
    std::int32_t written = 0;
    u_strFromUTF8WithSub(out, capacity, &written, text.data(), length, 0xFFFD, nullptr, code);
    return written;
  });
  if (!wide) return std::nullopt;
  const auto nfc = composed(*wide);
  if (!nfc) return std::nullopt;
  const auto units = static_cast<std::int32_t>(nfc->size());
  const auto folded = icuText(nfc->size() * 3, [&](UChar* out, std::int32_t capacity, UErrorCode* code) {
    return u_strFoldCase(out, capacity, nfc->data(), units, U_FOLD_CASE_DEFAULT, code);
  });
  const auto upper = icuText(nfc->size() * 3, [&](UChar* out, std::int32_t capacity, UErrorCode* code) {
    return u_strToUpper(out, capacity, nfc->data(), units, "", code);
  });
  if (!folded || !upper) return std::nullopt;
  auto foldedNfc = composed(*folded);
  auto upperNfc = composed(*upper);
  if (!foldedNfc || !upperNfc) return std::nullopt;
  return LookupForms{std::move(*foldedNfc), std::move(*upperNfc)};
}

// Characters of a UTF-8 text (continuation bytes are not counted).
std::size_t characterCount(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

}  // namespace

void ApplyHoleMakingParams(const std::shared_ptr<TlToolMill>& tool, int cannedCycle) {
  if (!tool) return;
  setToolMaterial(*tool);
  auto params = std::make_shared<TlHolemakingOpParams>();
  params->SetIsMetric(true);
  const std::int32_t speed = readCutting(proto::value::SpindleSpeed);
  const double pitch = WorkingToolRecord().record.threadPitch;
  if (pitch > 0.1) {
    // A huge pitch gives no finite feed: the host's rates stay.
    const double feed = roundedRate(speed * pitch);
    if (std::isfinite(feed)) {
      params->SetFeedRate(feed);
      params->SetPlungeRate(feed);
    }
  } else {
    const double feed = roundedRate(readCutting(proto::value::FeedRate));
    params->SetFeedRate(feed);
    const std::int32_t plunge = readCutting(proto::value::FeedRateZ);
    params->SetPlungeRate(plunge == 0 ? feed : plunge);
  }
  params->SetRetractRate(readCutting(proto::value::RetractZ));
  params->SetSpindleSpeed(speed);
  params->SetCannedCycleType(cannedCycle);
  ApplyCoolant(params);
  tool->SetOpParams(params);
}

void ApplyOpParams(const std::shared_ptr<TlToolMill>& tool) {
  if (!tool) return;
  setToolMaterial(*tool);
  if (ApplyMillingParams(tool)) return;
  auto params = tool->GetOpParams();
  if (!params) return;  // a tool without parameters is left as it is
  setRecordRates(*params);
  ApplyCoolant(params);
  tool->SetOpParams(params);
}

bool ApplyMillingParams(const std::shared_ptr<TlToolMill>& tool) {
  const std::uint32_t ae = readCuttingBits(proto::value::TechnoAe);
  const std::uint32_t ap = readCuttingBits(proto::value::TechnoAp);
  auto params = tool ? std::dynamic_pointer_cast<TlMillingOpParams>(tool->GetOpParams()) : nullptr;
  if (!params) return false;
  const double diameter = tool->GetOverallDiameter();
  setRecordRates(*params);
  if (const auto xy = StepoverPercent(ae, diameter)) params->SetStepoverRoughXY(*xy);
  if (const auto z = StepoverPercent(ap, diameter)) params->SetStepoverRoughZ(*z);
  tool->SetOpParams(params);
  return true;
}

std::optional<double> StepoverPercent(std::uint32_t micrometres, double diameter) {
  // Micrometres over millimetres x 1000, in percent.
  if (micrometres == 0 || !(diameter > 0)) return std::nullopt;
  const double percent = micrometres / diameter * 0.1;
  if (!std::isfinite(percent)) return std::nullopt;
  return percent;
}

int CoolantStateFromBit(std::int32_t code, int bit) {
  if (bit < 0 || bit > 31) return 1;
  return ((static_cast<std::uint32_t>(code) >> bit) & 1u) ? 0 : 1;
}

void ApplyCoolant(const std::shared_ptr<TlOpParams>& params) {
  if (!params) return;
  auto coolant = params->GetCoolant();
  if (!coolant) coolant = std::make_shared<TlCoolant>();
  const std::int32_t code = WorkingToolRecord().record.coolantCode;
  coolant->SetFloodState(CoolantStateFromBit(code, 0));
  coolant->SetMistState(CoolantStateFromBit(code, 1));
  coolant->SetToolState(CoolantStateFromBit(code, 2));
  coolant->SetCustom1State(CoolantStateFromBit(code, 3));
  coolant->SetCustom2State(CoolantStateFromBit(code, 4));
  coolant->SetCustom3State(CoolantStateFromBit(code, 5));
  coolant->SetCustom4State(CoolantStateFromBit(code, 6));
  coolant->SetCustom5State(CoolantStateFromBit(code, 7));
  coolant->SetCustom6State(CoolantStateFromBit(code, 8));
  coolant->SetCustom7State(CoolantStateFromBit(code, 9));
  params->SetCoolant(coolant);
}

std::shared_ptr<TlManufacturer> FindManufacturer(const std::string& brand) {
  if (brand.empty()) return {};
  const std::string path = GetApp().GetFolder(CMastercamInterface::kSharedDataFolder) + kCatalogueLibrary;
  ToolLibrarySystem catalogue;
  std::vector<std::shared_ptr<TlManufacturer>> makers;
  if (!catalogue.OpenLibrary(path, false, true) || !catalogue.GetAllTlManufacturers(makers)) return {};
  const auto wanted = lookupForms(brand);
  if (!wanted) return {};
  for (const auto& maker : makers) {
    if (!maker) continue;
    // Either comparison finds the maker: folding alone misses "IŞIKLAR" in "Işıklar"
    // (a dotless ı folds to itself), upper case alone misses "GROẞE" (a capital sharp s)
    // in "Große".
    const auto name = lookupForms(maker->GetName());
    if (name && (name->folded.find(wanted->folded) != std::u16string::npos ||
                 name->upper.find(wanted->upper) != std::u16string::npos))
      return maker;
  }
  return {};
}

void ImportProfileDrawing(const std::shared_ptr<TlTool>& tool) {
  const std::string& path = WorkingToolRecord().record.zorDxfFile;
  if (!tool || characterCount(path) <= 5) return;
  TlProfileResult result = ToolProfileImporter::ImportFromFile(path, 1.0, true);
  if (result.status != 0) {
    MessageBox(GetFocus(), result.errorText, kProblemProfileCaption, MB_OK);
    return;
  }
  tool->SetDisplayType(kProfileDisplayType);
  tool->SetIsCustom(true);
  tool->SetStoredProfile(result.profile);
}

int DeleteLevelEntities(int level) {
  set_level_visible(level, true);
  DB_LIST_ENT_PTR position = db_start();
  ent entity;
  int count = 0;
  while (get_ent(&position, &entity, 1, kLevelScanMask)) {
    if (entity.eptr == 0 || entity.level != level) continue;
    bool deleted = false;
    delete_ent(entity.eptr, true, false, true, &deleted, false);
    ++count;
  }
  return count;
}

}  // namespace zor
