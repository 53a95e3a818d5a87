#include "common/host/key_encoding.h"

namespace common {

platform::Text<2> Int16Key(uint16_t v) {
  const char bytes[2] = {static_cast<char>(v >> 8), static_cast<char>(v & 0xFF)};
  return platform::Text<2>(std::string_view(bytes, 2));
}

platform::Text<4> Int32Key(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v) ^ 0x80000000u;
  const char bytes[4] = {static_cast<char>(u >> 24), static_cast<char>((u >> 16) & 0xFF),
                         static_cast<char>((u >> 8) & 0xFF), static_cast<char>(u & 0xFF)};
  return platform::Text<4>(std::string_view(bytes, 4));
}

platform::Text255 PackKey(std::string_view text) {
  constexpr std::size_t kLongestPackable = 223;
  const std::size_t n = text.size();
  if (n == 0 || n > kLongestPackable) return {};

  // The text's bits, most significant first, in groups of 7, each group
  // with the top bit set; zero bits complete the last group. A 4-character
  // key (a packed 32-bit number) gets 3 zero bits in front.
  const bool int32_key = n == 4;
  const std::size_t groups = n + (n - 1) / 7 + 1;
  char packed[kLongestPackable + (kLongestPackable - 1) / 7 + 1];
  uint32_t bits = 0;  // the low `held` bits are not yet grouped
  int held = int32_key ? 3 : 0;
  std::size_t next = 0;
  for (std::size_t g = 0; g < groups; ++g) {
    if (held < 7) {
      const uint8_t byte = next < n ? static_cast<uint8_t>(text[next]) : 0;
      ++next;
      bits = (bits << 8) | byte;
      held += 8;
    }
    held -= 7;
    packed[g] = static_cast<char>(0x80 | ((bits >> held) & 0x7F));
    bits &= (1u << held) - 1;
  }
  if (int32_key) packed[0] = static_cast<char>((static_cast<uint8_t>(text[0]) & 0xF0) + 1);
  return platform::Text255(std::string_view(packed, groups));
}

platform::Text<3> PackedInt16(uint16_t v) { return PackKey(Int16Key(v).view()); }
platform::Text<5> PackedInt32(int32_t v) { return PackKey(Int32Key(v).view()); }

}  // namespace common
