#pragma once
// One run of the host: the loaded add-in, the loop and the commands of the script
// language.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "addin_library.h"
#include "mcsdk/ui/host_loop.h"
#include "mcsdk/ui/text_words.h"
#include "mcsdk/ui/win_types.h"

namespace mchost {

// The host's version number, handed to the add-in's m_version. An add-in is accepted
// when its answer has the same major version (the number divided by 100).
inline constexpr int kHostVersion = 2200;

struct SessionOptions {
  bool virtualClock = false;
  std::string addIn;  // empty: run without an add-in
  int hostVersion = kHostVersion;
  std::optional<Rect> mainWindowRect;
};

using Args = std::vector<mcsdk::ui::Word>;

class Session {
 public:
  explicit Session(const SessionOptions& options);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Creates the main window, loads the add-in, checks m_version, calls m_open.
  bool start(std::string* error);
  // Runs one command (its words; the first is the command name).
  bool execute(const Args& words, std::string* error);
  bool quitRequested() const { return quit_; }
  // Notification 38, m_close, then the library is unloaded; windows the add-in left
  // alive are destroyed and reported. False when something failed on the way.
  bool shutdown(std::string* error);
  mcsdk::ui::HostLoop& loop() { return loop_; }

  // The command reference (for --help and "help").
  static std::string commandHelp();

  // --- commands (each gets the words after the command name) ---
  bool cmdOpen(const Args& a, std::string* e);
  bool cmdClose(const Args& a, std::string* e);
  bool cmdNew(const Args& a, std::string* e);
  bool cmdSave(const Args& a, std::string* e);
  bool cmdSession(const Args& a, std::string* e);
  bool cmdMain(const Args& a, std::string* e);
  bool cmdCall(const Args& a, std::string* e);
  bool cmdNotify(const Args& a, std::string* e);
  bool cmdTools(const Args& a, std::string* e);
  bool cmdGroups(const Args& a, std::string* e);
  bool cmdOps(const Args& a, std::string* e);
  bool cmdAddGroup(const Args& a, std::string* e);
  bool cmdAddOp(const Args& a, std::string* e);
  bool cmdRemoveOp(const Args& a, std::string* e);
  bool cmdSetGroup(const Args& a, std::string* e);
  bool cmdDraw(const Args& a, std::string* e);
  bool cmdLevel(const Args& a, std::string* e);
  bool cmdRefuseAdds(const Args& a, std::string* e);
  bool cmdLayerImport(const Args& a, std::string* e);
  bool cmdToolManager(const Args& a, std::string* e);
  bool cmdCursor(const Args& a, std::string* e);
  bool cmdView(const Args& a, std::string* e);
  bool cmdViewEvent(const Args& a, std::string* e);
  bool cmdPick(const Args& a, std::string* e);
  bool cmdRepaint(const Args& a, std::string* e);
  bool cmdPump(const Args& a, std::string* e);
  bool cmdWaitWindow(const Args& a, std::string* e);
  bool cmdWaitModified(const Args& a, std::string* e);
  bool cmdKey(const Args& a, std::string* e);
  bool cmdSend(const Args& a, std::string* e);
  bool cmdPost(const Args& a, std::string* e);
  bool cmdAdvance(const Args& a, std::string* e);
  bool cmdAnswer(const Args& a, std::string* e);
  bool cmdEcho(const Args& a, std::string* e);
  bool cmdHelp(const Args& a, std::string* e);
  bool cmdQuit(const Args& a, std::string* e);

 private:
  bool requireAddIn(std::string* error) const;
  // m_notify with `code` when the add-in has one; `required`: a missing one is an error.
  bool notify(int code, bool required, std::string* error);
  bool callExport(const std::string& name, int argument, std::string* error);

  SessionOptions options_;
  mcsdk::ui::HostLoop loop_;
  std::unique_ptr<AddInLibrary> addIn_;
  bool quit_ = false;
  // True until the first open, new or close: the empty part of the start was never used.
  bool initialPart_ = true;
};

// Whole-number arguments of commands: nullopt with a message naming the argument.
std::optional<long long> integerArg(const Args& args, std::size_t index, const char* what,
                                    long long min, long long max, std::string* error);

}  // namespace mchost
