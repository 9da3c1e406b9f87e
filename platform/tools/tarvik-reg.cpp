// tarvik-reg: reads and writes the registry hives from the command line (installers,
// tests, the demo, people). See usage() for the commands and the export format.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tarvik/platform/codepage.h"
#include "tarvik/platform/registry.h"

using namespace tarvik::platform;

namespace {

// The three exit statuses that main and every command return, matching the meanings listed at the
// end of the usage text: 1 covers both a missing key or value and a registry failure, 2 only bad
// arguments.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Printed in full by --help (to standard output) and by usageError when no command was recognised
// (to standard error).
const char kUsage[] =
    R"(usage: tarvik-reg <command> ...

  query KEY [NAME]           show a key's values and subkeys, or the one value NAME
  query --data KEY NAME      print only the value's data (text, decimal number or hex)
  add KEY                    create the key (and its parents)
  add KEY NAME TYPE DATA     write a value; the key is created when missing
  delete KEY [NAME]          delete the value NAME, or the key with all its subkeys
  export KEY [FILE]          write the key and its subkeys as text (to standard output
                             without FILE); `import` reads it back
  import FILE                write every key and value of an exported text ("-" reads
                             standard input)

KEY   HKCU\path or HKLM\path (also HKEY_CURRENT_USER\..., HKEY_LOCAL_MACHINE\...);
      quote it in the shell: 'HKLM\Software\TarvikGroup'
NAME  a value name; "" is the key's default value
TYPE  REG_SZ         text, stored as UTF-16LE with its terminating null
      REG_SZ_NOTERM  text, stored without the terminating null
      REG_DWORD      32-bit number: decimal (negative allowed) or hexadecimal with 0x
      REG_QWORD      64-bit number, likewise
      REG_BINARY     hexadecimal bytes, e.g. 0a1bff or 0a,1b,ff
      REG_DOUBLE     a decimal number such as 12.5, stored as REG_BINARY of 8 bytes
                     (an IEEE 754 double, little-endian)

The hives live in the folders that TARVIK_ROOT selects (see platform/README.md).
Exit status: 0 done, 1 key or value not found or the registry failed, 2 bad usage.

Export format: one "[HIVE\path]" line per key, then one line per value:
  "Name"=sz:"text"   "Name"=sz-noterm:"text"   "Name"=dword:0000002a
  "Name"=qword:0000000100000002   "Name"=hex:00,01,ff   "Name"=hex(N):..  (type number N)
In quoted texts \\ \" \n \r \t and \xHH stand for themselves; lines starting with ";"
or "#" are comments.
)";

// The whole usage when no command was recognised, else the reason and a hint.
int usageError(const std::string& why, bool full = false) {
  std::cerr << "tarvik-reg: " << why << "\n";
  if (full)
    std::cerr << "\n" << kUsage;
  else
    std::cerr << "(tarvik-reg --help shows the commands, types and formats)\n";
  return kExitUsage;
}

// Always returns kExitFailed, so callers can write `return failure(...)`. The registry's last
// error text is added in parentheses except for a NotFound with no recorded text, which keeps a
// plain "not found" free of empty parentheses.
int failure(const std::string& what, RegStatus status) {
  std::cerr << "tarvik-reg: " << what << ": " << toString(status);
  if (status != RegStatus::NotFound || !lastRegistryError().empty())
    std::cerr << " (" << lastRegistryError() << ")";
  std::cerr << "\n";
  return kExitFailed;
}

// A parsed key: the hive and a backslash-separated path with no trailing backslash; an empty path
// is the hive's root. text() rebuilds the printed form from hiveName, so a key typed with a long
// hive name is shown with whatever name hiveName gives.
struct KeyName {
  Hive hive;
  std::string path;
  std::string text() const {
    return path.empty() ? hiveName(hive) : std::string(hiveName(hive)) + "\\" + path;
  }
};

// Splits at the first backslash only; with no backslash substr(0, npos) takes the whole text, so
// "HKCU" alone names the root with an empty path. Trailing backslashes are dropped, e.g.
// "HKCU\Soft\\" gives path "Soft". Returns nullopt when hiveFromName rejects the part before the
// backslash.
std::optional<KeyName> parseKeyName(std::string_view text) {
  const std::size_t sep = text.find('\\');
  std::optional<Hive> hive = hiveFromName(text.substr(0, sep));
  if (!hive) return std::nullopt;
  std::string path = sep == std::string_view::npos ? std::string() : std::string(text.substr(sep + 1));
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return KeyName{*hive, path};
}

// ---- value data as text -----------------------------------------------------------

using Bytes = std::vector<std::uint8_t>;

// Two lowercase digits per byte, high nibble first, with the separator only between bytes: {0x0a,
// 0xff} with "," gives "0a,ff"; empty data gives "".
std::string hexBytes(const Bytes& data, const char* separator) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i > 0) out += separator;
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 15]);
  }
  return out;
}

// Lowercase hexadecimal without a prefix, left-padded with zeros up to `width` and never
// truncated: 42 with width 8 gives "0000002a", with width 0 just "2a". A 64-bit value needs at
// most 16 digits, well inside buf.
std::string hexNumber(std::uint64_t value, int width) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, 16);
  std::string digits(buf, end);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

Bytes utf16le(std::string_view utf8, bool terminator) { return utf8ToUtf16leBytes(utf8, terminator); }
std::string textOf(const Bytes& data) { return utf16leBytesToUtf8(data); }

// Copies the first sizeof(T) bytes in host byte order. Every caller checks the data's size first,
// since a shorter buffer would be read past its end.
template <typename T>
T leading(const Bytes& data) {
  T value{};
  std::memcpy(&value, data.data(), sizeof value);
  return value;
}

// Returns nullptr for any type not listed, which typeText turns into "REG_TYPE_<number>".
// REG_DOUBLE and REG_SZ_NOTERM have no entry because they are stored as Binary and Sz.
const char* typeName(RegType type) {
  switch (type) {
    case RegType::None: return "REG_NONE";
    case RegType::Sz: return "REG_SZ";
    case RegType::Binary: return "REG_BINARY";
    case RegType::Dword: return "REG_DWORD";
    case RegType::Qword: return "REG_QWORD";
  }
  return nullptr;
}

// to_chars without a precision gives the shortest text that reads back to the same double, e.g.
// 12.5 prints as "12.5", not "12.500000".
std::string shortestDouble(double value) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, end);
}

// The data as `query` shows it.
std::string display(const RegValue& v) {
  // A DWORD or QWORD of the right size shows both forms, e.g. 42 gives "0x2a (42)". A wrong size
  // falls through to plain hex. Every 8-byte Binary also gets a double reading, since REG_DOUBLE
  // is stored that way and the type alone cannot tell them apart.
  switch (v.type) {
    case RegType::Sz:
      return textOf(v.data);
    case RegType::Dword:
      if (v.data.size() == 4) {
        const auto n = leading<std::uint32_t>(v.data);
        return "0x" + hexNumber(n, 0) + " (" + std::to_string(n) + ")";
      }
      break;
    case RegType::Qword:
      if (v.data.size() == 8) {
        const auto n = leading<std::uint64_t>(v.data);
        return "0x" + hexNumber(n, 0) + " (" + std::to_string(n) + ")";
      }
      break;
    case RegType::Binary:
      if (v.data.size() == 8) return hexBytes(v.data, "") + " (as double: " + shortestDouble(leading<double>(v.data)) + ")";
      break;
    default:
      break;
  }
  return hexBytes(v.data, "");
}

// The data alone, for scripts.
std::string plainData(const RegValue& v) {
  // Numbers print as unsigned decimal, so a DWORD written as -1 reads back as 4294967295. Anything
  // else, including 8-byte Binary, is bare hex with no separators.
  if (v.type == RegType::Sz) return textOf(v.data);
  if (v.type == RegType::Dword && v.data.size() == 4) return std::to_string(leading<std::uint32_t>(v.data));
  if (v.type == RegType::Qword && v.data.size() == 8) return std::to_string(leading<std::uint64_t>(v.data));
  return hexBytes(v.data, "");
}

std::string typeText(RegType type) {
  if (const char* name = typeName(type)) return name;
  return "REG_TYPE_" + std::to_string(static_cast<std::uint32_t>(type));
}

// ---- parsing command-line data ----------------------------------------------------

bool parseInteger(std::string_view text, std::uint64_t max, std::int64_t min, std::uint64_t& out) {
  // The 0x form takes no sign and must not exceed max; "0x" alone is too short for this branch and
  // then fails the decimal parse at the "x". A leading "+" is rejected by from_chars in every
  // branch.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    auto [end, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), out, 16);
    return ec == std::errc() && end == text.data() + text.size() && out <= max;
  }
  // Negative text is read as int64, checked against min, then masked to the value's width: "-1"
  // for a DWORD gives 0xFFFFFFFF, "-2147483648" gives 0x80000000, and "-2147483649" is refused.
  if (!text.empty() && text[0] == '-') {
    std::int64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < min) return false;
    out = static_cast<std::uint64_t>(v) & max;  // two's complement in the value's width
    return true;
  }
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out <= max && !text.empty();
}

// Commas, spaces and colons are skipped anywhere, and digits pair up high nibble first: "0a,1b ff"
// gives {0x0a, 0x1b, 0xff}. An odd digit count is refused, while empty text gives an empty byte
// list, which is accepted.
std::optional<Bytes> parseHex(std::string_view text) {
  Bytes out;
  int pending = -1;
  for (char c : text) {
    if (c == ',' || c == ' ' || c == ':') continue;
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    if (pending < 0) {
      pending = d;
    } else {
      out.push_back(static_cast<std::uint8_t>(pending * 16 + d));
      pending = -1;
    }
  }
  if (pending >= 0) return std::nullopt;
  return out;
}

// A decimal number: digits with an optional sign, point and exponent (no inf, nan, hex).
std::optional<double> parseDecimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return std::nullopt;
  // from_chars for doubles rejects a leading "+", so one is stripped here; the character filter
  // before it is what keeps out "inf", "nan" and hexadecimal floats, which from_chars would
  // otherwise accept.
  std::string_view body = text[0] == '+' ? text.substr(1) : text;
  double v = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (ec != std::errc() || end != body.data() + body.size()) return std::nullopt;
  return v;
}

// The stored type and the exact bytes that add and import hand to RegKey::set.
struct TypedData {
  RegType type;
  Bytes data;
};

// Copies the value's bytes in host order, e.g. REG_DWORD 42 becomes 2a 00 00 00 on a little-endian
// host.
template <typename T>
Bytes bytesOf(T value) {
  Bytes out(sizeof value);
  std::memcpy(out.data(), &value, sizeof value);
  return out;
}

// Type names must match exactly, case included. On failure `why` holds the reason and nullopt is
// returned, which add reports as a usage error (exit 2). REG_SZ_NOTERM and REG_DOUBLE exist only
// here: they become Sz without the terminator and an 8-byte Binary.
std::optional<TypedData> parseTypedData(std::string_view type, std::string_view data, std::string& why) {
  std::uint64_t n = 0;
  if (type == "REG_SZ") return TypedData{RegType::Sz, utf16le(data, true)};
  if (type == "REG_SZ_NOTERM") return TypedData{RegType::Sz, utf16le(data, false)};
  if (type == "REG_DWORD") {
    // The limits let a DWORD be given as 0 to 4294967295, as 0x up to 0xffffffff, or as a negative
    // down to INT32_MIN, which is stored in two's complement.
    if (!parseInteger(data, 0xFFFFFFFFull, INT32_MIN, n)) {
      why = "not a 32-bit number: " + std::string(data);
      return std::nullopt;
    }
    return TypedData{RegType::Dword, bytesOf(static_cast<std::uint32_t>(n))};
  }
  if (type == "REG_QWORD") {
    if (!parseInteger(data, UINT64_MAX, INT64_MIN, n)) {
      why = "not a 64-bit number: " + std::string(data);
      return std::nullopt;
    }
    return TypedData{RegType::Qword, bytesOf(n)};
  }
  if (type == "REG_BINARY") {
    std::optional<Bytes> bytes = parseHex(data);
    if (!bytes) {
      why = "not hexadecimal bytes: " + std::string(data);
      return std::nullopt;
    }
    return TypedData{RegType::Binary, *bytes};
  }
  if (type == "REG_DOUBLE") {
    std::optional<double> v = parseDecimal(data);
    if (!v) {
      why = "not a decimal number: " + std::string(data);
      return std::nullopt;
    }
    return TypedData{RegType::Binary, bytesOf(*v)};
  }
  why = "unknown type " + std::string(type);
  return std::nullopt;
}

// ---- export format -----------------------------------------------------------------

std::string quoteText(std::string_view text) {
  static const char digits[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (b < 0x20 || b == 0x7F) {
          out += "\\x";
          out.push_back(digits[b >> 4]);
          out.push_back(digits[b & 15]);
        } else {
          out.push_back(c);
        }
    }
  }
  return out + "\"";
}

// Reads a quoted text at `pos`; advances `pos` past its closing quote.
std::optional<std::string> unquote(std::string_view line, std::size_t& pos) {
  if (pos >= line.size() || line[pos] != '"') return std::nullopt;
  std::string out;
  for (++pos; pos < line.size(); ++pos) {
    char c = line[pos];
    if (c == '"') {
      ++pos;
      return out;
    }
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (++pos >= line.size()) return std::nullopt;
    switch (line[pos]) {
      case '\\': out.push_back('\\'); break;
      case '"': out.push_back('"'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'x': {
        if (pos + 2 >= line.size()) return std::nullopt;
        std::optional<Bytes> b = parseHex(line.substr(pos + 1, 2));
        if (!b || b->size() != 1) return std::nullopt;
        out.push_back(static_cast<char>((*b)[0]));
        pos += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

// One value in the export format; the form keeps the exact bytes.
std::string exportValue(const std::string& name, const RegValue& v) {
  std::string prefix = quoteText(name) + "=";
  if (v.type == RegType::Sz) {
    const std::string text = textOf(v.data);
    if (utf16le(text, true) == v.data) return prefix + "sz:" + quoteText(text);
    if (utf16le(text, false) == v.data) return prefix + "sz-noterm:" + quoteText(text);
  }
  if (v.type == RegType::Dword && v.data.size() == 4)
    return prefix + "dword:" + hexNumber(leading<std::uint32_t>(v.data), 8);
  if (v.type == RegType::Qword && v.data.size() == 8)
    return prefix + "qword:" + hexNumber(leading<std::uint64_t>(v.data), 16);
  if (v.type == RegType::Binary) {
    std::string line = prefix + "hex:" + hexBytes(v.data, ",");
    // The added line starts with ";", so import skips it as a comment, and the hex line after it
    // still carries the exact bytes.
    if (v.data.size() == 8) line = "; " + quoteText(name) + " as a double: " + shortestDouble(leading<double>(v.data)) + "\n" + line;
    return line;
  }
  return prefix + "hex(" + std::to_string(static_cast<std::uint32_t>(v.type)) + "):" + hexBytes(v.data, ",");
}

// Each form is recognised by its prefix; "sz:" and "sz-noterm:" cannot both match one text. A
// quoted text must end the line, and nothing may follow its closing quote.
std::optional<TypedData> parseExportedData(std::string_view text) {
  auto after = [&](std::string_view head) -> std::optional<std::string_view> {
    if (text.substr(0, head.size()) != head) return std::nullopt;
    return text.substr(head.size());
  };
  if (auto rest = after("sz:")) {
    std::size_t pos = 0;
    auto s = unquote(*rest, pos);
    if (!s || pos != rest->size()) return std::nullopt;
    return TypedData{RegType::Sz, utf16le(*s, true)};
  }
  if (auto rest = after("sz-noterm:")) {
    std::size_t pos = 0;
    auto s = unquote(*rest, pos);
    if (!s || pos != rest->size()) return std::nullopt;
    return TypedData{RegType::Sz, utf16le(*s, false)};
  }
  std::uint64_t n = 0;
  if (auto rest = after("dword:")) {
    // The digits are read as hexadecimal by putting "0x" in front and reusing parseInteger; fewer
    // than 8 digits are accepted. Empty digits are refused here, and a sign such as "-1" fails
    // inside the hex parse.
    if (rest->empty() || !parseInteger("0x" + std::string(*rest), 0xFFFFFFFFull, 0, n)) return std::nullopt;
    return TypedData{RegType::Dword, bytesOf(static_cast<std::uint32_t>(n))};
  }
  if (auto rest = after("qword:")) {
    if (rest->empty() || !parseInteger("0x" + std::string(*rest), UINT64_MAX, 0, n)) return std::nullopt;
    return TypedData{RegType::Qword, bytesOf(n)};
  }
  if (auto rest = after("hex:")) {
    auto bytes = parseHex(*rest);
    if (!bytes) return std::nullopt;
    return TypedData{RegType::Binary, *bytes};
  }
  if (auto rest = after("hex(")) {
    const std::size_t close = rest->find("):");
    if (close == std::string_view::npos) return std::nullopt;
    std::uint32_t type = 0;
    // The type number is decimal and is cast to RegType without a range check, so hex(1):...
    // stores an Sz and hex(7):... a type with no name.
    auto [end, ec] = std::from_chars(rest->data(), rest->data() + close, type);
    if (ec != std::errc() || end != rest->data() + close) return std::nullopt;
    auto bytes = parseHex(rest->substr(close + 2));
    if (!bytes) return std::nullopt;
    return TypedData{static_cast<RegType>(type), *bytes};
  }
  return std::nullopt;
}

// ---- commands ----------------------------------------------------------------------

std::optional<RegKey> openKey(const KeyName& key, OpenMode mode, int& exitCode) {
  RegStatus st = RegStatus::Ok;
  auto k = RegKey::open(key.hive, key.path, mode, &st);
  if (!k) exitCode = failure("cannot open " + key.text(), st);
  return k;
}

// --data may appear anywhere among the arguments. Without NAME the key's values are listed, then
// its direct subkeys as full paths; a value whose get fails is skipped silently, and the empty
// name shows as "(Default)".
int query(const std::vector<std::string>& args) {
  bool dataOnly = false;
  std::vector<std::string> rest;
  for (const std::string& a : args) {
    if (a == "--data") dataOnly = true;
    else rest.push_back(a);
  }
  if (rest.empty() || rest.size() > 2 || (dataOnly && rest.size() != 2))
    return usageError("query takes KEY [NAME] (--data needs NAME)");
  auto keyName = parseKeyName(rest[0]);
  if (!keyName) return usageError("not a key: " + rest[0]);
  int code = kExitOk;
  auto key = openKey(*keyName, OpenMode::OpenReadOnly, code);
  if (!key) return code;
  auto line = [&](const std::string& name, const RegValue& v) {
    std::cout << "    " << (name.empty() ? "(Default)" : name) << "    " << typeText(v.type) << "    "
              << display(v) << "\n";
  };
  if (rest.size() == 2) {
    auto v = key->get(rest[1]);
    if (!v) return failure("no value " + quoteText(rest[1]) + " in " + keyName->text(), RegStatus::NotFound);
    if (dataOnly) {
      std::cout << plainData(*v) << "\n";
    } else {
      std::cout << keyName->text() << "\n";
      line(rest[1], *v);
    }
    return kExitOk;
  }
  std::cout << keyName->text() << "\n";
  for (const std::string& name : key->valueNames())
    if (auto v = key->get(name)) line(name, *v);
  const auto subKeys = key->subKeyNames();
  if (!subKeys.empty()) std::cout << "\n";
  for (const std::string& sub : subKeys) std::cout << keyName->text() << "\\" << sub << "\n";
  return kExitOk;
}

// The data is parsed before the key is opened, so a bad TYPE or DATA exits with 2 without creating
// the key. A key alone only creates or opens it.
int add(const std::vector<std::string>& args) {
  if (args.size() != 1 && args.size() != 4) return usageError("add takes KEY, or KEY NAME TYPE DATA");
  auto keyName = parseKeyName(args[0]);
  if (!keyName) return usageError("not a key: " + args[0]);
  std::optional<TypedData> typed;
  if (args.size() == 4) {
    std::string why;
    typed = parseTypedData(args[2], args[3], why);
    if (!typed) return usageError(why);
  }
  int code = kExitOk;
  auto key = openKey(*keyName, OpenMode::CreateOrOpen, code);
  if (!key) return code;
  if (typed) {
    if (RegStatus st = key->set(args[1], typed->type, typed->data); st != RegStatus::Ok)
      return failure("cannot write " + quoteText(args[1]) + " in " + keyName->text(), st);
  }
  return kExitOk;
}

// With KEY alone the static deleteKey removes the key and its subkeys without opening it first,
// and a hive root is refused. With NAME the key is opened read-write and only that value is
// removed.
int remove(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) return usageError("delete takes KEY [NAME]");
  auto keyName = parseKeyName(args[0]);
  if (!keyName) return usageError("not a key: " + args[0]);
  if (args.size() == 1) {
    if (keyName->path.empty()) return usageError("the root of a hive cannot be deleted");
    if (RegStatus st = RegKey::deleteKey(keyName->hive, keyName->path); st != RegStatus::Ok)
      return failure("cannot delete " + keyName->text(), st);
    return kExitOk;
  }
  int code = kExitOk;
  auto key = openKey(*keyName, OpenMode::OpenReadWrite, code);
  if (!key) return code;
  if (RegStatus st = key->remove(args[1]); st != RegStatus::Ok)
    return failure("cannot delete " + quoteText(args[1]) + " in " + keyName->text(), st);
  return kExitOk;
}

// Depth first: the key's header line, its values, then each subkey after a blank line. A subkey
// that cannot be opened is skipped silently, and at the hive root the child path has no leading
// backslash.
void exportKey(const KeyName& name, const RegKey& key, std::ostream& out) {
  out << "[" << name.text() << "]\n";
  for (const std::string& value : key.valueNames())
    if (auto v = key.get(value)) out << exportValue(value, *v) << "\n";
  for (const std::string& sub : key.subKeyNames()) {
    KeyName child{name.hive, name.path.empty() ? sub : name.path + "\\" + sub};
    if (auto k = RegKey::open(child.hive, child.path, OpenMode::OpenReadOnly)) {
      out << "\n";
      exportKey(child, *k, out);
    }
  }
}

// The whole text is built in memory before FILE is opened, so a key that cannot be opened, or an
// exception during the walk, leaves an existing FILE untruncated.
int exportCommand(const std::vector<std::string>& args) {
  if (args.empty() || args.size() > 2) return usageError("export takes KEY [FILE]");
  auto keyName = parseKeyName(args[0]);
  if (!keyName) return usageError("not a key: " + args[0]);
  int code = kExitOk;
  auto key = openKey(*keyName, OpenMode::OpenReadOnly, code);
  if (!key) return code;
  std::ostringstream text;
  text << "; tarvik-reg export\n\n";
  exportKey(*keyName, *key, text);
  if (args.size() == 1) {
    std::cout << text.str();
    return std::cout.flush() ? kExitOk : kExitFailed;
  }
  std::ofstream file(args[1], std::ios::binary | std::ios::trunc);
  file << text.str();
  file.close();
  if (!file) {
    std::cerr << "tarvik-reg: cannot write " << args[1] << ": " << std::strerror(errno) << "\n";
    return kExitFailed;
  }
  return kExitOk;
}

// Values are written as lines are read, so stopping at a bad line keeps everything written before
// it. Messages name the file (or "-") and the line number.
int importCommand(const std::vector<std::string>& args) {
  if (args.size() != 1) return usageError("import takes FILE");
  std::ifstream file;
  std::istream* in = &std::cin;
  if (args[0] != "-") {
    file.open(args[0], std::ios::binary);
    if (!file) {
      std::cerr << "tarvik-reg: cannot read " << args[0] << ": " << std::strerror(errno) << "\n";
      return kExitFailed;
    }
    in = &file;
  }
  std::optional<RegKey> key;
  std::string keyText;
  std::string line;
  int lineNo = 0;
  auto bad = [&](const std::string& why) {
    std::cerr << "tarvik-reg: " << args[0] << ":" << lineNo << ": " << why << "\n";
    return kExitFailed;
  };
  while (std::getline(*in, line)) {
    ++lineNo;
    // The CR of CRLF line endings is dropped, and leading spaces and tabs are skipped. Trailing
    // spaces after "]" still fail the check that a key line ends with "]".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == ';' || line[start] == '#') continue;
    std::string_view body = std::string_view(line).substr(start);
    if (body.front() == '[') {
      if (body.back() != ']') return bad("a key line ends with \"]\"");
      auto keyName = parseKeyName(body.substr(1, body.size() - 2));
      if (!keyName) return bad("not a key: " + std::string(body));
      // The previous key is released before the next one is opened, and every [key] line creates
      // the key when it is missing.
      key.reset();
      int code = kExitOk;
      key = openKey(*keyName, OpenMode::CreateOrOpen, code);
      if (!key) return code;
      keyText = keyName->text();
      continue;
    }
    if (!key) return bad("a value before the first [key] line");
    std::size_t pos = 0;
    auto name = unquote(body, pos);
    // The "=" must follow the closing quote directly, with no spaces between them.
    if (!name || pos >= body.size() || body[pos] != '=') return bad("expected \"name\"=data");
    auto typed = parseExportedData(body.substr(pos + 1));
    if (!typed) return bad("cannot read the data of " + quoteText(*name));
    if (RegStatus st = key->set(*name, typed->type, typed->data); st != RegStatus::Ok)
      return failure("cannot write " + quoteText(*name) + " in " + keyText, st);
  }
  return kExitOk;
}

}  // namespace

// The command word is removed so each command sees only its own arguments. The help forms are
// recognised only as the first argument. Exceptions thrown by the registry or by text conversion
// end with exit 1, and an unknown command prints the full usage with exit 2.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usageError("no command given", true);
  const std::string command = args.front();
  args.erase(args.begin());
  if (command == "--help" || command == "-h" || command == "help") {
    std::cout << kUsage;
    return kExitOk;
  }
  try {
    if (command == "query") return query(args);
    if (command == "add") return add(args);
    if (command == "delete") return remove(args);
    if (command == "export") return exportCommand(args);
    if (command == "import") return importCommand(args);
  } catch (const std::exception& e) {
    std::cerr << "tarvik-reg: " << e.what() << "\n";
    return kExitFailed;
  }
  return usageError("unknown command " + command, true);
}
