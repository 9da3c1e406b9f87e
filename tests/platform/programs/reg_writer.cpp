// Test helper: writes many values into HKCU\Software\TarvikStress while another process
// does the same. Usage: reg_writer <prefix> <count>
//   "<prefix><i>"  REG_SZ   "<prefix>-value-<i>" repeated i % 7 + 1 times
//   "Shared"       REG_BINARY  64 bytes, all equal to i % 251 (a torn write would mix them)
// Or: reg_writer --batches, which writes batches i = 1, 2, ... of the REG_DWORD values
// "B0" to "B9", all equal to i and in that order, until its standard input ends.
// Prints "ready" before the loop and exits 0 when every write succeeded.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tarvik/platform/registry.h"

using namespace tarvik::platform;

namespace {

bool inputEnded() {
  pollfd in{STDIN_FILENO, POLLIN, 0};
  if (::poll(&in, 1, 0) <= 0) return false;
  char c;
  return ::read(STDIN_FILENO, &c, 1) <= 0;
}

int writeBatches(RegKey& key) {
  for (std::uint32_t i = 1; !inputEnded(); ++i) {
    RegBatch batch;
    for (int v = 0; v < 10; ++v) batch.setDword("B" + std::to_string(v), i);
    if (RegStatus st = key.write(batch); st != RegStatus::Ok) {
      std::fprintf(stderr, "batch %u: %s %s\n", i, toString(st), lastRegistryError().c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool batches = argc == 2 && std::string(argv[1]) == "--batches";
  if (argc != 3 && !batches) {
    std::fprintf(stderr, "usage: reg_writer <prefix> <count> | --batches\n");
    return 2;
  }
  RegStatus st;
  auto key = RegKey::open(Hive::CurrentUser, "Software\\TarvikStress", OpenMode::CreateOrOpen, &st);
  if (!key) {
    std::fprintf(stderr, "open: %s %s\n", toString(st), lastRegistryError().c_str());
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  if (batches) return writeBatches(*key);
  const std::string prefix = argv[1];
  const int count = std::stoi(argv[2]);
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
