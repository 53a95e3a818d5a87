/*
 * Formats each byte as two zero-padded digits, so that 0x0A gives "0A" and every byte takes the
 * same width.
 */
#include "tests/support/hex_text.h"

#include <cstdio>

namespace testing_support {

std::string Hex(const uint8_t* bytes, std::size_t count) {
  std::string out;
  char buf[4];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(buf, sizeof buf, "%02X ", bytes[i]);
    out += buf;
  }
  // Drops the blank after the last pair; empty input has none to drop.
  if (!out.empty()) out.pop_back();
  return out;
}

std::string Hex(std::string_view bytes) {
  return Hex(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string HexDigits(std::string_view bytes) {
  std::string out;
  char buf[3];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02x", c);
    out += buf;
  }
  return out;
}

}  // namespace testing_support
