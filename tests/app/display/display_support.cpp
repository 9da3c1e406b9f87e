/*
 * Decides whether the display tests can run by checking, in order, the CTest marker, DISPLAY and a
 * real connection to the server. It also makes yescrypt hashes through libxcrypt.
 */
#include "display_support.h"

#include <crypt.h>

#include <cstdlib>

#include "x_display.h"

namespace tarvik::displaytest {

std::string whyNoDisplay() {
  const char* marker = std::getenv("TARVIK_DISPLAY_TESTS");
  if (!marker || std::string(marker) != "xvfb")
    return "not run on an Xvfb display (is the package xvfb installed?)";
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return "DISPLAY is not set";
  if (!XDisplay().ok()) return std::string("cannot open the display ") + display;
  return {};
}

std::string yescryptHash(const std::string& password) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  // A count of 0 takes the library's default cost, and null random bytes let libxcrypt draw the
  // salt itself.
  if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt)) return {};
  crypt_data data{};
  const char* h = crypt_rn(password.c_str(), salt, &data, sizeof data);
  // A hash that begins with '*' is libxcrypt's failure token, so it comes back as an empty string.
  return h && h[0] != '*' ? std::string(h) : std::string();
}

}  // namespace tarvik::displaytest
