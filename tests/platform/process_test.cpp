#include "tarvik/platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "tarvik/test/support.h"

namespace fs = std::filesystem;
using namespace tarvik::platform;

namespace {

class StartDetachedTest : public ::testing::Test {
 protected:
  tarvik::test::TempRoot root;
  const fs::path helper = tarvik::test::testBinDir() / "proc_report";

  // The helper's report, once it has written it (generous limit for a loaded machine).
  std::string waitForReport(const fs::path& file) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(file) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(file);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(StartDetachedTest, StartsTheProgramWithTheArgvGiven) {
  const fs::path out = root.path() / "report.txt";
  std::string error = "stale";
  const int pid = startDetached(helper, {"A", out.string(), "StartApp", "two words", ""}, &error);
  ASSERT_GT(pid, 0) << error;
  EXPECT_TRUE(error.empty());
  const std::string report = waitForReport(out);
  EXPECT_EQ(report.substr(0, report.find("fd ")),
            "argv 5\nA\n" + out.string() + "\nStartApp\ntwo words\n\n");
}

// The program gets the starter's environment with the entries given added; an entry
// replaces a variable of the same name, and the starter's own environment stays as it is.
TEST_F(StartDetachedTest, TheEnvironmentGivenIsAddedToTheStarters) {
  const fs::path out = root.path() / "env.txt";
  ::setenv("TARVIK_PROC_KEPT", "kept", 1);
  ::setenv("TARVIK_PROC_REPLACED", "old", 1);
  std::string error;
  const int pid = startDetached("/bin/sh",
                                {"sh", "-c", "printf '%s|%s|%s' \"$TARVIK_PROC_KEPT\" \"$TARVIK_PROC_REPLACED\" "
                                             "\"$TARVIK_PROC_ADDED\" > '" + out.string() + ".part' && mv '" +
                                                 out.string() + ".part' '" + out.string() + "'"},
                                &error, true, {"TARVIK_PROC_REPLACED=new", "TARVIK_PROC_ADDED=a=b"});
  ASSERT_GT(pid, 0) << error;
  EXPECT_EQ(waitForReport(out), "kept|new|a=b");
  EXPECT_STREQ(::getenv("TARVIK_PROC_REPLACED"), "old");
  ::unsetenv("TARVIK_PROC_KEPT");
  ::unsetenv("TARVIK_PROC_REPLACED");
}

TEST_F(StartDetachedTest, TheChildInheritsNoDescriptorButStandardOnes) {
  // Descriptors without close-on-exec, as a library or a socket might leave them.
  const int file = ::open((root.path() / "held.txt").c_str(), O_CREAT | O_RDWR, 0600);
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ASSERT_GE(file, 0);
  struct Case {
    bool keepStdio;
    const char* name;
  } cases[] = {{true, "kept.txt"}, {false, "null.txt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = root.path() / c.name;
    std::string error;
    ASSERT_GT(startDetached(helper, {"proc_report", out.string()}, &error, c.keepStdio), 0) << error;
    const std::string report = waitForReport(out);
    std::istringstream lines(report);
    std::string line;
    std::vector<int> fds;
    while (std::getline(lines, line)) {
      if (line.rfind("fd ", 0) != 0) continue;
      std::istringstream fields(line.substr(3));
      int fd = -1;
      std::string target;
      fields >> fd >> target;
      fds.push_back(fd);
      if (!c.keepStdio) {
        EXPECT_EQ(target, "/dev/null") << line;
      }
    }
    std::sort(fds.begin(), fds.end());
    if (c.keepStdio) {
      // The starter's own standard descriptors (whichever of them it has), nothing more.
      for (int fd : fds) EXPECT_LE(fd, 2) << report;
    } else {
      EXPECT_EQ(fds, (std::vector<int>{0, 1, 2})) << report;
    }
  }
  ::close(file);
  ::close(pipeFds[0]);
  ::close(pipeFds[1]);
}

TEST_F(StartDetachedTest, AProgramThatCannotStartIsReported) {
  const fs::path notExecutable = root.path() / "plain.txt";
  std::ofstream(notExecutable) << "text";
  ::chmod(notExecutable.c_str(), 0644);
  struct Case {
    fs::path program;
    const char* reason;
  } cases[] = {
      {root.path() / "missing-program", "No such file"},
      {"sh", "No such file"},  // a bare name is no search on PATH: relative to the current folder
      {root.path(), "denied"},  // a folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program.string());
    std::string error;
    EXPECT_EQ(startDetached(c.program, {"x"}, &error), 0);
    EXPECT_NE(error.find(c.program.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  if (::geteuid() != 0) {  // root may execute a file without execute bits only if one is set
    std::string error;
    EXPECT_EQ(startDetached(notExecutable, {"x"}, &error), 0);
    EXPECT_NE(error.find("denied"), std::string::npos) << error;
  }
  std::string error;
  EXPECT_EQ(startDetached(fs::path(), {}, &error), 0);
  EXPECT_FALSE(error.empty());
}

TEST_F(StartDetachedTest, AFailedStartIsReportedAlsoByAStarterWithoutStandardStreams) {
  // A host started without standard streams: the report pipe then takes descriptors 0-2,
  // where the child's /dev/null must not overwrite it.
  const fs::path missing = root.path() / "missing-program";
  struct Case {
    bool keepStdio;
    std::vector<int> closed;
  } cases[] = {
      {false, {0, 1, 2}},
      {true, {0, 1, 2}},
      {false, {0, 1}},
      {false, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "keepStdio " << c.keepStdio << ", closed " << c.closed.size());
    const pid_t starter = ::fork();
    ASSERT_GE(starter, 0);
    if (starter == 0) {
      for (int fd : c.closed) ::close(fd);
      std::string error;
      const int pid = startDetached(missing, {"x"}, &error, c.keepStdio);
      ::_exit(pid == 0 && error.find("No such file") != std::string::npos ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(starter, &status, 0), starter);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed start was reported as a success";
  }
}

TEST_F(StartDetachedTest, LeavesNoZombieAndIsNotOurChild) {
  const fs::path out = root.path() / "report.txt";
  std::string error;
  const int pid = startDetached(helper, {"proc_report", out.string()}, &error);
  ASSERT_GT(pid, 0) << error;
  const std::string report = waitForReport(out);
  // The program was handed to another parent; nothing is left for us to reap.
  EXPECT_EQ(report.find("ppid " + std::to_string(::getpid()) + "\n"), std::string::npos) << report;
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

}  // namespace
