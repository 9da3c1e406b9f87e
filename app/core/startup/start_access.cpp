/*
 * Decides whether and how a start goes on. decideStart maps the first argument to a start mode and
 * lets shown and silent starts through at once. For any other start it asks the prompt, reads the
 * stored crypt hash only after an entry was given, and lets the start in, shown, only when
 * passwordMatches accepts the entry.
 */
#include "core/startup/start_access.h"

#include <crypt.h>

#include <cstring>
#include <memory>

#include "core/data/app_constants.h"
#include "core/base/message_boxes.h"
#include "tarvik/platform/registry.h"

namespace tarvik::app {

QString firstArgument(const QStringList& arguments) {
  return arguments.size() > 1 ? arguments.at(1) : QString();
}

bool passwordMatches(const std::string& entry, const std::string& storedHash) {
  // A valid setting starts with "$" (or is a traditional two-character salt); crypt
  // answers a failure with a text that starts with "*", which must never match.
  if (storedHash.empty() || storedHash.front() == '*') return false;
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof(crypt_data));
  // crypt_rn hashes the entry with the method and salt taken from the stored hash, working in the
  // zeroed crypt_data rather than a shared static buffer; the right entry reproduces the stored
  // hash exactly.
  const char* hashed = crypt_rn(entry.c_str(), storedHash.c_str(), data.get(), sizeof(crypt_data));
  if (!hashed || hashed[0] == '*') return false;
  const std::size_t n = std::strlen(hashed);
  // Different lengths cannot match, and the check keeps the loop below within the bounds of
  // storedHash.
  if (n != storedHash.size()) return false;
  // Compare without an early exit.
  unsigned char diff = 0;
  for (std::size_t i = 0; i < n; ++i)
    diff |= static_cast<unsigned char>(hashed[i] ^ storedHash[i]);
  return diff == 0;
}

std::optional<std::string> readStandAlonePasswordHash() {
  auto key = platform::RegKey::open(platform::Hive::LocalMachine, AppRegKey.toStdString(),
                                    platform::OpenMode::OpenReadOnly);
  if (!key) return std::nullopt;
  std::string hash;
  if (key->readTextChecked(kStandAlonePasswordValue, hash) != platform::RegStatus::Ok)
    return std::nullopt;
  // An empty value counts as absent, so decideStart lets no entry in.
  if (hash.empty()) return std::nullopt;
  return hash;
}

StartDecision decideStart(const QString& firstArg, AccessPrompt& prompt,
                          std::optional<std::string> (*readHash)()) {
  StartDecision d;
  d.mode = protocol::startModeFromArgument(firstArg.toStdString());
  d.ShowOnStart = d.mode == protocol::StartMode::Shown;
  d.StartAllowed = d.ShowOnStart || d.mode == protocol::StartMode::Silent;
  if (d.StartAllowed) return d;

  const std::optional<QString> entry = prompt.ask(kAccessPromptCaption, kAccessPromptText);
  if (!entry) return d;  // cancelled: no entry, nothing read
  const std::optional<std::string> hash = readHash();
  if (hash && passwordMatches(entry->toStdString(), *hash)) {
    d.StartAllowed = true;
    d.ShowOnStart = true;
  }
  return d;
}

}  // namespace tarvik::app
