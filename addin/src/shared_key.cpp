/*
 * Publishes the add-in's and host's window handles in the shared key. The write runs only when the
 * key opened; a failed open and a failed write share one log line and return false.
 */
#include "shared_key.h"

#include <string>

#include "addin_log.h"
#include "tarvik/protocol/records.h"

namespace zor {

namespace pf = tarvik::platform;
namespace proto = tarvik::protocol;

bool registerWindowHandles(pf::Hwnd client, pf::Hwnd host) {
  pf::RegStatus status = pf::RegStatus::Ok;
  auto key = proto::openSharedKeyForWrite(&status);
  if (key) status = proto::writeWindowHandles(*key, {client, host});
  if (!key || status != pf::RegStatus::Ok) {
    logLine(std::string("cannot publish the window handles: ") + pf::toString(status));
    return false;
  }
  return true;
}

}  // namespace zor
