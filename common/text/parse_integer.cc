/*
 * Rewrites the "1FH" and "0x1F" forms to "$1F", so that one loop reads sign, base mark and digits.
 * The value is gathered as a 64-bit magnitude, checked against the 32-bit range, and cut to 16
 * bits last.
 */
#include "common/text/parse_integer.h"

#include <cstdint>
#include <string>

namespace common {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool ParseInteger(std::string_view text, int16_t* value) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::string s(text);
  // The length test keeps a lone "H" from becoming a bare "$".
  if (s.size() > 1 && (s.back() == 'H' || s.back() == 'h')) {
    s.pop_back();
    s.insert(s.begin(), '$');
  } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'X' || s[1] == 'x')) {
    s.erase(0, 1);
    s[0] = '$';
  }

  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && s[i] == '$') {
    base = 16;
    ++i;
  }
  // Catches input with no digits, such as "", "-" or "$".
  if (i == s.size()) return false;

  // The magnitude may reach 2^31 for the most negative value.
  constexpr int64_t kLimit = int64_t{1} << 31;
  int64_t magnitude = 0;
  for (; i < s.size(); ++i) {
    int digit = HexDigit(s[i]);
    if (digit < 0 || digit >= base) return false;
    magnitude = magnitude * base + digit;
    // Checked after every digit, so the next multiplication starts from at most 2^31 and can't
    // overflow 64 bits.
    if (magnitude > kLimit) return false;
  }
  if (!negative && magnitude == kLimit) return false;
  int64_t number = negative ? -magnitude : magnitude;
  *value = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(number) & 0xFFFF));
  return true;
}

}  // namespace common
