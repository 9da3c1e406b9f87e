#pragma once
// How a start of TarvikApp is decided: the first command-line argument, and for a start
// by hand the access prompt checked against the installation's StandAlonePassword.
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <string_view>

#include "tarvik/protocol/messages.h"

namespace tarvik::app {

class AccessPrompt;

inline const QString kAccessPromptCaption = QStringLiteral("StandAllone Orbendat");
inline const QString kAccessPromptText = QStringLiteral("Passwort:");
// The value under HKEY_LOCAL_MACHINE AppRegKey: a crypt(3) hash string, never the
// password in clear.
inline constexpr std::string_view kStandAlonePasswordValue = "StandAlonePassword";

// The first argument after the program name, or empty when there is none.
QString firstArgument(const QStringList& arguments);

// True when `entry` hashes to `storedHash` with crypt(3). An empty or malformed hash,
// or one crypt cannot handle, lets no entry in.
bool passwordMatches(const std::string& entry, const std::string& storedHash);

// The installation's hash; nullopt when the value is absent, empty, of another type than
// text, or the key cannot be read.
std::optional<std::string> readStandAlonePasswordHash();

struct StartDecision {
  protocol::StartMode mode = protocol::StartMode::Manual;
  bool ShowOnStart = false;
  bool StartAllowed = false;
};

// Decides the start from the first argument. A start by hand asks `prompt`; only then is
// the installation's hash read (through `readHash`) and the entry checked. A wrong or
// cancelled entry gives StartAllowed false.
StartDecision decideStart(const QString& firstArg, AccessPrompt& prompt,
                          std::optional<std::string> (*readHash)() = &readStandAlonePasswordHash);

}  // namespace tarvik::app
