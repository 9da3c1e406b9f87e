// Test helper: writes many values into HKCU\Software\TarvikStress while another process
// does the same. Usage: reg_writer <prefix> <count>
//   "<prefix><i>"  REG_SZ   "<prefix>-value-<i>" repeated i % 7 + 1 times
//   "Shared"       REG_BINARY  64 bytes, all equal to i % 251 (a torn write would mix them)
// Prints "ready" before the loop and exits 0 when every write succeeded.
#include <cstdio>
#include <string>
#include <vector>

#include "tarvik/platform/registry.h"

using namespace tarvik::platform;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: reg_writer <prefix> <count>\n");
    return 2;
  }
  const std::string prefix = argv[1];
  const int count = std::stoi(argv[2]);
  RegStatus st;
  auto key = RegKey::open(Hive::CurrentUser, "Software\\TarvikStress", OpenMode::CreateOrOpen, &st);
  if (!key) {
    std::fprintf(stderr, "open: %s %s\n", toString(st), lastRegistryError().c_str());
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (int i = 0; i < count; ++i) {
    std::string text;
    for (int r = 0; r < i % 7 + 1; ++r) text += prefix + "-value-" + std::to_string(i);
    const std::vector<std::uint8_t> shared(64, static_cast<std::uint8_t>(i % 251));
    if ((st = key->setText(prefix + std::to_string(i), text, true)) != RegStatus::Ok ||
        (st = key->set("Shared", RegType::Binary, shared)) != RegStatus::Ok) {
      std::fprintf(stderr, "write %d: %s %s\n", i, toString(st), lastRegistryError().c_str());
      return 1;
    }
  }
  return 0;
}
