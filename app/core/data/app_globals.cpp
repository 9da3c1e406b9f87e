/*
 * Keeps each status panel's text, hint and image. After every setter, the panel's one listener, if
 * set, is called with the whole panel state.
 */
#include "core/data/app_globals.h"

#include "core/data/app_constants.h"
#include "core/texts/text_table.h"

namespace tarvik::app {

void StatusPanelState::setText(const QString& text, const QString& hint) {
  text_ = text;
  hint_ = hint;
  notify();
}

void StatusPanelState::setImageIndex(int index) {
  imageIndex_ = index;
  notify();
}

void StatusPanelState::setListener(Listener listener) { listener_ = std::move(listener); }

void StatusPanelState::notify() {
  if (listener_) listener_(*this);
}

AppGlobals::AppGlobals() : LanguageCode(kDefaultLanguageCode) {}
AppGlobals::~AppGlobals() = default;

AppGlobals& appGlobals() {
  // A function-local static: built on the first call and the same object for every later call.
  static AppGlobals globals;
  return globals;
}

}  // namespace tarvik::app
