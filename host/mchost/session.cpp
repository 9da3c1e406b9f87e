// The host's run: start, the add-in's entry points, the loop commands and shutdown.
#include "session.h"

#include <algorithm>
#include <utility>

#include "mcsdk/Part.h"
#include "mcsdk/ui/host_ui.h"
#include "tarvik/platform/messages.h"

namespace platform = tarvik::platform;
using mcsdk::ui::emitLine;

namespace mchost {

namespace {

// One row of the command table. execute matches the first word against name exactly and checks
// that the count of remaining words lies in minArgs..maxArgs before it calls run. A handler can
// therefore read a[0] through a[minArgs-1] without its own bounds checks, and usage is the text
// shown when the count is wrong.
struct Command {
  const char* name;
  const char* usage;
  const char* help;
  std::size_t minArgs;
  std::size_t maxArgs;
  bool (Session::*run)(const Args&, std::string*);
};

// Upper word count that stands for no practical limit. Only echo uses it, so echo takes 0 to 1000
// words.
constexpr std::size_t kAny = 1000;

// execute scans this table from the top and takes the first row whose name matches, so a repeated
// name would never run its second row. help prints the rows in this order.
const Command kCommands[] = {
    {"open", "open PART", "open a part file (an open part is closed first: notification 3; only the untouched empty part of the start goes without it)", 1, 1, &Session::cmdOpen},
    {"close", "close", "close the part (an empty part remains); notification 3", 0, 0, &Session::cmdClose},
    {"new", "new", "start a new, empty part; notification 6", 0, 0, &Session::cmdNew},
    {"save", "save [PATH]", "save the part to its file or to PATH", 0, 1, &Session::cmdSave},
    {"session", "session", "call the add-in's export ZorStartSession(0)", 0, 0, &Session::cmdSession},
    {"main", "main", "call the add-in's m_main(0)", 0, 0, &Session::cmdMain},
    {"call", "call EXPORT [INT]", "call any int-to-int export (argument default 0); prints \"call: EXPORT(INT) -> RESULT\"", 1, 2, &Session::cmdCall},
    {"notify", "notify N", "call m_notify(N); prints \"notify: N -> RESULT\"", 1, 1, &Session::cmdNotify},
    {"tools", "tools", "list the part's assemblies and single tools (\"tool: ...\")", 0, 0, &Session::cmdTools},
    {"groups", "groups", "list the part's machine groups (\"group: ...\")", 0, 0, &Session::cmdGroups},
    {"ops", "ops", "list the part's operations (\"op: ...\")", 0, 0, &Session::cmdOps},
    {"add-group", "add-group N NAME [PARENT]", "add machine group N (PARENT 0 or absent: top level)", 2, 3, &Session::cmdAddGroup},
    {"add-op", "add-op SLOT [NAME [GROUP]]", "add an operation that uses the tool in SLOT; prints \"op: added ID\"", 1, 3, &Session::cmdAddOp},
    {"remove-op", "remove-op ID", "remove an operation (its entry stays as an empty entry)", 1, 1, &Session::cmdRemoveOp},
    {"set-group", "set-group N", "make machine group N the active one (0: none)", 1, 1, &Session::cmdSetGroup},
    {"draw", "draw DRAWING LEVEL", "put the lines and arcs of a DXF drawing on LEVEL of the part's geometry; prints \"geometry: N entities on level LEVEL\"", 2, 2, &Session::cmdDraw},
    {"level", "level N [show|hide]", "show or hide level N; prints \"level: N entities=C visible=0|1\"", 1, 2, &Session::cmdLevel},
    {"refuse-adds", "refuse-adds on|off", "on: the tool system refuses to add assemblies and tools to the part (the add calls answer false); off: it adds them again", 1, 1, &Session::cmdRefuseAdds},
    {"layer-import", "layer-import ok | fail TEXT", "fail: the profile importer rejects every level with TEXT as its error; ok: it reads levels again", 1, 2, &Session::cmdLayerImport},
    {"cursor", "cursor [X Y]", "move the graphics view's cursor to screen position X,Y; prints \"view: cursor at X,Y\"", 0, 2, &Session::cmdCursor},
    {"view", "view [N [DEPTH [map|nomap]]]", "graphics view N (1 top, 2 front, 5 side), construction depth, whether the cursor maps to 3D; prints \"view: N depth=D map=0|1 repaints=R\"", 0, 3, &Session::cmdView},
    {"view-event", "view-event click X Y | key CODE", "queue an event for the view's next wait (a position picked at screen X,Y, or a key)", 2, 3, &Session::cmdViewEvent},
    {"pick", "pick EXPORT [FLAG]", "call a cursor export (point, matrix, FLAG) of the add-in; prints \"pick: EXPORT(FLAG) -> R point=X,Y,Z matrix=M0,...,M8\"", 1, 2, &Session::cmdPick},
    {"repaint", "repaint [EXPORT]", "call the add-in's void export (default RepaintGraphics); prints \"call: EXPORT()\"", 0, 1, &Session::cmdRepaint},
    {"tool-manager", "tool-manager open|close", "open the tool manager (class \"#32770\", title \"Tool Manager\") or close it with WM_CLOSE", 1, 1, &Session::cmdToolManager},
    {"pump", "pump MS", "serve window messages and timers for MS milliseconds of real time", 1, 1, &Session::cmdPump},
    {"wait-window", "wait-window CLASS MS [TITLE]", "serve the loop until a window of CLASS (and TITLE) exists; fails after MS", 2, 3, &Session::cmdWaitWindow},
    {"wait-modified", "wait-modified MS [save]", "serve the loop until the open part has changes that are not saved; fails after MS; with \"save\" the part is saved at once, before the loop handles anything else", 1, 2, &Session::cmdWaitModified},
    {"key", "key enter|escape|tab", "press a key in the add-in's window (the newest visible dialog)", 1, 1, &Session::cmdKey},
    {"send", "send MSG [WPARAM [LPARAM]]", "send a message to the add-in's newest dialog; prints \"send: MSG WPARAM LPARAM -> RESULT\"", 1, 3, &Session::cmdSend},
    {"post", "post MSG [WPARAM [LPARAM]]", "post a message to the add-in's newest dialog", 1, 3, &Session::cmdPost},
    {"advance", "advance MS", "move the virtual clock (--virtual-clock) by MS, firing the timers due", 1, 1, &Session::cmdAdvance},
    {"answer", "answer ok|cancel|yes|no|abort|retry|ignore|default", "the button that the following message boxes answer with", 1, 1, &Session::cmdAnswer},
    {"echo", "echo TEXT...", "print \"echo: TEXT\"", 0, kAny, &Session::cmdEcho},
    {"help", "help", "print this list", 0, 0, &Session::cmdHelp},
    {"quit", "quit", "end: notification 38, m_close, unload the add-in", 0, 0, &Session::cmdQuit},
};

// Joins the texts from index `from` on, with one space between words, so the script's original
// spacing is not kept: words "a" and "b" give "a b". When `from` is at or past the end, the result
// is empty.
std::string joinWords(const Args& args, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < args.size(); ++i) {
    if (i > from) out += ' ';
    out += args[i].text;
  }
  return out;
}

}  // namespace

// Returns parseInteger's result unchanged; a message is written only when error is non-null. An
// index past the end reports "missing " plus `what`. A rejected text reports the range and quotes
// the word: for "pump -5" it reads the time in ms must be a whole number from 0 to 3600000, not
// "-5".
std::optional<long long> integerArg(const Args& args, std::size_t index, const char* what,
                                    long long min, long long max, std::string* error) {
  if (index >= args.size()) {
    if (error) *error = std::string("missing ") + what;
    return std::nullopt;
  }
  auto value = mcsdk::ui::parseInteger(args[index].text, min, max);
  if (!value && error) {
    *error = std::string(what) + " must be a whole number from " + std::to_string(min) + " to " +
             std::to_string(max) + ", not \"" + args[index].text + "\"";
  }
  return value;
}

// Builds one line per table row: two spaces of indent, the usage padded out, then the help text,
// each line ending in "\n".
std::string Session::commandHelp() {
  std::string out;
  for (const auto& c : kCommands) {
    std::string usage = c.usage;
    // Pads to at least 30 characters and always leaves at least two spaces after the usage, so the
    // help texts line up. "close" (5) and "wait-window CLASS MS [TITLE]" (28) both become 30.
    // "view-event click X Y | key CODE" (31) becomes 33 and pushes its help text to the right.
    usage.resize(std::max<std::size_t>(usage.size() + 2, 30), ' ');
    out += "  " + usage + c.help + "\n";
  }
  return out;
}

// Only stores the options and builds the loop with the chosen clock. No window or library exists
// until start runs.
Session::Session(const SessionOptions& options) : options_(options), loop_(options.virtualClock) {}

// When start loaded an add-in and shutdown was never called, this runs the full shutdown with the
// error discarded. The add-in still gets notification 38, m_close and the unload.
Session::~Session() {
  if (addIn_) shutdown(nullptr);
}

// The window rectangle is applied before mainWindow is first queried. Without an add-in path, the
// session succeeds with just the window. An add-in must export both m_version and m_open;
// m_version is called first and checked before m_open runs.
bool Session::start(std::string* error) {
  if (options_.mainWindowRect) mcsdk::ui::setMainWindowRect(*options_.mainWindowRect);
  if (mcsdk::ui::mainWindow() == 0) {
    if (error) *error = "the host's main window cannot be created: " + platform::lastError();
    return false;
  }
  if (options_.addIn.empty()) return true;
  auto library = AddInLibrary::load(options_.addIn, error);
  if (!library) return false;
  if (library->find("m_version") == nullptr || library->find("m_open") == nullptr) {
    if (error) *error = options_.addIn + " is not an add-in: it has no m_version or m_open export";
    return false;
  }
  auto version = library->call("m_version", options_.hostVersion, error);
  if (!version) return false;
  emitLine("addin: loaded " + options_.addIn + " m_version(" + std::to_string(options_.hostVersion) +
           ") -> " + std::to_string(*version));
  // Compares major versions by integer division. Host 2200 accepts an answer of 2250 (22 == 22)
  // and rejects 2300 (23 != 22).
  if (*version / 100 != options_.hostVersion / 100) {
    if (error) {
      *error = "the add-in does not support host version " + std::to_string(options_.hostVersion) +
               " (m_version answered " + std::to_string(*version) + ")";
    }
    // The rejected library was never stored in addIn_, so it is unloaded here. Its unload error is
    // dropped so that the version message stays in *error. abandonDialogs then deals with any
    // windows it opened during m_version.
    std::string ignored;
    library->unload(&ignored);
    mcsdk::ui::abandonDialogs();
    return false;
  }
  // addIn_ is set before m_open. If m_open fails, the add-in stays loaded and shutdown or the
  // destructor still closes and unloads it.
  addIn_ = std::move(library);
  auto opened = addIn_->call("m_open", 0, error);
  if (!opened) return false;
  emitLine("addin: m_open(0) -> " + std::to_string(*opened));
  return true;
}

// An empty word list is a successful no-op. Usage errors read "usage: ..." without a prefix. A
// handler's own message is prefixed with the command name, as in "pump: missing the time in ms".
// An unknown name points the user to help.
bool Session::execute(const Args& words, std::string* error) {
  if (words.empty()) return true;
  const std::string& name = words[0].text;
  for (const auto& c : kCommands) {
    if (name != c.name) continue;
    Args args(words.begin() + 1, words.end());
    if (args.size() < c.minArgs || args.size() > c.maxArgs) {
      if (error) *error = "usage: " + std::string(c.usage);
      return false;
    }
    // The loop is dispatched once before every handler, but only after the word count has passed.
    loop_.dispatch();
    std::string message;
    // The handler always gets a local string, even when the caller passes no error pointer, so
    // handlers may write to it freely.
    bool ok = (this->*c.run)(args, &message);
    if (!ok && error) *error = name + ": " + message;
    return ok;
  }
  if (error) *error = "unknown command \"" + name + "\" (\"help\" lists the commands)";
  return false;
}

// Returns true at once when no add-in is loaded, so a second call after a finished shutdown does
// nothing. fail keeps only the first error and lets the later steps run, so the library is
// unloaded even when notification 38 or m_close failed. Notification 38 is sent with required
// false, so an add-in without m_notify is not an error. m_close is likewise called only when
// exported.
bool Session::shutdown(std::string* error) {
  if (!addIn_) return true;
  bool ok = true;
  std::string message;
  auto fail = [&](const std::string& text) {
    if (ok && error) *error = text;
    ok = false;
  };
  if (!notify(38, false, &message)) fail(message);
  if (addIn_->find("m_close") != nullptr) {
    if (auto closed = addIn_->call("m_close", 0, &message)) {
      emitLine("addin: m_close(0) -> " + std::to_string(*closed));
    } else {
      fail(message);
    }
  }
  loop_.dispatch();
  // The part goes before the add-in: objects the add-in made (with code of its own, such
  // as a shared pointer's control block) must not outlive that code.
  mcsdk::newPart();
  // The path is copied before reset, since addIn_ no longer exists when the final line is printed.
  std::string path = addIn_->path().string();
  if (!addIn_->unload(&message)) fail(message);
  addIn_.reset();
  // Windows the add-in left alive count as a failure, but only after the library is gone. "addin:
  // unloaded" is still printed.
  if (int left = mcsdk::ui::abandonDialogs(); left > 0) {
    fail("the add-in left " + std::to_string(left) + " window(s) alive when it was unloaded");
  }
  emitLine("addin: unloaded " + path);
  return ok;
}

bool Session::requireAddIn(std::string* error) const {
  if (addIn_) return true;
  if (error) *error = "no add-in is loaded";
  return false;
}

// With required false, a missing add-in or missing m_notify counts as success. With required true,
// each one is an error. A failed call is an error either way. A successful call prints, for
// example, "notify: 38 -> 0".
bool Session::notify(int code, bool required, std::string* error) {
  if (!addIn_) return !required || requireAddIn(error);
  if (addIn_->find("m_notify") == nullptr) {
    if (required && error) *error = "the add-in has no export m_notify";
    return !required;
  }
  auto result = addIn_->call("m_notify", code, error);
  if (!result) return false;
  emitLine("notify: " + std::to_string(code) + " -> " + std::to_string(*result));
  return true;
}

// Prints, for example, "call: m_main(0) -> 1". Failures from the library's call come back through
// error unchanged.
bool Session::callExport(const std::string& name, int argument, std::string* error) {
  if (!requireAddIn(error)) return false;
  auto result = addIn_->call(name, argument, error);
  if (!result) return false;
  emitLine("call: " + name + "(" + std::to_string(argument) + ") -> " + std::to_string(*result));
  return true;
}

bool Session::cmdSession(const Args&, std::string* e) { return callExport("ZorStartSession", 0, e); }

bool Session::cmdMain(const Args&, std::string* e) { return callExport("m_main", 0, e); }

// The optional argument is limited to the 32-bit int range and defaults to 0. The export name is
// passed on as the script wrote it.
bool Session::cmdCall(const Args& a, std::string* e) {
  int argument = 0;
  if (a.size() > 1) {
    auto v = integerArg(a, 1, "the argument", INT32_MIN, INT32_MAX, e);
    if (!v) return false;
    argument = static_cast<int>(*v);
  }
  return callExport(a[0].text, argument, e);
}

// Passes required true, unlike shutdown. A script's notify fails when there is no add-in or no
// m_notify export.
bool Session::cmdNotify(const Args& a, std::string* e) {
  auto code = integerArg(a, 0, "the notification code", INT32_MIN, INT32_MAX, e);
  return code && notify(static_cast<int>(*code), true, e);
}

// The count check guarantees exactly one word. Any word other than open or close is rejected.
bool Session::cmdToolManager(const Args& a, std::string* e) {
  if (a[0].text == "open") return mcsdk::ui::openToolManager(e);
  if (a[0].text == "close") return mcsdk::ui::closeToolManager(e);
  if (e) *e = "expected open or close, not \"" + a[0].text + "\"";
  return false;
}

// At most one hour (3600000 ms) of real time.
bool Session::cmdPump(const Args& a, std::string* e) {
  auto ms = integerArg(a, 0, "the time in ms", 0, 3600000, e);
  if (!ms) return false;
  loop_.pump(static_cast<int>(*ms));
  return true;
}

// The part is checked once before any pumping, so a part that is already modified succeeds at once
// without serving the loop. With "save", cmdSave runs with no words, which saves to the part's own
// file. It runs directly after the wait ends, so nothing else is handled in between. The second
// word is checked before any waiting.
bool Session::cmdWaitModified(const Args& a, std::string* e) {
  auto ms = integerArg(a, 0, "the time in ms", 0, 3600000, e);
  if (!ms) return false;
  const bool save = a.size() > 1;
  if (save && a[1].text != "save") {
    if (e) *e = "the second word can only be \"save\"";
    return false;
  }
  const bool modified =
      mcsdk::partModified() || platform::pumpUntil([] { return mcsdk::partModified(); }, static_cast<int>(*ms));
  if (modified) return !save || cmdSave({}, e);
  if (e) *e = "the part did not change within " + std::to_string(*ms) + " ms";
  return false;
}

// The class is the first word and the time the second. The title is matched only when a third word
// is given. The error text includes the title in that case.
bool Session::cmdWaitWindow(const Args& a, std::string* e) {
  auto ms = integerArg(a, 1, "the time in ms", 0, 3600000, e);
  if (!ms) return false;
  std::optional<std::string_view> title;
  if (a.size() > 2) title = a[2].text;
  if (loop_.waitWindow(a[0].text, title, static_cast<int>(*ms))) return true;
  if (e) {
    *e = "no window of class \"" + a[0].text + "\"" + (title ? " titled \"" + a[2].text + "\"" : "") +
         " after " + std::to_string(*ms) + " ms";
  }
  return false;
}

// Only a WM_KEYDOWN is sent, with lParam 0, to the dialog found by activeDialog(true). An unknown
// key name is reported only after every name in the list has failed to match.
bool Session::cmdKey(const Args& a, std::string* e) {
  static constexpr std::pair<const char*, std::uint32_t> kKeys[] = {
      {"enter", VK_RETURN}, {"escape", VK_ESCAPE}, {"tab", VK_TAB}};
  for (const auto& [keyName, vk] : kKeys) {
    if (a[0].text != keyName) continue;
    Hwnd target = mcsdk::ui::activeDialog(true);
    if (target == 0) {
      if (e) *e = "no visible add-in window takes the key";
      return false;
    }
    platform::sendMessage(target, WM_KEYDOWN, vk, 0);
    return true;
  }
  if (e) *e = "expected enter, escape or tab, not \"" + a[0].text + "\"";
  return false;
}

namespace {

// Parsed numbers of a send or post, plus the window that receives them.
struct MessageArgs {
  std::uint32_t message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  Hwnd target = 0;
};

// The message may use the full unsigned 32-bit range. wParam and lParam are limited to plus or
// minus 2^62 and then cast to the platform types. The target is looked up only after all numbers
// parse, so a bad number is reported even when no window exists. This lookup passes false where
// cmdKey passes true.
std::optional<MessageArgs> messageArgs(const Args& a, std::string* e) {
  MessageArgs m;
  auto message = integerArg(a, 0, "the message number", 0, 0xFFFFFFFFll, e);
  if (!message) return std::nullopt;
  m.message = static_cast<std::uint32_t>(*message);
  constexpr long long kMax = (1ll << 62);
  if (a.size() > 1) {
    auto w = integerArg(a, 1, "wParam", -kMax, kMax, e);
    if (!w) return std::nullopt;
    m.wParam = static_cast<WParam>(*w);
  }
  if (a.size() > 2) {
    auto l = integerArg(a, 2, "lParam", -kMax, kMax, e);
    if (!l) return std::nullopt;
    m.lParam = static_cast<LParam>(*l);
  }
  m.target = mcsdk::ui::activeDialog(false);
  if (m.target == 0) {
    if (e) *e = "the add-in has no window";
    return std::nullopt;
  }
  return m;
}

// The message is printed through hexText. wParam goes through a signed 64-bit cast, and lParam is
// printed as is.
std::string messageText(const MessageArgs& m) {
  return mcsdk::ui::hexText(m.message) + " " + std::to_string(static_cast<std::int64_t>(m.wParam)) +
         " " + std::to_string(m.lParam);
}

}  // namespace

// The message is sent right away and the handler's result is printed after the message text.
bool Session::cmdSend(const Args& a, std::string* e) {
  auto m = messageArgs(a, e);
  if (!m) return false;
  LResult result = platform::sendMessage(m->target, m->message, m->wParam, m->lParam);
  emitLine("send: " + messageText(*m) + " -> " + std::to_string(result));
  return true;
}

// Prints nothing on success. A refused post reports the platform's last error.
bool Session::cmdPost(const Args& a, std::string* e) {
  auto m = messageArgs(a, e);
  if (!m) return false;
  if (!platform::postMessage(m->target, m->message, m->wParam, m->lParam)) {
    if (e) *e = "the message cannot be posted: " + platform::lastError();
    return false;
  }
  return true;
}

// At most one day (86400000 ms) per step. Errors from the loop's advance are passed through.
bool Session::cmdAdvance(const Args& a, std::string* e) {
  auto ms = integerArg(a, 0, "the time in ms", 0, 86400000, e);
  return ms && loop_.advance(static_cast<std::uint32_t>(*ms), e);
}

// "default" clears the fixed answer by passing nullopt. Any other word must be one of the seven
// names.
bool Session::cmdAnswer(const Args& a, std::string* e) {
  static constexpr std::pair<const char*, int> kAnswers[] = {
      {"ok", IDOK},       {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
      {"ignore", IDIGNORE}, {"yes", IDYES},      {"no", IDNO}};
  if (a[0].text == "default") {
    mcsdk::ui::setMessageBoxAnswer(std::nullopt);
    return true;
  }
  for (const auto& [answerName, id] : kAnswers) {
    if (a[0].text == answerName) {
      mcsdk::ui::setMessageBoxAnswer(id);
      return true;
    }
  }
  if (e) *e = "unknown answer \"" + a[0].text + "\"";
  return false;
}

// With no words it prints "echo: " followed by nothing.
bool Session::cmdEcho(const Args& a, std::string*) {
  emitLine("echo: " + joinWords(a, 0));
  return true;
}

// Emits each help row as its own line by cutting at each "\n". Every row ends in "\n", so the loop
// stops after the last row and never emits an empty line.
bool Session::cmdHelp(const Args&, std::string*) {
  std::string text = commandHelp();
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    emitLine(text.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

// Only sets the flag. The caller sees it through quitRequested and is the one that runs shutdown.
bool Session::cmdQuit(const Args&, std::string*) {
  quit_ = true;
  return true;
}

}  // namespace mchost
