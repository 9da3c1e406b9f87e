/*
 * Checks where the platform layer places its folders: below the root a tarvik::test::TempRoot
 * makes current, or, with TARVIK_ROOT unset, in the XDG folders of a made-up home. The runtime
 * folder gets the most cases: it must be mode 0700, short enough for socket paths and removed with
 * its root, and it is refused when too long, blocked by a file or owned by another user. EnvVar
 * changes the environment for one scope and restores it in its destructor. Program, module and
 * trailing-slash helpers and the machine and user names are checked too.
 */
#include "tarvik/platform/locations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

#include "tarvik/platform/identity.h"
#include "tarvik/platform/registry.h"
#include "tarvik/test/support.h"

namespace fs = std::filesystem;
using namespace tarvik::platform;

namespace {

// Sets (or with nullopt unsets) an environment variable for a test's lifetime.
class EnvVar {
 public:
  // Saves the old value first; when the variable was unset old_ stays empty, so the destructor
  // unsets it again rather than setting it to an empty string.
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~EnvVar() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  // Not copyable, so only one object restores a given change.
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; every use here passes a string
  // literal.
  const char* name_;
  std::optional<std::string> old_;
};

// Keeps only the permission bits; if stat fails, st stays zeroed and the result is 0, which fails
// any 0700 check.
mode_t modeOf(const fs::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// Returns the message of a std::runtime_error thrown by f, or an empty string when f returns, so a
// find on it gives npos and the EXPECT_NE fails; other exception types pass through.
std::string thrownBy(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return {};
}

TEST(Locations, EverythingMovesBelowTheRoot) {
  tarvik::test::TempRoot root;
  const fs::path r = root.path();
  EXPECT_EQ(overrideRoot(), r);
  struct Case {
    const char* what;
    fs::path actual;
    fs::path expected;
  } cases[] = {
      {"documents", userDocumentsDir(), r / "home/Documents"},
      {"public documents", publicDocumentsDir(), r / "public/Documents"},
      {"program data", programDataDir(), r / "programdata"},
      {"registry HKCU", registryDir(Hive::CurrentUser), r / "registry"},
      {"registry HKLM", registryDir(Hive::LocalMachine), r / "registry"},
      {"temporary files", tempDir(), r / "tmp"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.actual, c.expected) << c.what;
  }
  // The base folders exist as the system would have them.
  for (const fs::path& p : {r / "home/Documents", r / "public/Documents", r / "programdata"})
    EXPECT_TRUE(fs::is_directory(p)) << p;
}

TEST(Locations, RuntimeFolderUnderARootIsShortPrivateAndKeyedByTheRoot) {
  tarvik::test::TempRoot first;
  const fs::path a = runtimeDir();
  EXPECT_EQ(runtimeDir(), a);
  // Holds the path to at most 66 characters: a 60-character folder passes (101 ≤ 107), a
  // 67-character one fails (108).
  EXPECT_LE(a.string().size() + 41, 107u) << a;
  EXPECT_EQ(modeOf(a), 0700u);
  fs::path b;
  {
    // A nested root takes over while in scope, and runtimeDirOfRoot gives its folder from the root
    // path alone.
    tarvik::test::TempRoot second;
    b = runtimeDir();
    EXPECT_EQ(runtimeDirOfRoot(second.path()), b);
    // What a process killed under the root leaves: its lock, its socket, a window entry.
    fs::create_directories(b / "windows");
    std::ofstream(b / "windows/0000abcd00000001") << "entry";
    std::ofstream(b / "0000abcd.lock");
    std::ofstream(b / "0000abcd.sock");
  }
  EXPECT_NE(a, b);
  // The leftovers do not keep the folder: destroying the second root removes it with them.
  EXPECT_FALSE(fs::exists(b)) << "the runtime folder goes with its root";
  EXPECT_EQ(runtimeDir(), a);  // the first root is back
}

// The test guard (through which CTest runs every test) removes the runtime folder of the
// root it gave the test, as it removes the root; kept only when the root is kept.
TEST(Locations, TheTestGuardRemovesTheRuntimeFolderOfItsRoot) {
  tarvik::test::TempRoot scratch;  // the inner guard's scratch folders go inside
  const fs::path guard = tarvik::test::testBinDir() / "tarvik_test_guard";
  // The shell prints the root the guard handed over, then runs tarvik-msg, whose exit code 1 shows
  // that no window matched.
  const std::string lookup = "echo \"root=$TARVIK_ROOT\"; \"" + (tarvik::test::binDir() / "tarvik-msg").string() +
                             "\" find NoSuchWindow";
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "root kept" : "root removed");
    std::map<std::string, std::string> env{{"TMPDIR", scratch.path().string()}};
    if (keep) env["TARVIK_KEEP_TEST_ROOT"] = "1";
    // Unsets the variable in this process for each round; the map given to run sets it only when
    // keep is true.
    EnvVar keepVar("TARVIK_KEEP_TEST_ROOT", std::nullopt);
    const auto r = tarvik::test::run(guard, {"sh", "-c", lookup}, std::chrono::seconds(60), env);
    ASSERT_EQ(r.exitCode, 1) << r.output;  // tarvik-msg found no window
    const auto at = r.output.find("root=");
    ASSERT_NE(at, std::string::npos) << r.output;
    // Takes the text after root= (5 characters) up to the end of that line.
    const std::string root = r.output.substr(at + 5, r.output.find('\n', at) - at - 5);
    ASSERT_FALSE(root.empty()) << r.output;
    // Computed from the path alone, since the root itself may already be gone.
    const fs::path runtime = runtimeDirOfRoot(root);
    EXPECT_EQ(fs::exists(runtime), keep) << runtime;
    std::error_code ec;
    // Clears what the kept round left; the error_code form does not throw when nothing is there.
    fs::remove_all(runtime, ec);
  }
}

// Without TARVIK_ROOT: the XDG folders of a made-up home.
class DefaultLocations : public ::testing::Test {
 protected:
  // Members are built in declaration order, so noRoot unsets the TARVIK_ROOT that scratch set;
  // they are destroyed in reverse, so the environment is restored before scratch goes.
  tarvik::test::TempRoot scratch;  // only a folder here; TARVIK_ROOT is unset below
  EnvVar noRoot{"TARVIK_ROOT", std::nullopt};
  fs::path home = scratch.path() / "h";
  EnvVar homeVar{"HOME", home.string()};
  EnvVar config{"XDG_CONFIG_HOME", (home / "cfg").string()};
  EnvVar data{"XDG_DATA_HOME", (home / "data").string()};
  EnvVar runtime{"XDG_RUNTIME_DIR", (scratch.path() / "run").string()};
  EnvVar documents{"XDG_DOCUMENTS_DIR", std::nullopt};

  // Creates cfg and run only; data and Documents stay absent, Documents until a test makes it.
  void SetUp() override {
    fs::create_directories(home / "cfg");
    fs::create_directories(scratch.path() / "run");
  }
};

// The documents folder is the user-dirs.dirs entry with $HOME expanded, else home/Documents when
// it exists, else home itself; the Dokumente entry is taken although that folder was never
// created.
TEST_F(DefaultLocations, FollowTheXdgFolders) {
  EXPECT_TRUE(overrideRoot().empty());
  // No Documents folder and no user-dirs.dirs: the home folder, never empty.
  EXPECT_EQ(userDocumentsDir(), home);
  fs::create_directories(home / "Documents");
  EXPECT_EQ(userDocumentsDir(), home / "Documents");
  std::ofstream(home / "cfg/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
  EXPECT_EQ(userDocumentsDir(), home / "Dokumente");

  // These expectations hold only where the matching folder under /var/lib/tarvik is absent, so
  // they are checked only then.
  if (!fs::exists("/var/lib/tarvik/public")) {
    EXPECT_EQ(publicDocumentsDir(), home / "data/tarvik/public");
  }
  if (!fs::exists("/var/lib/tarvik/programdata")) {
    EXPECT_EQ(programDataDir(), home / "data/tarvik/programdata");
  }
  EXPECT_EQ(registryDir(Hive::CurrentUser), home / "cfg/tarvik/registry");
  if (!fs::exists("/var/lib/tarvik/registry")) {
    EXPECT_EQ(registryDir(Hive::LocalMachine), home / "cfg/tarvik/registry");
  }
  EXPECT_EQ(runtimeDir(), scratch.path() / "run/tarvik");
  EXPECT_EQ(modeOf(scratch.path() / "run/tarvik"), 0700u);
}

TEST_F(DefaultLocations, RuntimeFolderRefusals) {
  // Too long for a socket path.
  const fs::path longRun = scratch.path() / std::string(90, 'x');
  // 90 characters on top of the scratch path exceed the limit however short scratch is, and the
  // refusal creates nothing.
  fs::create_directories(longRun);
  {
    EnvVar v("XDG_RUNTIME_DIR", longRun.string());
    EXPECT_NE(thrownBy([] { runtimeDir(); }).find("too long"), std::string::npos);
    EXPECT_FALSE(fs::exists(longRun / "tarvik"));
  }
  // Something else in its place: it cannot be created.
  const fs::path blocked = scratch.path() / "blocked";
  fs::create_directories(blocked);
  std::ofstream(blocked / "tarvik") << "a file";
  {
    EnvVar v("XDG_RUNTIME_DIR", blocked.string());
    EXPECT_NE(thrownBy([] { runtimeDir(); }).find("not a folder"), std::string::npos);
  }
  // Too open: made private again.
  fs::create_directories(scratch.path() / "run/tarvik");
  ::chmod((scratch.path() / "run/tarvik").c_str(), 0755);
  // An existing folder with mode 0755 is accepted and tightened to 0700 rather than refused.
  EXPECT_EQ(runtimeDir(), scratch.path() / "run/tarvik");
  EXPECT_EQ(modeOf(scratch.path() / "run/tarvik"), 0700u);
}

TEST_F(DefaultLocations, RuntimeFolderOfAnotherUserIsRefused) {
  // Only root can hand a folder to another owner, so the test is skipped otherwise.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  const fs::path foreign = scratch.path() / "run/tarvik";
  fs::create_directories(foreign);
  ::chmod(foreign.c_str(), 0700);
  ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  EXPECT_NE(thrownBy([] { runtimeDir(); }).find("belongs to another user"), std::string::npos);
}

// The fallback is /tmp/tarvik-<euid>, for example /tmp/tarvik-1000 for user id 1000, made private.
TEST_F(DefaultLocations, WithoutXdgRuntimeDirAPrivateFolderInTmp) {
  EnvVar v("XDG_RUNTIME_DIR", std::nullopt);
  const fs::path dir = runtimeDir();
  EXPECT_EQ(dir, fs::path("/tmp") / ("tarvik-" + std::to_string(::geteuid())));
  EXPECT_EQ(modeOf(dir), 0700u);
}

TEST(Locations, ProgramAndModuleFolders) {
  const fs::path exe = executablePath();
  EXPECT_EQ(exe.filename(), "platform_locations_test");
  EXPECT_EQ(executableDir(), exe.parent_path());
  // An address inside the platform library gives the library's folder; one inside the
  // program gives the program's.
  const fs::path libDir = moduleDir(reinterpret_cast<const void*>(&runtimeDir));
  EXPECT_TRUE(fs::exists(libDir / "libtarvik_platform.so")) << libDir;
  static int inProgram = 0;
  EXPECT_EQ(moduleDir(&inProgram), executableDir());
}

// A slash is added only when missing; an empty path becomes /.
TEST(Locations, TrailingSlash) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"/a/b", "/a/b/"}, {"/a/b/", "/a/b/"}, {"", "/"}, {"C", "C/"}};
  for (const Case& c : cases) EXPECT_EQ(withTrailingSlash(c.in), c.out) << c.in;
}

TEST(Identity, NamesOfTheMachineAndTheUser) {
  // The buffer is zeroed and one byte held back, so the name stays terminated even if gethostname
  // cuts it short.
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  EXPECT_EQ(computerName(), host);
  EXPECT_FALSE(userName().empty());
}

}  // namespace
