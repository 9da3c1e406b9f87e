// Records of the shared key: value conventions, round trips, defaults and key opening.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "tarvik/platform/codepage.h"
#include "tarvik/protocol/messages.h"
#include "tarvik/protocol/records.h"
#include "tarvik/test/support.h"

namespace tarvik::protocol {
namespace {

// Both ids are in the crossing form, so they pass the host-id checks wherever the records are
// read.
const std::string kTool = "{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}";
const std::string kAsm = "{11111111-2222-3333-4444-555555555555}";

// Members are initialised in declaration order, so root_ is constructed before key_ calls
// openSharedKeyForWrite. Swapping the two declarations would open the key before the TempRoot
// exists.
class protocol_records : public ::testing::Test {
 protected:
  RegKey& key() { return *key_; }
  // An absent value and a value with no data both give an empty vector, so callers cannot tell the
  // two apart.
  std::vector<std::uint8_t> bytesOf(std::string_view name) {
    auto v = key_->get(name);
    return v ? v->data : std::vector<std::uint8_t>{};
  }
  // An ASSERT inside a void helper ends only the helper, not the calling test.
  void setRaw(std::string_view name, RegType type, std::vector<std::uint8_t> data) {
    ASSERT_EQ(key_->set(name, type, data), RegStatus::Ok);
  }

  tarvik::test::TempRoot root_;
  std::optional<RegKey> key_ = openSharedKeyForWrite();
};

// Builds exact byte lengths for the limit cases: repeat("x", 128) is 128 bytes, and repeat of a
// two-byte character 64 times is also 128 bytes.
std::string repeat(std::string_view piece, std::size_t times) {
  std::string s;
  for (std::size_t i = 0; i < times; ++i) s += piece;
  return s;
}

// Both sides store Sz as UTF-16. The application adds a two-byte terminator and the add-in does
// not: "de-DE" is 5 units, so 12 bytes from the application and 10 from the add-in, and "" gives 2
// and 0. readText returns the same UTF-8 either way.
TEST_F(protocol_records, TextConventionsOfTheTwoSides) {
  const struct {
    Side side;
    std::size_t extraBytes;
  } sides[] = {{Side::Application, 2}, {Side::AddIn, 0}};
  const std::string texts[] = {"", "de-DE", "Fr\xC3\xA4ser \xE2\x8C\x80 12"};
  for (const auto& s : sides) {
    for (const std::string& text : texts) {
      SCOPED_TRACE(text + (s.side == Side::AddIn ? " add-in" : " application"));
      ASSERT_EQ(writeText(key(), value::Language, text, s.side), RegStatus::Ok);
      const auto v = key().get(value::Language.name);
      ASSERT_TRUE(v);
      EXPECT_EQ(v->type, RegType::Sz);
      // Sizes are counted in UTF-16 units, so each multi-byte UTF-8 character in the third text
      // counts once here.
      const std::size_t units = platform::utf8ToUtf16(text).size();
      EXPECT_EQ(v->data.size(), 2 * units + s.extraBytes);
      EXPECT_EQ(readText(key(), value::Language), text);
    }
  }
}

// readText decodes the raw bytes as UTF-16LE whatever type is stored and ends at the first zero
// unit, so the "c" after it is dropped.
TEST_F(protocol_records, TextReadStopsAtTheFirstNullAndIgnoresTheType) {
  // "ab" NUL "c" as UTF-16LE, stored as REG_BINARY.
  setRaw("LibraryFile", RegType::Binary, {'a', 0, 'b', 0, 0, 0, 'c', 0});
  EXPECT_EQ(readText(key(), value::LibraryFile), "ab");
}

// readInt32 takes the first four bytes little-endian whatever the type, and fewer than four bytes
// give nullopt. The UTF-16 text "12" is 31 00 32 00, so it reads as 0x00320031. A QWORD keeps only
// its low four bytes.
TEST_F(protocol_records, NumbersAreReadRawWhateverTheirStoredType) {
  const struct {
    const char* name;
    RegType type;
    std::vector<std::uint8_t> data;
    std::optional<std::int32_t> expected;
  } cases[] = {
      {"dword", RegType::Dword, {0x05, 0, 0, 0}, 5},
      {"negative dword", RegType::Dword, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
      {"as binary", RegType::Binary, {0x2A, 0, 0, 0}, 42},
      {"as qword: low 4 bytes", RegType::Qword, {0x07, 0, 0, 0, 0x01, 0, 0, 0}, 7},
      {"as text", RegType::Sz, {'1', 0, '2', 0}, 0x00320031},
      {"too short", RegType::Binary, {0x01, 0x02}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    setRaw("GridType", c.type, c.data);
    EXPECT_EQ(readInt32(key(), value::GridType), c.expected);
  }
  // A double stored under a DWORD type is still its 8 raw bytes.
  const double d = 12.3456;
  std::vector<std::uint8_t> raw(8);
  std::memcpy(raw.data(), &d, 8);
  // CutLength is stored with the DWORD type but holds eight bytes; readToolRecord still takes all
  // eight as the double.
  setRaw("CutLength", RegType::Dword, raw);
  ToolRecord r;
  readToolRecord(key(), r);
  EXPECT_EQ(r.cutLength, d);
}

// After writing a default tool record, the window handles and a part record, each listed value
// must carry the type its ValueName declares. Binary and QWORD values must be 8 bytes and DWORD
// values 4; Sz values are not size-checked.
TEST_F(protocol_records, TypesAsWritten) {
  ToolRecord tool;
  ASSERT_EQ(writeToolRecord(key(), tool), RegStatus::Ok);
  ASSERT_EQ(writeWindowHandles(key(), {1, 2}), RegStatus::Ok);
  // A single group entry makes the group values numbered 1 exist for the type checks at the end.
  PartRecord part{"x", std::vector<MachineGroupEntry>{{5, "G"}}, ";", ";", ";"};
  ASSERT_EQ(writePartRecord(key(), part), RegStatus::Ok);
  const ValueName values[] = {value::ArticleNo,  value::ToolGroup,   value::CutLength,
                              value::CutSpeedVc, value::McClient,    value::McHost,
                              value::GrpCount,   value::UsedGrps,    value::CamFileName,
                              value::RetractZ,   value::Diameter2,   value::NormIdStr};
  for (const ValueName& v : values) {
    const auto stored = key().get(v.name);
    ASSERT_TRUE(stored) << v.name;
    EXPECT_EQ(stored->type, v.type) << v.name;
    if (v.type == RegType::Binary || v.type == RegType::Qword) {
      EXPECT_EQ(stored->data.size(), 8u) << v.name;
    } else if (v.type == RegType::Dword) {
      EXPECT_EQ(stored->data.size(), 4u) << v.name;
    }
  }
  // Group values are numbered from 1, and their types are checked against the separate GroupType
  // and GroupNameType constants.
  EXPECT_EQ(key().get(groupValueName(1))->type, value::GroupType);
  EXPECT_EQ(key().get(groupNameValueName(1))->type, value::GroupNameType);
}

// Cutting data is read only when the caller asks for it, so the flag follows whether the written
// record had any. A plain record read without it keeps cutting at nullopt and compares equal.
TEST_F(protocol_records, SelectionRoundTrips) {
  const SelectionRecord plain{kTool, "", "ART-1", "Schaftfr\xC3\xA4ser D10", "/lib/a.tooldb",
                              GRID_LIBRARY_TOOL, std::nullopt};
  SelectionRecord withCutting = plain;
  withCutting.asmGuid = kAsm;
  withCutting.gridType = GRID_PART_ASSEMBLY;
  withCutting.cutting = CuttingData{1200, 8000, 2500, 10000, 300};
  for (const SelectionRecord& written : {plain, withCutting}) {
    SCOPED_TRACE(written.gridType);
    ASSERT_EQ(writeSelection(key(), written), RegStatus::Ok);
    SelectionRecord read;
    readSelection(key(), read, written.cutting.has_value());
    EXPECT_EQ(read, written);
  }
}

// The plunge rate 777 left by an earlier tool record must not survive. The new cutting data's 0 is
// what readSelection returns.
TEST_F(protocol_records, SelectionWithCuttingDataReplacesAStalePlungeRate) {
  ToolRecord earlier;
  earlier.feedRateZ = 777;
  ASSERT_EQ(writeToolRecord(key(), earlier), RegStatus::Ok);

  SelectionRecord selection{kTool, kAsm, "A", "D", "/lib", GRID_PART_ASSEMBLY,
                            CuttingData{1000, 5000, 1000, 2000, 0}};
  ASSERT_EQ(writeSelection(key(), selection), RegStatus::Ok);
  SelectionRecord read;
  readSelection(key(), read, true);
  ASSERT_TRUE(read.cutting);
  EXPECT_EQ(read.cutting->feedRateZ, 0);
}

// Without cutting data, writeSelection leaves FeedRate untouched, so the 4321 written before is
// still there.
TEST_F(protocol_records, SelectionWithoutCuttingDataLeavesTheCuttingValues) {
  ASSERT_EQ(writeInt32(key(), value::FeedRate, 4321), RegStatus::Ok);
  SelectionRecord selection{kTool, "", "A", "D", "/lib", GRID_LIBRARY_TOOL, std::nullopt};
  ASSERT_EQ(writeSelection(key(), selection), RegStatus::Ok);
  EXPECT_EQ(readInt32(key(), value::FeedRate), 4321);
}

// The fields are set to non-default values so that a field skipped by the writer or reader breaks
// the round trip. They include a negative technoAp, fractional doubles and a description with a
// two-byte character.
ToolRecord sampleTool() {
  ToolRecord r;
  r.articleNo = "123.456-10";
  r.description = "VHM Schaftfr\xC3\xA4ser D10";
  r.toolMaterial = "HM";
  r.zorBrand = "Krevant";
  r.zorDxfFile = "/home/u/Documents/p.dxf";
  r.normIdStr = "M";
  r.toolGroup = 10;
  r.mcMachGroup = 3;
  r.zorMatId = 17;
  r.coolantCode = 0x3FF;
  r.feedRate = 1200;
  r.feedRateZ = 300;
  r.retractZ = kDefaultRetractZ;
  r.spindleSpeed = 9000;
  r.countOfEdges = 4;
  r.technoAe = 2500;
  r.technoAp = -1;
  r.cutLength = 12.3456;
  r.ovLength = 75;
  r.projLength = 40.04;
  r.diameter1 = 10;
  r.diameter2 = 9.5;
  r.diamShank = 10;
  r.diamShoulder = 9.6;
  r.radius1 = 0.5;
  r.radius2 = 0.25;
  r.width = 3;
  r.threadPitch = 1.5;
  r.angle1 = 45;
  r.neckLength = 30;
  r.recess = 0;
  r.cutSpeedVc = 282.743;
  return r;
}

TEST_F(protocol_records, ToolRecordRoundTrips) {
  ToolRecord written = sampleTool();
  ASSERT_EQ(writeToolRecord(key(), written), RegStatus::Ok);
  ToolRecord read;
  readToolRecord(key(), read);
  // descriptionShort is not set by sampleTool; the reader fills it from the same Description
  // value.
  written.descriptionShort = written.description;  // fits 80 bytes as well
  EXPECT_EQ(read, written);
}

// With nothing in the key, the reader gives a default ToolRecord, whose countOfEdges and
// mcMachGroup are 1 rather than 0.
TEST_F(protocol_records, ToolRecordReadsDefaultsForAbsentValues) {
  ToolRecord read;
  readToolRecord(key(), read);  // the key is empty
  EXPECT_EQ(read, ToolRecord{});
  EXPECT_EQ(read.countOfEdges, 1);
  EXPECT_EQ(read.mcMachGroup, 1);

  // A fresh read after a record that had values: only what is in the key counts.
  ASSERT_EQ(writeText(key(), value::ArticleNo, "ART", Side::Application), RegStatus::Ok);
  // A new record is read while only ArticleNo is in the key, so the other texts come back empty
  // and the numbers zero.
  ToolRecord again;
  readToolRecord(key(), again);
  EXPECT_EQ(again.articleNo, "ART");
  EXPECT_EQ(again.toolMaterial, "");
  EXPECT_EQ(again.diameter2, 0);
}

// Limits count bytes of the system code page, and a cut never splits a character. ArticleNo keeps
// 127 bytes, so 64 two-byte characters become 63. ToolMaterial keeps 47, so a trailing two- or
// three-byte character is dropped whole. One Description value fills description with up to 255
// bytes and descriptionShort with up to 79: 140 two-byte characters give 127 and 39 of them.
TEST_F(protocol_records, ToolRecordTextsOverTheirLimitAreCutAtAWholeCharacter) {
  const std::string umlaut = "\xC3\xA4";  // 2 bytes in the system code page
  const std::string oUmlaut = "\xC3\x96";
  const std::string euro = "\xE2\x82\xAC";  // 3 bytes
  const struct {
    const char* name;
    ValueName value;
    std::string text;
    std::string ToolRecord::*field;
    std::string expected;
  } cases[] = {
      {"article 127 bytes fits", value::ArticleNo, repeat("x", 127), &ToolRecord::articleNo,
       repeat("x", 127)},
      {"article 128 bytes", value::ArticleNo, repeat("x", 128), &ToolRecord::articleNo, repeat("x", 127)},
      {"article of 64 umlauts", value::ArticleNo, repeat(umlaut, 64), &ToolRecord::articleNo,
       repeat(umlaut, 63)},
      {"material 47 bytes fits", value::ToolMaterial, repeat("m", 47), &ToolRecord::toolMaterial,
       repeat("m", 47)},
      {"material whose last character would be cut", value::ToolMaterial,
       repeat("m", 46) + umlaut, &ToolRecord::toolMaterial, repeat("m", 46)},
      {"material whose last 3-byte character would be cut", value::ToolMaterial,
       repeat("m", 45) + euro, &ToolRecord::toolMaterial, repeat("m", 45)},
      {"name of 100 bytes", value::Description, repeat("d", 100), &ToolRecord::description,
       repeat("d", 100)},
      {"description of 100 bytes", value::Description, repeat("d", 100),
       &ToolRecord::descriptionShort, repeat("d", 79)},
      {"description of 79 bytes", value::Description, repeat("d", 79),
       &ToolRecord::descriptionShort, repeat("d", 79)},
      {"description of 40 umlauts", value::Description, repeat(umlaut, 40),
       &ToolRecord::descriptionShort, repeat(umlaut, 39)},
      {"name of 128 umlauts", value::Description, repeat(umlaut, 128), &ToolRecord::description,
       repeat(umlaut, 127)},
      {"name of 140 umlauts", value::Description, repeat(oUmlaut, 140), &ToolRecord::description,
       repeat(oUmlaut, 127)},
      {"description of 140 umlauts", value::Description, repeat(oUmlaut, 140),
       &ToolRecord::descriptionShort, repeat(oUmlaut, 39)},
      {"name of 300 bytes", value::Description, repeat("d", 300), &ToolRecord::description, repeat("d", 255)},
      {"brand 127 bytes of 2-byte characters", value::ZOR_Brand, repeat(umlaut, 63) + "b",
       &ToolRecord::zorBrand, repeat(umlaut, 63) + "b"},
      {"dxf path 256 bytes", value::ZOR_DxfFile, repeat("p", 256), &ToolRecord::zorDxfFile, repeat("p", 255)},
      {"norm 255 bytes", value::NormIdStr, repeat("n", 255), &ToolRecord::normIdStr,
       repeat("n", 255)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(writeText(key(), c.value, c.text, Side::Application), RegStatus::Ok);
    ToolRecord read;
    // "stale" is preset so the check also shows that the reader replaces text already in the
    // field.
    read.*c.field = "stale";
    readToolRecord(key(), read);
    EXPECT_EQ(read.*c.field, c.expected);
  }
}

// The path is over 259 bytes and contains two-byte characters. It must read back whole from either
// writing side, together with the groups and the three used lists. The empty group list writes
// GrpCount 0, and it is the last record written.
TEST_F(protocol_records, PartRecordRoundTrips) {
  const std::string longPath = "/home/user/" + repeat("Teile \xC3\xA4 ", 40) + "part.mcam";
  ASSERT_GT(longPath.size(), 259u);
  const PartRecord cases[] = {
      {longPath, std::vector<MachineGroupEntry>{{1, "Machine 1"}, {7, "Fr\xC3\xA4se"}},
       ";3;", ";" + kAsm, ";" + kTool + "=2"},
      {"/p/empty.mcam", std::vector<MachineGroupEntry>{}, ";", ";", ";"},  // no groups: GrpCount 0
  };
  for (const Side side : {Side::AddIn, Side::Application}) {
    for (const PartRecord& written : cases) {
      SCOPED_TRACE(*written.camFileName);
      ASSERT_EQ(writePartRecord(key(), written, side), RegStatus::Ok);
      PartRecord read;
      readPartRecord(key(), read);
      EXPECT_EQ(read, written);
    }
  }
  EXPECT_EQ(readInt32(key(), value::GrpCount), 0);
  // A publication whose part-tools file could not be written.
  const PartRecord failed{"/p/failed.mcam", std::vector<MachineGroupEntry>{}, ";", ";", ";", "5a1e", 2};
  ASSERT_EQ(writePartRecord(key(), failed), RegStatus::Ok);
  PartRecord read;
  readPartRecord(key(), read);
  EXPECT_EQ(read, failed);
}

// Absent and 0 both mean no failure, and 1 to 3 map to the three named failures. Any other stored
// code, negatives included, becomes Other.
TEST(protocol_part_tools_failure, StoredCodesAsTheReaderTakesThem) {
  const struct {
    std::optional<std::int32_t> code;
    PartToolsFailure failure;
  } cases[] = {{std::nullopt, PartToolsFailure::None}, {0, PartToolsFailure::None},
               {1, PartToolsFailure::Locked},          {2, PartToolsFailure::NotWritable},
               {3, PartToolsFailure::DiskFull},        {4, PartToolsFailure::Other},
               {5, PartToolsFailure::Other},           {-1, PartToolsFailure::Other}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code.value_or(-99));
    EXPECT_EQ(partToolsFailureFromCode(c.code), c.failure);
  }
}

// Writing a shorter group list does not remove the higher-numbered group values. Only GrpCount
// decides how many are read, so after three groups and then one, group 3 still holds 3 but the
// read gives just the new entry.
TEST_F(protocol_records, PartRecordReadsOnlyTheCountedGroups) {
  ASSERT_EQ(writePartRecord(key(), {"/a", std::vector<MachineGroupEntry>{{1, "a"}, {2, "b"}, {3, "c"}},
                                    ";", ";", ";"}),
            RegStatus::Ok);
  ASSERT_EQ(writePartRecord(key(), {"/b", std::vector<MachineGroupEntry>{{9, "z"}}, ";", ";", ";"}),
            RegStatus::Ok);
  // Group values of the earlier session stay in the key; the reader ignores them.
  EXPECT_EQ(key().readDwordRaw(groupValueName(3)), 3u);
  PartRecord read;
  readPartRecord(key(), read);
  EXPECT_EQ(read.groups, (std::vector<MachineGroupEntry>{{9, "z"}}));
}

// The stored count is bounded by the groups actually present. Negative counts read none, and
// counts above the two stored, up to INT32_MAX, read two.
TEST_F(protocol_records, PartRecordGroupCountIsRangeChecked) {
  ASSERT_EQ(writePartRecord(key(), {std::nullopt, std::vector<MachineGroupEntry>{{4, "a"}, {5, "b"}},
                                    std::nullopt, std::nullopt, std::nullopt}),
            RegStatus::Ok);
  const struct {
    std::int32_t count;
    std::size_t groups;
  } cases[] = {{2, 2}, {1, 1}, {0, 0}, {5, 2}, {std::numeric_limits<std::int32_t>::max(), 2},
               {-1, 0}, {std::numeric_limits<std::int32_t>::min(), 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    ASSERT_EQ(writeInt32(key(), value::GrpCount, c.count), RegStatus::Ok);
    PartRecord read;
    readPartRecord(key(), read);
    ASSERT_TRUE(read.groups);
    EXPECT_EQ(read.groups->size(), c.groups);
  }
  // A missing name ends the list as well.
  ASSERT_EQ(writeInt32(key(), value::GrpCount, 2), RegStatus::Ok);
  // With the second name removed, reading stops after the first group even though GrpCount says 2.
  ASSERT_EQ(key().remove(groupNameValueName(2)), RegStatus::Ok);
  PartRecord read;
  readPartRecord(key(), read);
  EXPECT_EQ(read.groups->size(), 1u);
}

// When only the cam file is written, groups and used lists stay nullopt. The lookup then gives no
// use mark for an id and falls back to machine group 1.
TEST_F(protocol_records, NoSessionPublishedLeavesThePartRecordEmpty) {
  ASSERT_EQ(writePartRecord(key(), {"/only/the/file.mcam", std::nullopt, std::nullopt,
                                    std::nullopt, std::nullopt}),
            RegStatus::Ok);
  PartRecord read;
  readPartRecord(key(), read);
  EXPECT_EQ(read.camFileName, "/only/the/file.mcam");
  EXPECT_EQ(read.groups, std::nullopt);
  EXPECT_EQ(read.usedGuids, std::nullopt);
  const UsedListLookup lookup = usedListLookup(read);
  EXPECT_EQ(lookup.useMark(kAsm), std::nullopt);
  EXPECT_EQ(lookup.machineGroup(kAsm), 1);
}

// buildUsedToolLists turns the uses into the three list strings that writePartRecord stores. After
// reading them back, the lookup follows each entry's flag for Used or Unused and its last number
// for the machine group.
TEST_F(protocol_records, UsedListsCrossTheKey) {
  const UsedToolLists lists = buildUsedToolLists(
      std::vector<AssemblyUse>{{kAsm, 3, true, 1}, {kTool, 7, false, 2}});
  ASSERT_EQ(writePartRecord(key(), {"/p", std::vector<MachineGroupEntry>{{1, "M"}}, lists.usedTools,
                                    lists.usedGuids, lists.usedGrps}),
            RegStatus::Ok);
  PartRecord read;
  readPartRecord(key(), read);
  const UsedListLookup lookup = usedListLookup(read);
  EXPECT_EQ(lookup.useMark(kAsm), UseMark::Used);
  EXPECT_EQ(lookup.machineGroup(kAsm), 1);
  EXPECT_EQ(lookup.useMark(kTool), UseMark::Unused);
  EXPECT_EQ(lookup.machineGroup(kTool), 2);
}

// An absent value leaves the caller's handles as they were. The written handles set the top bit
// and use all eight bytes, so a narrower store or a sign change would not compare equal.
TEST_F(protocol_records, WindowHandlesAreFull64BitValues) {
  WindowHandles kept{11, 22};
  readWindowHandles(key(), kept);  // absent: the reader's values stay
  EXPECT_EQ(kept, (WindowHandles{11, 22}));

  const WindowHandles written{0xFEDCBA9876543210ull, 0x8000000000000001ull};
  ASSERT_EQ(writeWindowHandles(key(), written), RegStatus::Ok);
  WindowHandles read;
  readWindowHandles(key(), read);
  EXPECT_EQ(read, written);
}

// Unlike the ToolRecord texts, these values come back whole, including paths longer than 259
// bytes.
TEST_F(protocol_records, OtherValuesCrossWhole) {
  const std::string longPath = "/data/" + repeat("Bibliothek ", 30) + "mill_mm.tooldb";
  ASSERT_GT(longPath.size(), 259u);
  const struct {
    ValueName value;
    std::string text;
    Side side;
  } cases[] = {{value::NewToolGuid, kTool, Side::AddIn},
               {value::NewLibFile, longPath, Side::Application},
               {value::LibraryFile, longPath, Side::Application},
               {value::TempFile, "/w/ToPartList.DAT", Side::Application},
               {value::Language, "de-DE", Side::Application}};
  for (const auto& c : cases) {
    ASSERT_EQ(writeText(key(), c.value, c.text, c.side), RegStatus::Ok);
    EXPECT_EQ(readText(key(), c.value), c.text) << c.value.name;
  }
}

// Before the key exists, read-only and existing-only opening both fail, and openSharedKeyForWrite
// creates it. Afterwards the read-only key reads but refuses a write, while the existing-only key
// accepts one.
TEST(protocol_shared_key, OpeningWays) {
  tarvik::test::TempRoot root;
  EXPECT_FALSE(openSharedKeyReadOnly());
  EXPECT_FALSE(openSharedKeyExisting());
  {
    auto created = openSharedKeyForWrite();
    ASSERT_TRUE(created);
    ASSERT_EQ(writeText(*created, value::CamFileName, "/p", Side::AddIn), RegStatus::Ok);
  }
  auto readOnly = openSharedKeyReadOnly();
  ASSERT_TRUE(readOnly);
  EXPECT_EQ(readText(*readOnly, value::CamFileName), "/p");
  EXPECT_NE(writeText(*readOnly, value::CamFileName, "/q", Side::AddIn), RegStatus::Ok);
  auto existing = openSharedKeyExisting();
  ASSERT_TRUE(existing);
  EXPECT_EQ(writeText(*existing, value::Language, "en-US", Side::Application), RegStatus::Ok);
}

// Both machine-wide readers give nullopt while the key, or its value, is missing.
TEST(protocol_shared_key, LocalMachineValues) {
  tarvik::test::TempRoot root;
  EXPECT_EQ(readTarvikMcApp(), std::nullopt);
  EXPECT_EQ(readInstanceId(), std::nullopt);
  {
    auto app = RegKey::open(Hive::LocalMachine, kAppKeyPath, platform::OpenMode::CreateOrOpen);
    ASSERT_TRUE(app);
    EXPECT_EQ(readTarvikMcApp(), std::nullopt);  // key without the value
    ASSERT_EQ(app->setText(value::TarvikMcApp.name, "/opt/tarvik/bin/TarvikApp", true), RegStatus::Ok);
    auto inst = RegKey::open(Hive::LocalMachine, kInstanceKeyPath, platform::OpenMode::CreateOrOpen);
    ASSERT_TRUE(inst);
    ASSERT_EQ(inst->setText(value::InstanceID.name, kAsm, false), RegStatus::Ok);
  }
  EXPECT_EQ(readTarvikMcApp(), "/opt/tarvik/bin/TarvikApp");
  EXPECT_EQ(readInstanceId(), kAsm);
  // The current user's key of the same path is another key.
  auto user = openSharedKeyForWrite();
  ASSERT_TRUE(user);
  // The instance id written under the machine hive is not seen through the current user's key of
  // the same path.
  EXPECT_EQ(readText(*user, value::InstanceID), std::nullopt);
}

}  // namespace
}  // namespace tarvik::protocol
