/*
 * Checks the registry layer: RegKey opens keys of a hive whose values live in one SQLite file per
 * hive (registryFile), stores typed values as the bytes Windows keeps, and reads them back by
 * several conventions. The tests cover open modes, letter case, subtree deletion, corrupt or
 * foreign store files, file modes, batches and two processes writing at once; the last two use the
 * reg_writer helper as the second process. Each test gets its own TempRoot, and tests that point
 * TARVIK_ROOT elsewhere set it back to root.path() before they end.
 */
#include "tarvik/platform/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "tarvik/test/support.h"

namespace fs = std::filesystem;
using namespace tarvik::platform;
using Bytes = std::vector<std::uint8_t>;

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  tarvik::test::TempRoot root;

  // Opens the key with CreateOrOpen, so it is made along with any missing parents. A failure is
  // recorded as a test failure and then thrown, because a RegKey cannot be returned empty; gtest
  // reports the exception and ends the test.
  RegKey create(std::string_view path, Hive hive = Hive::CurrentUser) {
    RegStatus st = RegStatus::Failed;
    auto key = RegKey::open(hive, path, OpenMode::CreateOrOpen, &st);
    EXPECT_EQ(st, RegStatus::Ok) << lastRegistryError();
    if (!key) throw std::runtime_error("cannot create " + std::string(path));
    return std::move(*key);
  }
};

// Encodes each UTF-16 code unit low byte first and can add two zero bytes as the terminator. For
// example, u"x" gives {0x78, 0}, and with the terminator {0x78, 0, 0, 0}.
Bytes utf16le(std::u16string_view text, bool terminator) {
  Bytes out;
  for (char16_t c : text) {
    out.push_back(static_cast<std::uint8_t>(c & 0xFF));
    out.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  if (terminator) out.insert(out.end(), {0, 0});
  return out;
}

// Reads the whole file in binary mode, so a test can compare the store before and after a call
// byte for byte.
std::string fileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST_F(RegistryTest, TypedWritesStoreTheBytesWindowsHolds) {
  RegKey key = create("Software\\TarvikGroup\\Orbendat");
  // The native in-memory bytes of 3.25 are what setDouble is expected to store, as Binary and not
  // as a type of its own.
  double pi = 3.25;
  Bytes piBytes(8);
  std::memcpy(piBytes.data(), &pi, 8);
  struct Case {
    const char* name;
    std::function<RegStatus(RegKey&)> write;
    RegType type;
    Bytes bytes;
  } cases[] = {
      {"TextWithTerminator", [](RegKey& k) { return k.setText("TextWithTerminator", "Fräse €", true); },
       RegType::Sz, utf16le(u"Fräse €", true)},
      {"TextWithout", [](RegKey& k) { return k.setText("TextWithout", "Fräse €", false); },
       RegType::Sz, utf16le(u"Fräse €", false)},
      {"EmptyText", [](RegKey& k) { return k.setText("EmptyText", "", true); }, RegType::Sz, {0, 0}},
      {"EmptyTextBare", [](RegKey& k) { return k.setText("EmptyTextBare", "", false); }, RegType::Sz, {}},
      {"Surrogates", [](RegKey& k) { return k.setText("Surrogates", "\xF0\x9F\x94\xA7", false); },
       RegType::Sz, {0x3D, 0xD8, 0x27, 0xDD}},
      {"Dword", [](RegKey& k) { return k.setDword("Dword", 0x11223344u); }, RegType::Dword,
       {0x44, 0x33, 0x22, 0x11}},
      {"Qword", [](RegKey& k) { return k.setQword("Qword", 0x0102030405060708ull); }, RegType::Qword,
       {8, 7, 6, 5, 4, 3, 2, 1}},
      {"Double", [](RegKey& k) { return k.setDouble("Double", 3.25); }, RegType::Binary, piBytes},
      {"Raw", [](RegKey& k) { return k.set("Raw", RegType::Binary, Bytes{0, 1, 0xFF}); }, RegType::Binary,
       {0, 1, 0xFF}},
  };
  // Each case is read back through a new read-only key rather than the writing one, so the check
  // covers what reached the store and not anything held by the writer.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.write(key), RegStatus::Ok) << lastRegistryError();
    // A second key object (its own connection) sees the same bytes.
    auto other = RegKey::open(Hive::CurrentUser, "Software\\TarvikGroup\\Orbendat", OpenMode::OpenReadOnly);
    ASSERT_TRUE(other);
    auto value = other->get(c.name);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->type, c.type);
    EXPECT_EQ(value->data, c.bytes);
  }
  // The raw readers are checked on the writing key itself, against the same Qword and Double
  // values.
  EXPECT_EQ(key.readQwordRaw("Qword"), 0x0102030405060708ull);
  EXPECT_EQ(key.readDoubleRaw("Double"), 3.25);
  // One name per case shows that no write made an extra value and that all the names stay
  // distinct.
  EXPECT_EQ(key.valueNames().size(), std::size(cases));
}

TEST_F(RegistryTest, ReadersFollowTheValueConventions) {
  RegKey key = create("Software\\TarvikGroup\\Orbendat");
  key.setText("WithNull", "Grüße", true);
  key.setText("WithoutNull", "Grüße", false);
  key.set("InnerNull", RegType::Sz, utf16le(u"ab\0cd", false));
  key.set("OddBytes", RegType::Sz, Bytes{'x', 0, 'y'});
  key.set("DwordAsBinary", RegType::Binary, Bytes{7, 0, 0, 0});
  key.set("LongBinary", RegType::Binary, Bytes{1, 0, 0, 0, 2, 0, 0, 0, 3});
  key.set("Short", RegType::Binary, Bytes{1, 2});
  key.setDword("Count", 42);
  key.setDouble("Diameter1", 12.5);

  // Texts: up to the end of the data or the first null, whichever comes first.
  EXPECT_EQ(key.readText("WithNull"), "Grüße");
  EXPECT_EQ(key.readText("WithoutNull"), "Grüße");
  EXPECT_EQ(key.readText("InnerNull"), "ab");
  // Three bytes hold one whole code unit 'x' and one stray byte; the stray byte is dropped and
  // does not become a character.
  EXPECT_EQ(key.readText("OddBytes"), "x");
  EXPECT_EQ(key.readText("Absent"), std::nullopt);

  // Raw reads ignore the type; too few bytes count as absent.
  EXPECT_EQ(key.readDwordRaw("DwordAsBinary"), 7u);
  // Only the first four of the nine bytes count: 01 00 00 00 little-endian is 1. The Qword read
  // below takes the first eight bytes, which gives 0x0000000200000001.
  EXPECT_EQ(key.readDwordRaw("LongBinary"), 1u);
  EXPECT_EQ(key.readQwordRaw("LongBinary"), 0x0000000200000001ull);
  // Two bytes are fewer than a DWORD needs, so the value counts as absent rather than being
  // padded.
  EXPECT_EQ(key.readDwordRaw("Short"), std::nullopt);
  // Count holds four bytes, fewer than the eight a double needs.
  EXPECT_EQ(key.readDoubleRaw("Count"), std::nullopt);
  EXPECT_EQ(key.readDoubleRaw("Diameter1"), 12.5);
  EXPECT_EQ(key.readDwordRaw("Absent"), std::nullopt);

  // Checked reads.
  std::uint32_t n = 0;
  std::string text;
  EXPECT_EQ(key.readDwordChecked("Count", n), RegStatus::Ok);
  EXPECT_EQ(n, 42u);
  // Unlike readDwordRaw, the checked read looks at the type: four Binary bytes are refused as
  // WrongType, although their length would fit.
  EXPECT_EQ(key.readDwordChecked("DwordAsBinary", n), RegStatus::WrongType);
  EXPECT_EQ(key.readDwordChecked("Absent", n), RegStatus::NotFound);
  EXPECT_EQ(key.readTextChecked("WithoutNull", text), RegStatus::Ok);
  EXPECT_EQ(text, "Grüße");
  EXPECT_EQ(key.readTextChecked("Count", text), RegStatus::WrongType);
  EXPECT_EQ(key.readTextChecked("Absent", text), RegStatus::NotFound);
}

// The limit counts the terminator, so limit - 1 bytes are left for text. A cut falls only between
// whole UTF-8 characters and reports MoreData.
TEST_F(RegistryTest, NarrowReadCountsTheTerminatorAndNeverCutsACharacter) {
  RegKey key = create("Software\\TarvikGroup\\Orbendat");
  // "Grüße🔧": G r ü(2) ß(2) e 🔧(4) = 11 bytes, 12 with the terminator.
  key.setText("ArticleNo", "Grüße\xF0\x9F\x94\xA7", false);
  struct Case {
    std::size_t limit;
    RegStatus status;
    std::string text;
  } cases[] = {
      {64, RegStatus::Ok, "Grüße\xF0\x9F\x94\xA7"},
      {12, RegStatus::Ok, "Grüße\xF0\x9F\x94\xA7"},
      {11, RegStatus::MoreData, "Grüße"},     // 10 bytes left: the emoji does not fit
      {8, RegStatus::MoreData, "Grüße"},      // 7 bytes: all but the emoji
      {7, RegStatus::MoreData, "Grüß"},
      {6, RegStatus::MoreData, "Grü"},        // 5 bytes would cut ß
      {4, RegStatus::MoreData, "Gr"},         // 3 bytes would cut ü
      {1, RegStatus::MoreData, ""},
      {0, RegStatus::MoreData, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    // Starting from "stale" shows that out is replaced both on Ok and on MoreData, even when the
    // result is empty.
    std::string out = "stale";
    EXPECT_EQ(key.readNarrowText("ArticleNo", c.limit, out), c.status);
    EXPECT_EQ(out, c.text);
  }
  std::string out = "kept";
  EXPECT_EQ(key.readNarrowText("Absent", 128, out), RegStatus::NotFound);
  // An absent value leaves out exactly as it was.
  EXPECT_EQ(out, "kept");
}

TEST_F(RegistryTest, OpenModesKeepCreatingAndReadingApart) {
  RegStatus st = RegStatus::Ok;
  // Neither open-only mode makes a key: both return nothing and report NotFound.
  EXPECT_FALSE(RegKey::open(Hive::CurrentUser, "Software\\TarvikGroup", OpenMode::OpenReadOnly, &st));
  EXPECT_EQ(st, RegStatus::NotFound);
  EXPECT_FALSE(RegKey::open(Hive::CurrentUser, "Software\\TarvikGroup", OpenMode::OpenReadWrite, &st));
  EXPECT_EQ(st, RegStatus::NotFound);
  // Looking did not create anything.
  EXPECT_FALSE(RegKey::open(Hive::CurrentUser, "Software", OpenMode::OpenReadOnly, &st));

  RegKey created = create("Software\\TarvikGroup\\Orbendat");
  // A key made by CreateOrOpen is writable, and path() gives the path back as it was passed in.
  EXPECT_TRUE(created.writable());
  EXPECT_EQ(created.path(), "Software\\TarvikGroup\\Orbendat");
  auto parent = RegKey::open(Hive::CurrentUser, "Software\\TarvikGroup", OpenMode::OpenReadOnly, &st);
  ASSERT_TRUE(parent) << toString(st);
  EXPECT_FALSE(parent->writable());
  EXPECT_EQ(parent->subKeyNames(), std::vector<std::string>{"Orbendat"});
  // A read-only key refuses both writing and removing with AccessDenied, even for a value that
  // does not exist.
  EXPECT_EQ(parent->setDword("X", 1), RegStatus::AccessDenied);
  EXPECT_EQ(parent->remove("X"), RegStatus::AccessDenied);

  auto rw = RegKey::open(Hive::CurrentUser, "Software\\TarvikGroup", OpenMode::OpenReadWrite, &st);
  ASSERT_TRUE(rw);
  EXPECT_EQ(rw->setDword("X", 1), RegStatus::Ok);
  EXPECT_EQ(parent->readDwordRaw("X"), 1u);  // visible at once through the other key
  EXPECT_EQ(rw->remove("X"), RegStatus::Ok);
  // Removing a value that is already gone is NotFound, not Ok.
  EXPECT_EQ(rw->remove("X"), RegStatus::NotFound);

  // The hives are separate stores.
  EXPECT_FALSE(RegKey::open(Hive::LocalMachine, "Software\\TarvikGroup", OpenMode::OpenReadOnly, &st));
  EXPECT_EQ(st, RegStatus::NotFound);
  // The root of a hive that has no store yet can be looked at.
  auto machineRoot = RegKey::open(Hive::LocalMachine, "", OpenMode::OpenReadOnly, &st);
  ASSERT_TRUE(machineRoot);
  EXPECT_TRUE(machineRoot->subKeyNames().empty());
  EXPECT_NE(registryFile(Hive::LocalMachine), registryFile(Hive::CurrentUser));
  // The user's hive is private, the machine's readable by all.
  create("Software", Hive::LocalMachine);
  struct stat user {}, machine {};
  ASSERT_EQ(::stat(registryFile(Hive::CurrentUser).c_str(), &user), 0);
  ASSERT_EQ(::stat(registryFile(Hive::LocalMachine).c_str(), &machine), 0);
  EXPECT_EQ(user.st_mode & 0777, 0600u);
  // umask can only be read by setting it, so it is set to 0 and then put back at once. With umask
  // 022 the machine file is expected at 0644, with 077 at 0600; the user file is 0600 in every
  // case.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(machine.st_mode & 0777, 0644u & ~mask);
}

TEST_F(RegistryTest, KeysAndValueNamesIgnoreLetterCaseButKeepIt) {
  RegKey key = create("Software\\TarvikGroup\\Orbendat\\Größe");
  key.setDword("McClient", 1);
  key.setDword("MCCLIENT", 2);  // the same value
  key.setText("ÄrticleNo", "x", true);
  // Case folding also covers non-ASCII letters such as Ö and ö.
  auto upper = RegKey::open(Hive::CurrentUser, "SOFTWARE\\tarvikgroup\\ORBENDAT\\GRÖßE",
                            OpenMode::OpenReadOnly);
  ASSERT_TRUE(upper);
  EXPECT_EQ(upper->readDwordRaw("mcclient"), 2u);
  EXPECT_EQ(upper->readText("äRTICLENO"), "x");
  EXPECT_EQ(upper->valueNames(), (std::vector<std::string>{"McClient", "ÄrticleNo"}));
  // A second creation in other letters finds the first key; its letters stay.
  create("software\\TARVIKGROUP\\orbendat\\größe\\Sub");
  auto parent = RegKey::open(Hive::CurrentUser, "Software\\TarvikGroup\\Orbendat", OpenMode::OpenReadOnly);
  ASSERT_TRUE(parent);
  EXPECT_EQ(parent->subKeyNames(), std::vector<std::string>{"Größe"});
  // Extra separators do not make other keys.
  EXPECT_TRUE(RegKey::open(Hive::CurrentUser, "\\Software\\\\TarvikGroup\\", OpenMode::OpenReadOnly));
}

TEST_F(RegistryTest, DeletingAKeyTakesItsSubtreeOnly) {
  create("Software\\A\\B\\C").setDword("v", 1);
  create("Software\\A\\B").setDword("v", 2);
  // BC starts with the text of B, so deletion must match whole path segments, not a text prefix.
  create("Software\\A\\BC").setDword("v", 3);  // shares a prefix, is no subkey
  create("Software\\A").setDword("v", 4);
  // This key object stays open while its key is deleted through deleteKey.
  RegKey held = create("Software\\A\\B");

  // The path is matched without regard to letter case; a second delete finds nothing.
  EXPECT_EQ(RegKey::deleteKey(Hive::CurrentUser, "software\\a\\b"), RegStatus::Ok);
  EXPECT_EQ(RegKey::deleteKey(Hive::CurrentUser, "Software\\A\\B"), RegStatus::NotFound);
  EXPECT_FALSE(RegKey::open(Hive::CurrentUser, "Software\\A\\B\\C", OpenMode::OpenReadOnly));
  EXPECT_FALSE(RegKey::open(Hive::CurrentUser, "Software\\A\\B", OpenMode::OpenReadOnly));
  auto bc = RegKey::open(Hive::CurrentUser, "Software\\A\\BC", OpenMode::OpenReadOnly);
  ASSERT_TRUE(bc);
  EXPECT_EQ(bc->readDwordRaw("v"), 3u);
  auto a = RegKey::open(Hive::CurrentUser, "Software\\A", OpenMode::OpenReadOnly);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->readDwordRaw("v"), 4u);
  EXPECT_EQ(a->subKeyNames(), std::vector<std::string>{"BC"});
  // A key deleted by someone else takes no more values, and does not come back.
  EXPECT_EQ(held.setDword("late", 1), RegStatus::NotFound);
  EXPECT_EQ(held.readDwordRaw("v"), std::nullopt);
  EXPECT_FALSE(RegKey::open(Hive::CurrentUser, "Software\\A\\B", OpenMode::OpenReadOnly));
  // Re-creating later works as usual.
  create("Software\\A\\B").setDword("v", 5);
  // Deleting the hive root is refused with AccessDenied.
  EXPECT_EQ(RegKey::deleteKey(Hive::CurrentUser, ""), RegStatus::AccessDenied);
}

TEST_F(RegistryTest, ACorruptStoreIsReportedAndLeftAsItIs) {
  const std::string garbage[] = {
      std::string(4096, 'x'),
      "short",
      // an SQLite file of another kind
      [] {
        // Starts with the 16-byte magic header of an SQLite file, so this content is recognised as
        // SQLite and has to be refused for its content.
        std::string header = "SQLite format 3";
        header.push_back('\0');
        return header + std::string(200, '\x01');
      }(),
  };
  for (const std::string& content : garbage) {
    SCOPED_TRACE(content.substr(0, 10));
    fs::create_directories(registryFile(Hive::CurrentUser).parent_path());
    {
      std::ofstream out(registryFile(Hive::CurrentUser), std::ios::binary | std::ios::trunc);
      out << content;
    }
    // Every open mode, including CreateOrOpen, reports Corrupt and names the file in the error,
    // instead of making a new store over it.
    for (OpenMode mode : {OpenMode::CreateOrOpen, OpenMode::OpenReadOnly, OpenMode::OpenReadWrite}) {
      RegStatus st = RegStatus::Ok;
      EXPECT_FALSE(RegKey::open(Hive::CurrentUser, "Software\\X", mode, &st));
      EXPECT_EQ(st, RegStatus::Corrupt);
      EXPECT_NE(lastRegistryError().find(registryFile(Hive::CurrentUser).string()), std::string::npos);
    }
    EXPECT_EQ(RegKey::deleteKey(Hive::CurrentUser, "Software\\X"), RegStatus::Corrupt);
    // The file is left exactly as it was: no repair, no truncation.
    EXPECT_EQ(fileBytes(registryFile(Hive::CurrentUser)), content);
  }
}

// Keys that close leave their connection for the next key of this process; the next key
// still opens the store as the file is now.
TEST_F(RegistryTest, AKeyOpensTheStoreAsItIsNow) {
  const fs::path file = registryFile(Hive::CurrentUser);
  const struct {
    const char* name;
    void (*change)(const fs::path& file);
    RegStatus openStatus;  // of a read-only open of the key
  } cases[] = {
      {"overwritten in place by another program",
       [](const fs::path& f) { std::ofstream(f, std::ios::binary | std::ios::trunc) << std::string(4096, 'x'); },
       RegStatus::Corrupt},
      {"removed with its log", [](const fs::path& f) { fs::remove_all(f.parent_path()); }, RegStatus::NotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(file.parent_path());
    for (int i = 0; i < 3; ++i) create("Software\\Kept").setDword("V", 7);  // closed keys, kept connections
    // The file is changed only after the keys are closed, while their connections are still held
    // by the process.
    c.change(file);
    RegStatus st = RegStatus::Ok;
    // The new open has to see the changed file (Corrupt or NotFound), not the value 7 through the
    // connection kept from before.
    EXPECT_FALSE(RegKey::open(Hive::CurrentUser, "Software\\Kept", OpenMode::OpenReadOnly, &st));
    EXPECT_EQ(st, c.openStatus);
  }
  // A store made anew holds only what is written to it.
  fs::remove_all(file.parent_path());
  create("Software\\Kept");
  // After the store is removed and made again, V does not come back from any kept connection.
  EXPECT_FALSE(create("Software\\Kept").readDwordRaw("V"));
}

TEST_F(RegistryTest, ASqliteFileOfAnotherProgramIsNotTakenOver) {
  RegKey key = create("Software\\X");  // makes a store, then replace it by a foreign database
  fs::path file = registryFile(Hive::CurrentUser);
  fs::path foreign = root.path() / "foreign.db";
  {
    // Build a foreign database through the store code path is not possible; use a copy of
    // our own file with its marker cleared: a database with tables that are not ours.
    fs::copy_file(file, foreign);
    std::fstream f(foreign, std::ios::in | std::ios::out | std::ios::binary);
    // Bytes 68 to 71 of an SQLite header hold the application id. Zeroing them leaves a valid
    // database that no longer bears the store's mark.
    f.seekp(68);  // application id in the SQLite header
    f.write("\0\0\0\0", 4);
  }
  fs::path other = root.path() / "other";
  fs::create_directories(other / "registry");
  // The foreign copy is put at the place this test expects the store under the new TARVIK_ROOT.
  fs::copy_file(foreign, other / "registry" / file.filename());
  setenv("TARVIK_ROOT", other.c_str(), 1);
  RegStatus st = RegStatus::Ok;
  // Only EXPECT checks run between the two setenv calls, so TARVIK_ROOT is always set back, even
  // when a check fails.
  EXPECT_FALSE(RegKey::open(Hive::CurrentUser, "Software\\X", OpenMode::OpenReadOnly, &st));
  EXPECT_EQ(st, RegStatus::Corrupt);
  // The foreign database is refused as Corrupt and left byte for byte as it was.
  EXPECT_EQ(fileBytes(other / "registry" / file.filename()), fileBytes(foreign));
  setenv("TARVIK_ROOT", root.path().c_str(), 1);
}

TEST_F(RegistryTest, AStoreFolderThatCannotBeCreatedIsAClearError) {
  // A file where the root folder should be: no user (root included) can create below it.
  fs::path blocker = root.path() / "blocker";
  std::ofstream(blocker) << "file";
  // The root lies below a plain file, so creating its folder fails with ENOTDIR for every user.
  setenv("TARVIK_ROOT", (blocker / "inner").c_str(), 1);
  RegStatus st = RegStatus::Ok;
  EXPECT_FALSE(RegKey::open(Hive::CurrentUser, "Software\\X", OpenMode::CreateOrOpen, &st));
  // Either status is accepted, but the error text has to say that the folder cannot be created.
  EXPECT_TRUE(st == RegStatus::Failed || st == RegStatus::AccessDenied) << toString(st);
  EXPECT_NE(lastRegistryError().find("cannot be created"), std::string::npos) << lastRegistryError();
  // Reading finds nothing and creates nothing.
  EXPECT_FALSE(RegKey::open(Hive::CurrentUser, "Software\\X", OpenMode::OpenReadOnly, &st));
  // A read-only open after that failure reports NotFound and does not try to make the folder.
  EXPECT_EQ(st, RegStatus::NotFound);
  setenv("TARVIK_ROOT", root.path().c_str(), 1);
}

TEST_F(RegistryTest, ReadersWithoutWriteAccessOpenTheMachineHive) {
  // root ignores the read-only modes set below, so the test has no meaning there.
  if (::geteuid() == 0) GTEST_SKIP() << "root can write everywhere";
  create("Software\\TarvikGroup", Hive::LocalMachine).setText("TarvikMcApp", "/opt/TarvikApp", true);
  const fs::path dir = registryFile(Hive::LocalMachine).parent_path();
  ::chmod(registryFile(Hive::LocalMachine).c_str(), 0444);
  ::chmod(dir.c_str(), 0555);
  RegStatus st = RegStatus::Ok;
  // With neither the file nor its folder writable, a read-only open still has to succeed and read
  // values.
  auto key = RegKey::open(Hive::LocalMachine, "Software\\TarvikGroup", OpenMode::OpenReadOnly, &st);
  ASSERT_TRUE(key) << toString(st) << " " << lastRegistryError();
  EXPECT_EQ(key->readText("TarvikMcApp"), "/opt/TarvikApp");
  // A mode that may write is refused with AccessDenied instead of opening read-only in its place.
  EXPECT_FALSE(RegKey::open(Hive::LocalMachine, "Software\\TarvikGroup", OpenMode::CreateOrOpen, &st));
  EXPECT_EQ(st, RegStatus::AccessDenied);
  EXPECT_FALSE(RegKey::open(Hive::LocalMachine, "Software\\TarvikGroup", OpenMode::OpenReadWrite, &st));
  EXPECT_EQ(st, RegStatus::AccessDenied);
  ::chmod(dir.c_str(), 0755);
  ::chmod(registryFile(Hive::LocalMachine).c_str(), 0644);
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kCount = 300;
  RegKey key = create("Software\\TarvikStress");
  // The child writes "child<i>" values and "Shared" (64 bytes of i % 251) into the same key while
  // the parent writes its own.
  tarvik::test::Child child(tarvik::test::testBinDir() / "reg_writer", {"child", std::to_string(kCount)});
  // The parent's writes start only once the child has its key open and is about to write.
  ASSERT_TRUE(child.waitForOutput("ready", std::chrono::seconds(60))) << child.output();
  int tornReads = 0;
  for (int i = 0; i < kCount; ++i) {
    ASSERT_EQ(key.setText("parent" + std::to_string(i), "parent-value-" + std::to_string(i), false),
              RegStatus::Ok)
        << lastRegistryError();
    // The parent's Shared bytes run 250 - i % 250: 250 for i = 0 and 1 for i = 249. They can match
    // the child's i % 251 only by chance, and any mix within one read shows as a torn read.
    ASSERT_EQ(key.set("Shared", RegType::Binary, Bytes(64, static_cast<std::uint8_t>(250 - i % 250))),
              RegStatus::Ok);
    if (auto shared = key.get("Shared")) {
      ASSERT_EQ(shared->data.size(), 64u);
      // Counts every byte that differs from the first, so one read mixed from two writes shows up.
      for (std::uint8_t b : shared->data) tornReads += b != shared->data[0];
    }
  }
  // The child's exit code 0 means each of its writes succeeded.
  ASSERT_EQ(child.wait(std::chrono::seconds(120)), 0) << child.output();
  EXPECT_EQ(tornReads, 0);
  auto reader = RegKey::open(Hive::CurrentUser, "Software\\TarvikStress", OpenMode::OpenReadOnly);
  ASSERT_TRUE(reader);
  for (int i = 0; i < kCount; ++i) {
    std::string childText;
    for (int r = 0; r < i % 7 + 1; ++r) childText += "child-value-" + std::to_string(i);
    EXPECT_EQ(reader->readText("child" + std::to_string(i)), childText);
    EXPECT_EQ(reader->readText("parent" + std::to_string(i)), "parent-value-" + std::to_string(i));
  }
  // 300 child names, 300 parent names and the single shared value give 601.
  EXPECT_EQ(reader->valueNames().size(), 2u * kCount + 1);
}

TEST_F(RegistryTest, ABatchWritesAllItsValuesAsTheSingleWritesDo) {
  // A hand-over batch (not flushed at its commit) is written and seen the same way.
  for (const bool handOver : {false, true}) {
    SCOPED_TRACE(handOver ? "hand-over" : "plain");
    const std::string path = std::string("Software\\TarvikGroup\\") + (handOver ? "HandOver" : "Orbendat");
    RegKey key = create(path);
    // FeedRate is written before the batch, so its place among the value names is kept from this
    // first write.
    ASSERT_EQ(key.setDword("FeedRate", 1), RegStatus::Ok);
    double width = 2.5;
    Bytes widthBytes(8);
    std::memcpy(widthBytes.data(), &width, 8);
    RegBatch batch;
    batch.setText("ArticleNo", "ART-1 Ø", true)
        .setText("Bare", "x", false)
        .setDword("FeedRate", 1200)
        .setQword("McHost", 0x0102030405060708ull)
        .setDouble("Width", width)
        .set("Raw", RegType::Binary, Bytes{0, 1, 0xFF})
        .setDword("FEEDRATE", 1300);  // the same name again: the later value counts
    if (handOver) batch.handOver();
    ASSERT_EQ(key.write(batch), RegStatus::Ok) << lastRegistryError();
    // An empty batch writes nothing and still reports Ok.
    EXPECT_EQ(key.write(RegBatch{}), RegStatus::Ok);  // nothing to write

    const struct {
      const char* name;
      RegType type;
      Bytes bytes;
    } expected[] = {
        {"FeedRate", RegType::Dword, {0x14, 0x05, 0, 0}},
        {"ArticleNo", RegType::Sz, utf16le(u"ART-1 Ø", true)},
        {"Bare", RegType::Sz, utf16le(u"x", false)},
        {"McHost", RegType::Qword, {8, 7, 6, 5, 4, 3, 2, 1}},
        {"Width", RegType::Binary, widthBytes},
        {"Raw", RegType::Binary, {0, 1, 0xFF}},
    };
    auto other = RegKey::open(Hive::CurrentUser, path, OpenMode::OpenReadOnly);
    ASSERT_TRUE(other);
    std::vector<std::string> names;
    for (const auto& e : expected) {
      SCOPED_TRACE(e.name);
      names.push_back(e.name);
      auto value = other->get(e.name);
      ASSERT_TRUE(value);
      EXPECT_EQ(value->type, e.type);
      EXPECT_EQ(value->data, e.bytes);
    }
    // FeedRate comes first because it was written before the batch; the rest follow in the batch's
    // order.
    EXPECT_EQ(other->valueNames(), names);  // in the order of first writing, in its letter case
  }
}

TEST_F(RegistryTest, ABatchThatCannotBeWrittenChangesNothing) {
  RegKey key = create("Software\\Batch");
  ASSERT_EQ(key.setDword("A", 1), RegStatus::Ok);
  // The store refuses the third value of the batch (a trigger put into the file from
  // outside), after the first two went into the transaction.
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(registryFile(Hive::CurrentUser).c_str(), &db), SQLITE_OK);
    // The trigger aborts the insert of the row whose fold column is 'C', after rows for the
    // batch's earlier values have gone into the same transaction.
    const int rc = sqlite3_exec(db,
                                "CREATE TRIGGER refuse BEFORE INSERT ON vals WHEN NEW.fold = 'C'"
                                " BEGIN SELECT RAISE(ABORT, 'refused by the test'); END",
                                nullptr, nullptr, nullptr);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK);
  }
  RegBatch refused;
  refused.setDword("A", 2).setDword("B", 2).setDword("C", 2).setDword("D", 2);
  // The batch fails as a whole, and the error carries the trigger's message.
  EXPECT_EQ(key.write(refused), RegStatus::Failed);
  EXPECT_NE(lastRegistryError().find("refused by the test"), std::string::npos) << lastRegistryError();
  // The hand-over form of the same batch fails in the same way.
  EXPECT_EQ(key.write(refused.handOver()), RegStatus::Failed);

  RegBatch fine;
  fine.setDword("A", 3).setDword("B", 3);
  auto reader = RegKey::open(Hive::CurrentUser, "Software\\Batch", OpenMode::OpenReadOnly);
  ASSERT_TRUE(reader);
  // A read-only key refuses a batch with AccessDenied before writing anything.
  EXPECT_EQ(reader->write(fine), RegStatus::AccessDenied);
  // Both refused batches left A at 1 and added no B, so the rows written before the abort were
  // rolled back.
  EXPECT_EQ(key.readDwordRaw("A"), 1u);
  EXPECT_EQ(key.valueNames(), std::vector<std::string>{"A"});

  // A key deleted by another process is not made again by a batch.
  ASSERT_EQ(RegKey::deleteKey(Hive::CurrentUser, "Software\\Batch"), RegStatus::Ok);
  EXPECT_EQ(key.write(fine), RegStatus::NotFound);
  EXPECT_FALSE(RegKey::open(Hive::CurrentUser, "Software\\Batch", OpenMode::OpenReadOnly));
}

TEST_F(RegistryTest, AReaderInAnotherProcessNeverSeesHalfABatch) {
  RegKey key = create("Software\\TarvikStress");
  // The writer writes batches i = 1, 2, ... of "B0" to "B9" (all i, in that order). Read
  // "B0" first and "B9" after it: "B9" can be newer, never older.
  tarvik::test::Child child(tarvik::test::testBinDir() / "reg_writer", {"--batches"});
  ASSERT_TRUE(child.waitForOutput("ready", std::chrono::seconds(60))) << child.output();
  std::set<std::uint32_t> seen;
  int halfBatches = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (seen.size() < 50 && child.running() && std::chrono::steady_clock::now() < limit) {
    // B0 is read before B9. Because the writer gives all ten values the same i in order, a B9
    // older than B0 means that half a batch was visible. A value that is not yet there counts as
    // 0.
    const std::uint32_t first = key.readDwordRaw("B0").value_or(0);
    const std::uint32_t last = key.readDwordRaw("B9").value_or(0);
    halfBatches += last < first;
    // Distinct B0 values show how many batches the reader got to see.
    seen.insert(first);
  }
  // Ending the child's input makes its inputEnded check true, so the child ends its loop and
  // exits.
  child.closeInput();
  ASSERT_EQ(child.wait(std::chrono::seconds(60)), 0) << child.output();
  EXPECT_EQ(halfBatches, 0);
  // Fewer than 50 batches seen would leave the check on half batches without weight.
  EXPECT_GE(seen.size(), 50u) << "the reader saw too few batches to tell";
}

TEST(RegistryNames, HiveNamesAndStatusTexts) {
  // Hive names are accepted in their short and long forms in any letter case; HKCR is not among
  // them and gives nullopt.
  EXPECT_EQ(hiveFromName("HKCU"), Hive::CurrentUser);
  EXPECT_EQ(hiveFromName("hkey_local_machine"), Hive::LocalMachine);
  EXPECT_EQ(hiveFromName("HKLM"), Hive::LocalMachine);
  EXPECT_EQ(hiveFromName("HKCR"), std::nullopt);
  EXPECT_STREQ(toString(RegStatus::Corrupt), "Corrupt");
  EXPECT_STREQ(hiveName(Hive::CurrentUser), "HKEY_CURRENT_USER");
}

}  // namespace
