#pragma once
// What the display tests share: whether they run on an Xvfb display, waiting for a
// condition, and a crypt(3) hash as the installation stores it.
#include <chrono>
#include <string>
#include <thread>

namespace tarvik::displaytest {

// Empty when the test runs on its own Xvfb display (CTest sets TARVIK_DISPLAY_TESTS=xvfb
// when it found Xvfb) and the display answers; else why not.
std::string whyNoDisplay();

// Skips the test (GoogleTest) when there is no Xvfb display.
#define TARVIK_SKIP_WITHOUT_XVFB()                                          \
  do {                                                                      \
    const std::string why_ = ::tarvik::displaytest::whyNoDisplay();         \
    if (!why_.empty()) GTEST_SKIP() << why_;                                \
  } while (false)

// Polls `done` until it holds; false after `limit` (generous: the machine may be loaded).
template <class F>
bool waitFor(F done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// A yescrypt hash of `password` with a fresh salt (what `mkpasswd -m yescrypt` makes).
std::string yescryptHash(const std::string& password);

}  // namespace tarvik::displaytest
