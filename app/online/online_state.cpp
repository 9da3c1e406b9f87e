/*
 * Holds the process's single shared OnlineState and formats GUIDs in braced upper case.
 */
#include "online/online_state.h"

namespace tarvik::online {

OnlineState& onlineState() {
  static OnlineState state;
  return state;
}

QString guidText(const QUuid& id) { return id.toString(QUuid::WithBraces).toUpper(); }

}  // namespace tarvik::online
