// The text form of dialog templates (see ParseDialogTemplate).
#include <string>
#include <vector>

#include "mcsdk/ui/resources.h"
#include "mcsdk/ui/text_words.h"

namespace {

struct StyleName {
  const char* name;
  std::uint32_t value;
};

constexpr StyleName kStyleNames[] = {
    {"WS_POPUP", WS_POPUP},
    {"WS_CHILD", WS_CHILD},
    {"WS_VISIBLE", WS_VISIBLE},
    {"WS_DISABLED", WS_DISABLED},
    {"WS_CAPTION", WS_CAPTION},
    {"WS_BORDER", WS_BORDER},
    {"WS_SYSMENU", WS_SYSMENU},
    {"WS_GROUP", WS_GROUP},
    {"WS_TABSTOP", WS_TABSTOP},
    {"DS_ABSALIGN", DS_ABSALIGN},
    {"DS_LOCALEDIT", DS_LOCALEDIT},
    {"DS_SETFONT", DS_SETFONT},
    {"DS_MODALFRAME", DS_MODALFRAME},
    {"DS_SETFOREGROUND", DS_SETFOREGROUND},
    {"WS_EX_TOPMOST", WS_EX_TOPMOST},
    {"WS_EX_TRANSPARENT", WS_EX_TRANSPARENT},
    {"WS_EX_TOOLWINDOW", WS_EX_TOOLWINDOW},
    {"WS_EX_APPWINDOW", WS_EX_APPWINDOW},
    {"WS_EX_LAYERED", WS_EX_LAYERED},
    {"WS_EX_NOACTIVATE", WS_EX_NOACTIVATE},
    {"BS_BITMAP", BS_BITMAP},
    {"SS_CENTER", SS_CENTER},
    {"SS_BITMAP", SS_BITMAP},
    {"SS_CENTERIMAGE", SS_CENTERIMAGE},
    {"SS_REALSIZEIMAGE", SS_REALSIZEIMAGE},
};

using mcsdk::ui::parseInteger;
using Token = mcsdk::ui::Word;

// Quoted tokens are never numbers. The range of ±0xFFFFFFFF accepts both signed and unsigned
// 32-bit values, so a style or id can be written either way before it is narrowed by the caller.
bool parseInt(const Token& token, long long& value) {
  if (token.quoted) return false;
  auto v = parseInteger(token.text, -0xFFFFFFFFll, 0xFFFFFFFFll);
  if (!v) return false;
  value = *v;
  return true;
}

// Coordinates are limited to ±1000000, so the later cast to int cannot overflow; a value such as
// 2000000 gives false, like a non-number does.
bool parseCoordinate(const Token& token, int& value) {
  long long v = 0;
  if (!parseInt(token, v) || v < -1000000 || v > 1000000) return false;
  value = static_cast<int>(v);
  return true;
}

// Each part between bars is trimmed of spaces and ORed into `value`, which starts from zero. A
// part is either a name from kStyleNames or a non-negative integer. For example, "WS_CHILD | 8"
// gives WS_CHILD|8, while "-1" or an unknown name stops with an error naming that part.
bool parseStyle(std::string_view text, std::uint32_t& value, std::string& error) {
  value = 0;
  std::size_t start = 0;
  // The bound is <= rather than <, so a part after the last bar, even an empty one, is still
  // checked.
  while (start <= text.size()) {
    std::size_t bar = text.find('|', start);
    std::string_view part = text.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
    while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
    while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
    long long number = 0;
    bool known = false;
    for (const auto& s : kStyleNames) {
      if (part == s.name) {
        value |= s.value;
        known = true;
      }
    }
    if (!known) {
      if (parseInt(Token{std::string(part), false}, number) && number >= 0) {
        value |= static_cast<std::uint32_t>(number);
      } else {
        error = "unknown style \"" + std::string(part) + "\"";
        return false;
      }
    }
    // After the last part has no bar following it, the loop ends here, not through the loop
    // condition.
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return true;
}

// The words are concatenated with nothing between them. If the words were split at spaces,
// "WS_CHILD | WS_VISIBLE" comes back as "WS_CHILD|WS_VISIBLE", which parseStyle reads as one text.
std::string joined(const std::vector<Token>& tokens, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < tokens.size(); ++i) out += tokens[i].text;
  return out;
}

// Reads one statement into `t`; false with a message.
bool parseStatement(const std::vector<Token>& tokens, DialogTemplate& t, bool& sawDialog,
                    std::string& error) {
  // The caller only passes lines with at least one token, so tokens[0] exists.
  const std::string& keyword = tokens[0].text;
  std::size_t n = tokens.size();
  // A later "dialog" statement is also accepted and overwrites the id and rectangle already read.
  if (keyword == "dialog") {
    long long id = 0;
    if (n != 6 || !parseInt(tokens[1], id) || !parseCoordinate(tokens[2], t.x) ||
        !parseCoordinate(tokens[3], t.y) || !parseCoordinate(tokens[4], t.cx) ||
        !parseCoordinate(tokens[5], t.cy)) {
      error = "expected: dialog ID X Y CX CY";
      return false;
    }
    t.id = static_cast<int>(id);
    sawDialog = true;
    return true;
  }
  // Every other statement needs an earlier "dialog", so a template cannot start with controls or
  // properties.
  if (!sawDialog) {
    error = "the first statement must be \"dialog\"";
    return false;
  }
  if (keyword == "class" || keyword == "caption") {
    if (n != 2 || !tokens[1].quoted) {
      error = "expected: " + keyword + " \"TEXT\"";
      return false;
    }
    (keyword == "class" ? t.className : t.caption) = tokens[1].text;
    return true;
  }
  // Unlike control styles, this form takes all remaining words, so spaces around the bars are
  // allowed here.
  if (keyword == "style" || keyword == "exstyle") {
    if (n < 2) {
      error = "expected: " + keyword + " NAME|NAME...";
      return false;
    }
    return parseStyle(joined(tokens, 1), keyword == "style" ? t.style : t.exStyle, error);
  }
  if (keyword == "font") {
    if (n != 3 || !tokens[1].quoted || !parseCoordinate(tokens[2], t.fontPoints)) {
      error = "expected: font \"NAME\" POINTS";
      return false;
    }
    t.fontName = tokens[1].text;
    return true;
  }
  if (keyword == "control") {
    DialogControl c;
    long long id = 0;
    // Between 8 and 10 tokens are required. KIND must be a bare word and TEXT a quoted one.
    if (n < 8 || n > 10 || !parseInt(tokens[1], id) || tokens[2].quoted || !tokens[3].quoted ||
        !parseCoordinate(tokens[4], c.x) || !parseCoordinate(tokens[5], c.y) ||
        !parseCoordinate(tokens[6], c.cx) || !parseCoordinate(tokens[7], c.cy)) {
      error = "expected: control ID KIND \"TEXT\" X Y CX CY [STYLE [EXSTYLE]]";
      return false;
    }
    c.id = static_cast<int>(id);
    c.kind = tokens[2].text;
    c.text = tokens[3].text;
    // The optional control styles are single tokens and are not joined, so each must be written
    // without spaces.
    if (n > 8 && !parseStyle(tokens[8].text, c.style, error)) return false;
    if (n > 9 && !parseStyle(tokens[9].text, c.exStyle, error)) return false;
    t.controls.push_back(std::move(c));
    return true;
  }
  error = "unknown statement \"" + keyword + "\"";
  return false;
}

}  // namespace

std::optional<DialogTemplate> ParseDialogTemplate(std::string_view text, std::string* error) {
  DialogTemplate t;
  bool sawDialog = false;
  int lineNumber = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // At the final line, start moves past the end, so a text ending in a newline does not give an
    // extra empty line.
    start = end + 1;
    ++lineNumber;
    std::vector<Token> tokens;
    std::string message;
    if (!mcsdk::ui::splitWords(line, tokens, &message) ||
        (!tokens.empty() && !parseStatement(tokens, t, sawDialog, message))) {
      if (error) *error = "line " + std::to_string(lineNumber) + ": " + message;
      return std::nullopt;
    }
  }
  // A text with only blank lines gets here without any statement having been read.
  if (!sawDialog) {
    if (error) *error = "no \"dialog\" statement";
    return std::nullopt;
  }
  return t;
}
