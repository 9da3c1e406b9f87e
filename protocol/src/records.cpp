/*
 * Maps the protocol's records (selection, tool data, part state, window handles) onto named values
 * of a registry key. Multi-value writes go through WriteSequence, which collects the values in one
 * RegBatch and hands them to RegKey::write in a single commit. Single values are written straight
 * to the key. Reads fetch value by value, and each reader leaves a field unchanged when its value
 * cannot be read, so callers preload defaults. Side only decides the flag passed with each text.
 */
#include "tarvik/protocol/records.h"

namespace tarvik::protocol {
namespace {

// The values of one record, written to the key together: another process sees
// all of them or none, and a failed write changes nothing. commit() writes them.
class WriteSequence {
 public:
  // Holds a reference to the key, so the key must outlive the sequence up to commit().
  WriteSequence(RegKey& key, Side side) : key_(key), side_(side) {}

  WriteSequence& text(ValueName v, std::string_view t) { return text(std::string(v.name), t); }
  WriteSequence& text(const std::string& name, std::string_view t) {
    // The flag is true only for Side::Application; every text in one sequence carries the same
    // flag.
    batch_.setText(name, t, side_ == Side::Application);
    return *this;
  }
  WriteSequence& int32(ValueName v, std::int32_t n) { return int32(v.name, n); }
  WriteSequence& int32(std::string_view name, std::int32_t n) {
    // Negative numbers keep their bit pattern, so -1 is stored as 0xFFFFFFFF and the int32
    // readInto casts it back to -1.
    batch_.setDword(name, static_cast<std::uint32_t>(n));
    return *this;
  }
  WriteSequence& real(ValueName v, double d) {
    batch_.setDouble(v.name, d);
    return *this;
  }
  WriteSequence& handle(ValueName v, platform::Hwnd h) {
    batch_.setQword(v.name, h);
    return *this;
  }
  // The record is a hand-over (see RegBatch::handOver).
  WriteSequence& handOver() {
    batch_.handOver();
    return *this;
  }
  // Nothing reaches the key before this call, and a sequence that is never committed writes
  // nothing.
  RegStatus commit() { return key_.write(batch_); }

 private:
  RegKey& key_;
  Side side_;
  platform::RegBatch batch_;
};

// A value that cannot be read leaves `out` as it was, so the caller's default or earlier content
// survives.
void readInto(const RegKey& key, ValueName v, std::string& out) {
  if (auto t = key.readText(v.name)) out = std::move(*t);
}

// The optional stays empty, or keeps what it held before, when the text cannot be read.
void readInto(const RegKey& key, ValueName v, std::optional<std::string>& out) {
  if (auto t = key.readText(v.name)) out = std::move(*t);
}

void readInto(const RegKey& key, std::string_view name, std::int32_t& out) {
  // The raw DWORD is reinterpreted as signed, which matches how int32() stored it.
  if (auto n = key.readDwordRaw(name)) out = static_cast<std::int32_t>(*n);
}

void readInto(const RegKey& key, ValueName v, std::int32_t& out) { readInto(key, v.name, out); }

void readInto(const RegKey& key, ValueName v, double& out) {
  if (auto d = key.readDoubleRaw(v.name)) out = *d;
}

// The add-in's narrow read: absent keeps the default; a text over its limit keeps the
// whole characters that fit (the terminator counted), so a long German name loses its
// end, never the whole text, and no character is cut in half.
void readNarrowInto(const RegKey& key, ValueName v, std::size_t limit, std::string& out) {
  std::string text;
  // MoreData counts as a result, so the truncated text replaces `out`. Any other status leaves
  // `out` unchanged.
  switch (key.readNarrowText(v.name, limit, text)) {
    case RegStatus::Ok:
    case RegStatus::MoreData:
      out = std::move(text);
      break;
    default:
      break;
  }
}

}  // namespace

// Writes a single value directly, without a batch, and returns the key's status unchanged.
RegStatus writeText(RegKey& key, ValueName value, std::string_view text, Side side) {
  return key.setText(value.name, text, side == Side::Application);
}

std::optional<std::string> readText(const RegKey& key, ValueName value) {
  return key.readText(value.name);
}

RegStatus writeInt32(RegKey& key, ValueName value, std::int32_t number) {
  return key.setDword(value.name, static_cast<std::uint32_t>(number));
}

std::optional<std::int32_t> readInt32(const RegKey& key, ValueName value) {
  const auto n = key.readDwordRaw(value.name);
  if (!n) return std::nullopt;
  return static_cast<std::int32_t>(*n);
}

// Both handles go into one batch, so a reader sees both or neither. They are always marked as
// written by the add-in side.
RegStatus writeWindowHandles(RegKey& key, const WindowHandles& handles) {
  return WriteSequence(key, Side::AddIn)
      .handle(value::McClient, handles.mcClient)
      .handle(value::McHost, handles.mcHost)
      .commit();
}

void readWindowHandles(const RegKey& key, WindowHandles& handles) {
  // Each handle is read on its own, so a missing one keeps the caller's value, such as the 0 a
  // test checks for.
  if (auto h = key.readQwordRaw(value::McClient.name)) handles.mcClient = *h;
  if (auto h = key.readQwordRaw(value::McHost.name)) handles.mcHost = *h;
}

RegStatus writeSelection(RegKey& key, const SelectionRecord& r, Side side) {
  WriteSequence w(key, side);
  // Read by the add-in right after it is written, and written anew for every command.
  w.handOver();
  w.text(value::TGuid, r.tGuid)
      .text(value::AsmGuid, r.asmGuid)
      .text(value::ArticleNo, r.articleNo)
      .text(value::Description, r.description)
      .text(value::LibraryFile, r.libraryFile)
      .int32(value::GridType, r.gridType)
      .text(value::CommandSession, r.commandSession);
  // The five cutting values are written only when the record carries cutting data.
  if (r.cutting) {
    w.int32(value::FeedRate, r.cutting->feedRate)
        .int32(value::SpindleSpeed, r.cutting->spindleSpeed)
        .int32(value::TechnoAe, r.cutting->technoAe)
        .int32(value::TechnoAp, r.cutting->technoAp)
        .int32(value::FeedRateZ, r.cutting->feedRateZ);
  }
  return w.commit();
}

void readSelection(const RegKey& key, SelectionRecord& r, bool withCuttingData) {
  readInto(key, value::TGuid, r.tGuid);
  readInto(key, value::AsmGuid, r.asmGuid);
  readInto(key, value::ArticleNo, r.articleNo);
  readInto(key, value::Description, r.description);
  readInto(key, value::LibraryFile, r.libraryFile);
  readInto(key, value::GridType, r.gridType);
  readInto(key, value::CommandSession, r.commandSession);
  // Cutting values are read only on request, so a caller that does not ask leaves r.cutting
  // exactly as it was.
  if (!withCuttingData) return;
  // Reuses the existing CuttingData when there is one, otherwise creates a default one. Fields
  // whose values are missing keep their previous or default contents.
  CuttingData& c = r.cutting ? *r.cutting : r.cutting.emplace();
  readInto(key, value::FeedRate, c.feedRate);
  readInto(key, value::SpindleSpeed, c.spindleSpeed);
  readInto(key, value::TechnoAe, c.technoAe);
  readInto(key, value::TechnoAp, c.technoAp);
  readInto(key, value::FeedRateZ, c.feedRateZ);
}

RegStatus writeToolRecord(RegKey& key, const ToolRecord& r, Side side) {
  // All 32 tool values go out in one batch, so another process never sees half a tool record.
  return WriteSequence(key, side)
      .text(value::ArticleNo, r.articleNo)
      .text(value::Description, r.description)
      .text(value::ToolMaterial, r.toolMaterial)
      .text(value::ZOR_Brand, r.zorBrand)
      .text(value::ZOR_DxfFile, r.zorDxfFile)
      .text(value::NormIdStr, r.normIdStr)
      .int32(value::ToolGroup, r.toolGroup)
      .int32(value::McMachGroup, r.mcMachGroup)
      .int32(value::ZOR_MatId, r.zorMatId)
      .int32(value::CoolantCode, r.coolantCode)
      .int32(value::FeedRate, r.feedRate)
      .int32(value::FeedRateZ, r.feedRateZ)
      .int32(value::RetractZ, r.retractZ)
      .int32(value::SpindleSpeed, r.spindleSpeed)
      .int32(value::CountOfEdges, r.countOfEdges)
      .int32(value::TechnoAe, r.technoAe)
      .int32(value::TechnoAp, r.technoAp)
      .real(value::CutLength, r.cutLength)
      .real(value::OV_Length, r.ovLength)
      .real(value::ProjLength, r.projLength)
      .real(value::Diameter1, r.diameter1)
      .real(value::Diameter2, r.diameter2)
      .real(value::DiamShank, r.diamShank)
      .real(value::DiamShoulder, r.diamShoulder)
      .real(value::Radius1, r.radius1)
      .real(value::Radius2, r.radius2)
      .real(value::Width, r.width)
      .real(value::ThreadPitch, r.threadPitch)
      .real(value::Angle1, r.angle1)
      .real(value::NeckLength, r.neckLength)
      .real(value::Recess, r.recess)
      .real(value::CutSpeedVc, r.cutSpeedVc)
      .commit();
}

void readToolRecord(const RegKey& key, ToolRecord& r) {
  // Texts are read narrowly with a limit per field, so an over-long value is cut to the characters
  // that fit rather than dropped.
  readNarrowInto(key, value::ArticleNo, kArticleNoLimit, r.articleNo);
  readNarrowInto(key, value::ToolMaterial, kToolMaterialLimit, r.toolMaterial);
  readNarrowInto(key, value::ZOR_Brand, kBrandLimit, r.zorBrand);
  readNarrowInto(key, value::ZOR_DxfFile, kDxfFileLimit, r.zorDxfFile);
  readInto(key, value::ToolGroup, r.toolGroup);
  readInto(key, value::CoolantCode, r.coolantCode);
  readInto(key, value::CountOfEdges, r.countOfEdges);
  // The same Description value is read twice with two limits, once into description and once into
  // the shorter descriptionShort.
  readNarrowInto(key, value::Description, kNameLimit, r.description);
  readNarrowInto(key, value::Description, kDescriptionLimit, r.descriptionShort);
  readInto(key, value::CutLength, r.cutLength);
  readInto(key, value::OV_Length, r.ovLength);
  readInto(key, value::ProjLength, r.projLength);
  readInto(key, value::Diameter1, r.diameter1);
  readInto(key, value::DiamShoulder, r.diamShoulder);
  readInto(key, value::DiamShank, r.diamShank);
  readInto(key, value::Diameter2, r.diameter2);
  readInto(key, value::Radius1, r.radius1);
  readInto(key, value::Radius2, r.radius2);
  readInto(key, value::Width, r.width);
  readInto(key, value::ThreadPitch, r.threadPitch);
  readInto(key, value::Angle1, r.angle1);
  readInto(key, value::McMachGroup, r.mcMachGroup);
  // Values the tool factory reads later through the open key, and those it never reads.
  readNarrowInto(key, value::NormIdStr, kNormIdStrLimit, r.normIdStr);
  // Numeric values are read whole; only the texts above have limits.
  readInto(key, value::SpindleSpeed, r.spindleSpeed);
  readInto(key, value::FeedRate, r.feedRate);
  readInto(key, value::FeedRateZ, r.feedRateZ);
  readInto(key, value::RetractZ, r.retractZ);
  readInto(key, value::TechnoAe, r.technoAe);
  readInto(key, value::TechnoAp, r.technoAp);
  readInto(key, value::ZOR_MatId, r.zorMatId);
  readInto(key, value::NeckLength, r.neckLength);
  readInto(key, value::Recess, r.recess);
  readInto(key, value::CutSpeedVc, r.cutSpeedVc);
}

PartToolsFailure partToolsFailureFromCode(std::optional<std::int32_t> code) {
  // A missing code and a code of 0 both mean no failure.
  if (!code || *code == 0) return PartToolsFailure::None;
  // Codes from 1 up to Other's number map straight onto the enum. Negative codes and codes above
  // Other become Other.
  if (*code >= 1 && *code <= static_cast<std::int32_t>(PartToolsFailure::Other)) return static_cast<PartToolsFailure>(*code);
  return PartToolsFailure::Other;
}

RegStatus writePartRecord(RegKey& key, const PartRecord& r, Side side) {
  WriteSequence w(key, side);
  // Only the fields the record holds are added, so absent fields add no value to the batch.
  if (r.camFileName) w.text(value::CamFileName, *r.camFileName);
  if (r.partSession) w.text(value::PartSession, *r.partSession);
  if (r.partToolsFailure) w.int32(value::PartToolsFailure, *r.partToolsFailure);
  if (r.groups) {
    // Groups are numbered from 1 (Group1/GroupName1, ...) and GrpCount follows in the same batch.
    // An empty list writes GrpCount 0 and no entries.
    int n = 0;
    for (const MachineGroupEntry& g : *r.groups) {
      ++n;
      w.int32(groupValueName(n), g.id).text(groupNameValueName(n), g.name);
    }
    w.int32(value::GrpCount, n);
  }
  if (r.usedTools) w.text(value::UsedTools, *r.usedTools);
  if (r.usedGuids) w.text(value::UsedGuids, *r.usedGuids);
  if (r.usedGrps) w.text(value::UsedGrps, *r.usedGrps);
  return w.commit();
}

void readPartRecord(const RegKey& key, PartRecord& r) {
  readInto(key, value::CamFileName, r.camFileName);
  readInto(key, value::PartSession, r.partSession);
  // A missing failure code leaves r.partToolsFailure as the caller set it.
  if (const auto failure = readInt32(key, value::PartToolsFailure)) r.partToolsFailure = *failure;
  if (const auto count = readInt32(key, value::GrpCount)) {
    std::vector<MachineGroupEntry> groups;
    // Counting in 64 bits keeps ++n from overflowing when the count is INT32_MAX. A zero or
    // negative count reads no entries.
    for (std::int64_t n = 1; n <= *count; ++n) {
      const auto id = key.readDwordRaw(groupValueName(static_cast<int>(n)));
      auto name = key.readText(groupNameValueName(static_cast<int>(n)));
      // Stops at the first entry whose id or name is missing, so the list can be shorter than
      // GrpCount.
      if (!id || !name) break;
      groups.push_back({static_cast<std::int32_t>(*id), std::move(*name)});
    }
    // When GrpCount exists, groups is set even if no entry could be read.
    r.groups = std::move(groups);
  }
  readInto(key, value::UsedTools, r.usedTools);
  readInto(key, value::UsedGuids, r.usedGuids);
  readInto(key, value::UsedGrps, r.usedGrps);
}

// Builds the lookup from the record's two optional lists; a list that is absent becomes empty
// inside the lookup.
UsedListLookup usedListLookup(const PartRecord& record) {
  return UsedListLookup(record.usedGuids, record.usedGrps);
}

}  // namespace tarvik::protocol
