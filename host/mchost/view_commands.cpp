// mchost's commands for the graphics view: the user's cursor and events, the view's
// settings, and calls of the add-in's cursor and repaint exports.
#include <charconv>
#include <cstdint>
#include <string>
#include <system_error>

#include "mcsdk/Graphics.h"
#include "mcsdk/ui/graphics_view.h"
#include "mcsdk/ui/host_ui.h"
#include "session.h"

namespace mchost {

using mcsdk::ui::emitLine;

namespace {

// The shortest text that reads back as the same double, "." as the decimal mark.
std::string numberText(double value) {
  // 32 characters hold any double's shortest round-trip text. If the conversion fails anyway, "?"
  // is returned.
  char buffer[32];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return ec == std::errc{} ? std::string(buffer, end) : std::string("?");
}

// A finite decimal number ("." as the mark, an optional leading "-").
bool parseNumber(const std::string& text, double& out) {
  // The first-character check turns away a leading "+", spaces and empty text. Fixed format plus
  // the full-length check turns away exponents and trailing text, so "1e3" and "2.5mm" both fail.
  const char* first = text.data();
  const char* last = first + text.size();
  if (first == last || (*first != '-' && *first != '.' && (*first < '0' || *first > '9'))) return false;
  const auto [end, ec] = std::from_chars(first, last, out, std::chars_format::fixed);
  return ec == std::errc{} && end == last;
}

}  // namespace

// With no words it only prints the position. With one word it fails. With two it moves the cursor
// and prints the position read back from the view, not the numbers given. Y is parsed only when X
// is valid, so the error names the first bad word.
bool Session::cmdCursor(const Args& a, std::string* e) {
  if (a.size() == 1) {
    if (e) *e = "X and Y, or neither";
    return false;
  }
  if (a.size() == 2) {
    const auto x = integerArg(a, 0, "X", INT32_MIN, INT32_MAX, e);
    const auto y = x ? integerArg(a, 1, "Y", INT32_MIN, INT32_MAX, e) : std::nullopt;
    if (!y) return false;
    mcsdk::ui::moveViewCursor(static_cast<int>(*x), static_cast<int>(*y));
  }
  const McCursorPoint p = mcsdk::ui::viewCursor();
  emitLine("view: cursor at " + std::to_string(p.x) + "," + std::to_string(p.y));
  return true;
}

// Starts from the current settings, so words left off keep their values. The view number must be
// at least 1. Settings are applied only after every word has parsed, so a bad depth or map word
// changes nothing. The output includes the repaint count at that moment.
bool Session::cmdView(const Args& a, std::string* e) {
  auto settings = mcsdk::ui::viewSettings();
  if (!a.empty()) {
    const auto view = integerArg(a, 0, "the view number", 1, INT32_MAX, e);
    if (!view) return false;
    settings.graphicsView = static_cast<int>(*view);
  }
  if (a.size() > 1 && !parseNumber(a[1].text, settings.constructionDepth)) {
    if (e) *e = "the depth is no number: \"" + a[1].text + "\"";
    return false;
  }
  if (a.size() > 2) {
    if (a[2].text != "map" && a[2].text != "nomap") {
      if (e) *e = "map or nomap, not \"" + a[2].text + "\"";
      return false;
    }
    settings.cursorMapping = a[2].text == "map";
  }
  mcsdk::ui::setViewSettings(settings);
  emitLine("view: " + std::to_string(settings.graphicsView) + " depth=" + numberText(settings.constructionDepth) +
           " map=" + (settings.cursorMapping ? "1" : "0") + " repaints=" + std::to_string(mcsdk::ui::repaintCount()));
  return true;
}

// Coordinates are limited to the 16-bit range that pos stores. The word count must fit the kind,
// so "click 5" and "key 1 2" both fail. The event is only queued here.
bool Session::cmdViewEvent(const Args& a, std::string* e) {
  mc_event event;
  if (a[0].text == "click" && a.size() == 3) {
    const auto x = integerArg(a, 1, "X", INT16_MIN, INT16_MAX, e);
    const auto y = x ? integerArg(a, 2, "Y", INT16_MIN, INT16_MAX, e) : std::nullopt;
    if (!y) return false;
    event.kind = kEventPosition;
    event.pos = {static_cast<std::int16_t>(*x), static_cast<std::int16_t>(*y)};
  } else if (a[0].text == "key" && a.size() == 2) {
    const auto code = integerArg(a, 1, "the key code", 0, INT32_MAX, e);
    if (!code) return false;
    event.kind = kEventKey;
    event.key = static_cast<int>(*code);
  } else {
    if (e) *e = "expected click X Y or key CODE";
    return false;
  }
  mcsdk::ui::queueViewEvent(event);
  return true;
}

// The named export is called as int(double* point, double* matrix, int flag), so it receives 3 and
// 9 doubles. The flag defaults to 0. The symbol is looked up directly and called with that
// signature whatever the export really takes.
bool Session::cmdPick(const Args& a, std::string* e) {
  if (!requireAddIn(e)) return false;
  int flag = 0;
  if (a.size() > 1) {
    const auto v = integerArg(a, 1, "the repaint flag", INT32_MIN, INT32_MAX, e);
    if (!v) return false;
    flag = static_cast<int>(*v);
  }
  using CursorExport = int (*)(double*, double*, int);
  void* symbol = addIn_->symbol(a[0].text);
  if (symbol == nullptr) {
    if (e) *e = "the add-in has no export " + a[0].text;
    return false;
  }
  const auto entry = reinterpret_cast<CursorExport>(symbol);
  // Outputs the export leaves untouched show the zeros they start with.
  double point[3] = {0, 0, 0};
  double matrix[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
  const int result = entry(point, matrix, flag);
  std::string line = "pick: " + a[0].text + "(" + std::to_string(flag) + ") -> " + std::to_string(result) + " point=";
  for (int i = 0; i < 3; ++i) line += (i ? "," : "") + numberText(point[i]);
  line += " matrix=";
  for (int i = 0; i < 9; ++i) line += (i ? "," : "") + numberText(matrix[i]);
  emitLine(line);
  return true;
}

// The export is called with no arguments and no result. RepaintGraphics is used when no name is
// given.
bool Session::cmdRepaint(const Args& a, std::string* e) {
  if (!requireAddIn(e)) return false;
  const std::string name = a.empty() ? "RepaintGraphics" : a[0].text;
  void* symbol = addIn_->symbol(name);
  if (symbol == nullptr) {
    if (e) *e = "the add-in has no export " + name;
    return false;
  }
  reinterpret_cast<void (*)()>(symbol)();
  emitLine("call: " + name + "()");
  return true;
}

}  // namespace mchost
