// tarvik-msg: finds a window and posts or sends it a message, or only finds it.
//
//   tarvik-msg post TARGET MSG WPARAM [LPARAM]   prints 1 when posted, 0 when there is no window
//   tarvik-msg send TARGET MSG WPARAM [LPARAM]   prints the result (signed decimal); 0 when
//                                                there is no window
//   tarvik-msg find TARGET                       prints the handle in hex, or 0
// TARGET is CLASS [--title T] or --hwnd HANDLE. Numbers are decimal or 0x hexadecimal and
// may be negative. Exit status: 0 done, 1 no such window (or no runtime folder to reach one
// through: it prints 0 and names the cause on stderr), 2 bad usage.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tarvik/platform/locations.h"
#include "tarvik/platform/messages.h"

namespace tp = tarvik::platform;

namespace {

constexpr int kDone = 0;
constexpr int kNoWindow = 1;
constexpr int kUsage = 2;

int usage(const std::string& problem) {
  std::fprintf(stderr,
               "tarvik-msg: %s\n"
               "usage: tarvik-msg post|send TARGET MSG WPARAM [LPARAM]\n"
               "       tarvik-msg find TARGET\n"
               "TARGET: CLASS [--title TITLE] | --hwnd HANDLE\n"
               "numbers: decimal or 0x hexadecimal, optionally negative\n",
               problem.c_str());
  return kUsage;
}

// Decimal or 0x hexadecimal, optionally with a leading "-" (two's complement).
std::optional<std::uint64_t> parseNumber(std::string_view text) {
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (negative && value > (std::uint64_t{1} << 63)) return std::nullopt;  // below INT64_MIN
  return negative ? ~value + 1 : value;
}

std::string hex(std::uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

struct Target {
  std::optional<std::string> className;
  std::optional<std::string> title;
  std::optional<tp::Hwnd> hwnd;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage("no command");
  const std::string command = args[0];
  if (command != "post" && command != "send" && command != "find")
    return usage("unknown command \"" + command + "\"");

  Target target;
  std::vector<std::uint64_t> numbers;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--title" || a == "--hwnd") {
      if (i + 1 == args.size()) return usage(a + " needs a value");
      const std::string& value = args[++i];
      if (a == "--title") {
        target.title = value;
      } else {
        auto h = parseNumber(value);
        if (!h) return usage("bad handle \"" + value + "\"");
        target.hwnd = *h;
      }
    } else if (!target.className && !target.hwnd && numbers.empty()) {
      target.className = a;
    } else {
      auto n = parseNumber(a);
      if (!n) return usage("bad number \"" + a + "\"");
      numbers.push_back(*n);
    }
  }
  if (target.className.has_value() == target.hwnd.has_value())
    return usage("give either a window class or --hwnd");
  if (target.hwnd && target.title) return usage("--title goes with a class, not with --hwnd");
  const bool find = command == "find";
  if (find ? !numbers.empty() : numbers.size() < 2 || numbers.size() > 3)
    return usage(find ? "find takes no numbers" : "give MSG WPARAM [LPARAM]");
  if (!find && numbers[0] > 0xffffffffu) return usage("MSG does not fit in 32 bits");

  // Windows are reached through the runtime folder: when it is refused, say why.
  try {
    (void)tp::runtimeDir();
  } catch (const std::exception& e) {
    std::printf("0\n");
    std::fprintf(stderr, "tarvik-msg: %s\n", e.what());
    return kNoWindow;
  }

  tp::Hwnd hwnd = 0;
  if (target.hwnd)
    hwnd = tp::isWindow(*target.hwnd) ? *target.hwnd : 0;
  else
    hwnd = tp::findWindow(*target.className, target.title);

  if (find) {
    std::printf("%s\n", hwnd ? hex(hwnd).c_str() : "0");
    return hwnd ? kDone : kNoWindow;
  }
  if (!hwnd) {
    std::printf("0\n");
    return kNoWindow;
  }
  const auto message = static_cast<std::uint32_t>(numbers[0]);
  const tp::WParam wParam = numbers[1];
  const auto lParam = static_cast<tp::LParam>(numbers.size() > 2 ? numbers[2] : 0);
  if (command == "post") {
    bool posted = tp::postMessage(hwnd, message, wParam, lParam);
    std::printf("%d\n", posted ? 1 : 0);
    return posted ? kDone : kNoWindow;
  }
  std::printf("%lld\n", static_cast<long long>(tp::sendMessage(hwnd, message, wParam, lParam)));
  return kDone;
}
