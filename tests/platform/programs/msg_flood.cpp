// Posts COUNT messages (WM_USER+60, wParam 0..COUNT-1) to a window, prints "posted N"
// with the number accepted, and ends.
//   msg_flood HANDLE COUNT
#include <cstdio>
#include <string>

#include "tarvik/platform/messages.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: msg_flood HANDLE COUNT\n");
    return 2;
  }
  const auto hwnd = static_cast<tarvik::platform::Hwnd>(std::stoull(argv[1], nullptr, 0));
  const int count = std::stoi(argv[2]);
  int posted = 0;
  for (int i = 0; i < count; ++i)
    posted += tarvik::platform::postMessage(hwnd, tarvik::platform::WM_USER + 60,
                                            static_cast<tarvik::platform::WParam>(i), 0);
  std::printf("posted %d\n", posted);
  std::fflush(stdout);
  return 0;
}
