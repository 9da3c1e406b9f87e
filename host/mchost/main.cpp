// mchost: the CAM host stand-in. Loads an add-in library and drives it with a script;
// also installs the host and writes sample files.
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "mcsdk/Install.h"
#include "mcsdk/Samples.h"
#include "mcsdk/ui/host_ui.h"
#include "mcsdk/ui/text_words.h"
#include "session.h"
#include "tarvik/platform/locations.h"

namespace {

using mcsdk::ui::emitLine;

// Exit statuses: 1 for a failed step, 2 for bad arguments; success is 0.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The help is built at run time because it embeds the default host version and the session's own
// command list.
std::string usageText() {
  return
      "usage:\n"
      "  mchost [OPTIONS] ADDIN.so       load an add-in and run commands from standard input\n"
      "  mchost [OPTIONS] --script FILE ADDIN.so\n"
      "  mchost [OPTIONS] --no-addin     run the host alone\n"
      "  mchost install [SHARED_DIR]     write the host's installation keys, shared folder,\n"
      "                                  catalogue and default library, and the workbench's\n"
      "                                  language folder\n"
      "  mchost sample-library PATH [--tools N] [--seed S]   write a sample tool library\n"
      "  mchost sample-part PATH [--tools N] [--seed S]      write a sample part file\n"
      "  mchost --help\n"
      "\n"
      "options:\n"
      "  --script FILE          read commands from FILE instead of standard input\n"
      "  --virtual-clock        timers follow a clock that only \"advance\" moves\n"
      "  --host-version N       the version handed to m_version (default " +
      std::to_string(mchost::kHostVersion) +
      "); the add-in is\n"
      "                         accepted when its answer / 100 equals N / 100\n"
      "  --main-window X,Y,W,H  the main window's rectangle (default 0,0,1920,1080)\n"
      "  --no-addin             load no add-in\n"
      "\n"
      "Start: the main window is created, the add-in is loaded by path, m_version and\n"
      "m_open are called. Then one command a line; \"#\" at the start of a word begins a\n"
      "comment; words with blanks or \"#\" go in double quotes (\"#32770\"). Commands:\n" +
      mchost::Session::commandHelp() +
      "\n"
      "The end of the commands (or quit) calls m_notify(38) and m_close, then unloads the\n"
      "add-in; a window the add-in left alive is destroyed and counts as a failure.\n"
      "Between commands, and while waiting for standard input, the loop serves window\n"
      "messages and (real-clock) timers.\n"
      "\n"
      "Output lines start with a prefix: \"addin:\", \"window:\" (the host's and the\n"
      "add-in's windows: created, shown, hidden, moved, alpha, text, focus, timer,\n"
      "repaint, destroyed ...), \"msgbox:\" (message boxes, answered at once),\n"
      "\"thread-msg:\" (thread messages such as 0x8028), \"notify:\", \"call:\", \"send:\",\n"
      "\"part:\", \"tool:\", \"group:\", \"op:\", \"echo:\"; failures as \"error: ...\" on\n"
      "standard error.\n"
      "\n"
      "Exit status: 0 success; 1 a failed start, step or unload (a script, or piped\n"
      "input, stops at its first failed or unknown command; a terminal goes on); 2 usage.\n";
}

// The "error:" prefix is what the output sink set up in main routes to standard error.
void printError(const std::string& message) { emitLine("error: " + message); }

// Lines from a script file or from standard input (served by the loop while waiting).
class LineInput {
 public:
  // The whole script is read at once and eof_ is set, so next() never waits on the host loop for
  // it. Binary mode keeps the bytes unchanged.
  static std::optional<LineInput> fromFile(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      if (error) *error = "cannot read the script " + path + ": " + std::strerror(errno);
      return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    LineInput input;
    input.buffer_ = text.str();
    input.eof_ = true;
    return input;
  }
  // Starts empty and not at the end; next() then reads standard input in chunks.
  static LineInput fromStdin() { return LineInput(); }

  // The next line; nullopt at the end (or on a read failure, with a message).
  std::optional<std::string> next(mcsdk::ui::HostLoop& loop, std::string* error) {
    for (;;) {
      // Whole lines are taken from the buffer first. A line keeps a trailing \r if the input has
      // one.
      std::size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      if (eof_) {
        if (buffer_.empty()) return std::nullopt;
        // At the end a last line without a newline is still returned, and the buffer is emptied so
        // the following call gives nullopt.
        return std::exchange(buffer_, {});
      }
      // Waits for input while serving window messages and timers, so the add-in's windows keep
      // working while a person types. A false answer ends the input and passes error through.
      if (!loop.serveUntilReadable(STDIN_FILENO, error)) return std::nullopt;
      char chunk[4096];
      ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
      // A read interrupted by a signal is retried.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        if (error) *error = std::string("cannot read standard input: ") + std::strerror(errno);
        return std::nullopt;
      }
      // Zero bytes means end of file; the loop then runs again to hand out what is left in the
      // buffer.
      if (n == 0) {
        eof_ = true;
      } else {
        buffer_.append(chunk, static_cast<std::size_t>(n));
      }
    }
  }

 private:
  std::string buffer_;
  bool eof_ = false;
};

std::optional<Rect> parseRect(const std::string& text) {
  std::vector<int> parts;
  std::size_t start = 0;
  // start <= size lets a trailing comma produce an empty last field, which parseInteger rejects.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    auto v = mcsdk::ui::parseInteger(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start),
                                     -100000, 100000);
    if (!v) return std::nullopt;
    parts.push_back(static_cast<int>(*v));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // Needs exactly four numbers, each within ±100000, with a positive width and height.
  // "10,20,300,200" gives left 10, top 20, right 310, bottom 220.
  if (parts.size() != 4 || parts[2] <= 0 || parts[3] <= 0) return std::nullopt;
  return Rect{parts[0], parts[1], parts[0] + parts[2], parts[1] + parts[3]};
}

// "sample-library PATH [--tools N] [--seed S]" and "sample-part ...".
int runSample(const std::vector<std::string>& args, bool library) {
  std::string path;
  // Defaults: 20 tools for a library, 6 for a part, seed 1.
  long long tools = library ? 20 : 6;
  long long seed = 1;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if ((a == "--tools" || a == "--seed") && i + 1 < args.size()) {
      // Both values take the next word and must not be negative; tools go up to 100000, the seed
      // up to 2^62. A flag given as the last word falls through to the unexpected-argument error.
      auto v = mcsdk::ui::parseInteger(args[++i], 0, a == "--tools" ? 100000 : (1ll << 62));
      if (!v) {
        printError(a + " needs a whole number, not \"" + args[i] + "\"");
        return kExitUsage;
      }
      (a == "--tools" ? tools : seed) = *v;
    } else if (path.empty() && a.rfind("--", 0) != 0) {
      // The first word not starting with -- is the path; a second such word is an error.
      path = a;
    } else {
      printError("unexpected argument \"" + a + "\" (see mchost --help)");
      return kExitUsage;
    }
  }
  if (path.empty()) {
    printError(args[0] + " needs a PATH (see mchost --help)");
    return kExitUsage;
  }
  bool ok = library ? mcsdk::writeSampleLibrary(path, static_cast<int>(tools), static_cast<std::uint64_t>(seed))
                    : mcsdk::writeSamplePart(path, static_cast<int>(tools), static_cast<std::uint64_t>(seed));
  if (!ok) {
    printError("cannot write " + path);
    return kExitFailed;
  }
  emitLine(std::string(library ? "sample-library: " : "sample-part: ") + path + " tools=" + std::to_string(tools));
  return 0;
}

int runInstall(const std::vector<std::string>& args) {
  if (args.size() > 2) {
    printError("usage: mchost install [SHARED_DIR]");
    return kExitUsage;
  }
  // With no SHARED_DIR an empty string is passed.
  auto result = mcsdk::installHost(args.size() > 1 ? args[1] : std::string());
  if (!result.ok) {
    printError("install failed: " + result.error);
    return kExitFailed;
  }
  emitLine("install: shared folder " + result.sharedDir);
  // The workbench is installed on this machine too, as its own installer leaves it: the
  // folder of its language files in its public data folder. The application saves its
  // texts there but never creates the folder.
  const std::filesystem::path language =
      tarvik::platform::publicDocumentsDir() / "Tarvik Group Orbendat" / "Language";
  std::error_code ec;
  // create_directories reports no error when the folder already exists, so install can be run
  // again.
  std::filesystem::create_directories(language, ec);
  if (ec) {
    printError("install failed: cannot create " + language.string() + ": " + ec.message());
    return kExitFailed;
  }
  emitLine("install: language folder " + language.string());
  return 0;
}

int runHost(const std::vector<std::string>& args) {
  mchost::SessionOptions options;
  std::string script;
  bool noAddIn = false;
  // Options may come in any order around the add-in path. A value option given as the last word
  // has no value, and the branch below rejects it as unexpected.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool hasValue = i + 1 < args.size();
    if (a == "--virtual-clock") {
      options.virtualClock = true;
    } else if (a == "--no-addin") {
      noAddIn = true;
    } else if (a == "--script" && hasValue) {
      script = args[++i];
    } else if (a == "--host-version" && hasValue) {
      auto v = mcsdk::ui::parseInteger(args[++i], 0, INT32_MAX);
      if (!v) {
        printError("--host-version needs a whole number, not \"" + args[i] + "\"");
        return kExitUsage;
      }
      options.hostVersion = static_cast<int>(*v);
    } else if (a == "--main-window" && hasValue) {
      options.mainWindowRect = parseRect(args[++i]);
      if (!options.mainWindowRect) {
        printError("--main-window needs X,Y,W,H with a positive width and height");
        return kExitUsage;
      }
    } else if (a.rfind("--", 0) == 0 || !options.addIn.empty()) {
      // A second positional word is refused, like an unknown option.
      printError("unexpected argument \"" + a + "\" (see mchost --help)");
      return kExitUsage;
    } else {
      options.addIn = a;
    }
  }
  // Exactly one of an add-in path and --no-addin is needed. Neither gives true != false, and both
  // give false != true; each is a usage error.
  if (options.addIn.empty() != noAddIn) {
    printError(noAddIn ? "--no-addin and an add-in path exclude each other"
                       : "no add-in library given (see mchost --help)");
    return kExitUsage;
  }

  std::optional<LineInput> input;
  std::string error;
  if (!script.empty()) {
    input = LineInput::fromFile(script, &error);
    if (!input) {
      printError(error);
      return kExitFailed;
    }
  } else {
    input = LineInput::fromStdin();
  }
  // A script and piped input stop at the first failure; a person at a terminal goes on.
  bool stopOnError = !script.empty() || ::isatty(STDIN_FILENO) == 0;

  // A failed start skips the command loop, but shutdown below still runs.
  mchost::Session session(options);
  bool failed = false;
  if (!session.start(&error)) {
    printError(error);
    failed = true;
  }
  int lineNumber = 0;
  // Reads lines until the input ends, a quit command is given, or a failure stops the loop under
  // stopOnError.
  while (!failed && !session.quitRequested()) {
    auto line = input->next(session.loop(), &error);
    if (!line) {
      // nullopt with an empty error is a normal end of input; with a message it is a read failure.
      if (!error.empty()) {
        printError(error);
        failed = true;
      }
      break;
    }
    ++lineNumber;
    std::vector<mcsdk::ui::Word> words;
    // Split and command failures are both reported with the line number, which counts every line,
    // blank and comment lines included. error is cleared so the next line starts without a
    // message. Without stopOnError the loop goes on.
    if (!mcsdk::ui::splitWords(*line, words, &error) || !session.execute(words, &error)) {
      printError("line " + std::to_string(lineNumber) + ": " + error);
      error.clear();
      if (stopOnError) failed = true;
    }
  }
  // Shutdown runs on every path, including after a failed start or a stopped script, and its
  // failure alone is enough to make the exit status 1.
  if (!session.shutdown(&error)) {
    printError(error);
    failed = true;
  }
  return failed ? kExitFailed : 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Every part and library save opens its file anew, and SQLite's page cache of that
  // connection is freed at its end. By default the C library gives such a block back to
  // the system at once and faults it in again at the next save, with a TLB flush on every
  // core a thread of this process ran on: that made a part save cost ten times its CPU
  // time. Freed heap up to this size stays with the process.
  constexpr int kKeptFreeHeap = 16 * 1024 * 1024;
  mallopt(M_TRIM_THRESHOLD, kKeptFreeHeap);
  // Failures go to standard error, everything else to standard output, line by line.
  mcsdk::ui::setOutput([](const std::string& line) {
    FILE* stream = line.rfind("error:", 0) == 0 ? stderr : stdout;
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
  });
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    // Help and the subcommands are recognised only as the first word; anything else is parsed as
    // host options.
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
      std::cout << usageText();
      return 0;
    }
    if (!args.empty() && args[0] == "install") return runInstall(args);
    if (!args.empty() && args[0] == "sample-library") return runSample(args, true);
    if (!args.empty() && args[0] == "sample-part") return runSample(args, false);
    return runHost(args);
  } catch (const std::exception& e) {
    printError(e.what());
  } catch (...) {
    printError("unexpected failure");
  }
  return kExitFailed;
}
