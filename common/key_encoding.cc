/*
 * Turns integers into byte strings that sort in numeric order when compared as unsigned bytes,
 * then repacks such strings seven bits to a byte. PackedInt16 and PackedInt32 chain the two steps.
 */
#include "common/key_encoding.h"

namespace common {

platform::Text<2> Int16Key(uint16_t v) {
  const char bytes[2] = {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
  return platform::Text<2>(std::string_view(bytes, 2));
}

platform::Text<4> Int32Key(int32_t v) {
  // Flipping the sign bit puts negatives first: -1 becomes 7F FF FF FF, 0 becomes 80 00 00 00.
  uint32_t u = static_cast<uint32_t>(v) ^ 0x80000000u;
  const char bytes[4] = {static_cast<char>(u >> 24), static_cast<char>((u >> 16) & 0xFF),
                         static_cast<char>((u >> 8) & 0xFF), static_cast<char>(u & 0xFF)};
  return platform::Text<4>(std::string_view(bytes, 4));
}

platform::Text255 PackKey(std::string_view text) {
  constexpr std::size_t kLongestPackable = 223;
  const std::size_t n = text.size();
  if (n == 0 || n > kLongestPackable) return {};

  const bool int32_key = n == 4;
  // One group per started seven bits: 2 bytes give 3 groups, 223 give 255, the most a Text255
  // holds.
  const std::size_t groups = n + (n - 1) / 7 + 1;
  // Bit k of the bit string, counted from its front (most significant first).
  auto bit = [&](std::size_t k) -> unsigned {
    if (int32_key) {
      // Three leading zero bits make 35, so a four-byte key fills five groups exactly.
      if (k < 3) return 0;
      k -= 3;
    }
    if (k >= 8 * n) return 0;  // the zero bits that complete the last group
    return (static_cast<uint8_t>(text[k / 8]) >> (7 - k % 8)) & 1;
  };

  platform::Text255 result;
  for (std::size_t g = 0; g < groups; ++g) {
    unsigned group = 0;
    for (std::size_t b = 0; b < 7; ++b) group = (group << 1) | bit(7 * g + b);
    result += static_cast<char>(0x80 | group);
  }
  // The first group holds just the top four bits; they move to the high nibble, so 80 00 00 01
  // packs to 81 80 80 80 81.
  if (int32_key) result[0] = static_cast<char>((static_cast<uint8_t>(text[0]) & 0xF0) + 1);
  return result;
}

platform::Text<3> PackedInt16(uint16_t v) { return PackKey(Int16Key(v).view()); }
platform::Text<5> PackedInt32(int32_t v) { return PackKey(Int32Key(v).view()); }

}  // namespace common
