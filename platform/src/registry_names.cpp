/*
 * Folds registry names to upper case for comparison and splits and joins backslash-separated key
 * paths. foldName takes a byte-wise path for pure ASCII and otherwise decodes code points and maps
 * each through a C.UTF-8 locale. KeyPath's folded forms are the texts the store compares.
 */
#include "registry_names.h"

#include <locale.h>
#include <wctype.h>

#include "codepage_utf8.h"

namespace tarvik::platform::detail {
namespace {

// A C.UTF-8 locale for the case mapping, independent of the program's global locale.
locale_t caseLocale() {
  // Created once; when the locale is missing the result is null and non-ASCII letters stay as
  // written.
  static const locale_t loc = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return loc;
}

}  // namespace

std::string foldName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  bool ascii = true;
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
    out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  // Pure ASCII needs only the byte-wise mapping; any byte of 0x80 or above restarts the fold by
  // code point.
  if (ascii) return out;

  out.clear();
  for (std::size_t i = 0; i < name.size();) {
    const Utf8Step step = decodeUtf8(name, i);
    i += step.length;
    char32_t cp = step.codePoint;
    if (cp < 0x80) {
      if (cp >= 'a' && cp <= 'z') cp = cp - 'a' + 'A';
    } else if (locale_t loc = caseLocale()) {
      const auto upper = static_cast<char32_t>(::towupper_l(static_cast<wint_t>(cp), loc));
      // A result that is a surrogate or beyond 0x10FFFF is not a code point UTF-8 can carry, so
      // the letter stays unchanged.
      if (upper < 0xD800 || (upper > 0xDFFF && upper <= 0x10FFFF)) cp = upper;
    }
    appendUtf8(out, cp);
  }
  return out;
}

std::string KeyPath::text() const {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out.push_back('\\');
    out += p;
  }
  return out;
}

std::string KeyPath::folded() const { return foldName(text()); }

std::string KeyPath::parentFolded() const {
  // A top-level key's parent is the root, whose folded text is empty.
  if (parts.size() <= 1) return {};
  KeyPath parent{std::vector<std::string>(parts.begin(), parts.end() - 1)};
  return parent.folded();
}

KeyPath parseKeyPath(std::string_view path) {
  KeyPath out;
  std::size_t start = 0;
  // The `<=` lets the text after the last separator count as a part: "A\\B\" gives the parts A and
  // B.
  while (start <= path.size()) {
    std::size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) out.parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

}  // namespace tarvik::platform::detail
