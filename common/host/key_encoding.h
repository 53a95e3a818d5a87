// Order-preserving encodings of integers as key characters, shared with the
// host's own key builders: every key the suite builds must equal the host's
// byte for byte.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace common {

// The high byte of v, then its low byte: keys sort as unsigned values.
platform::Text<2> Int16Key(uint16_t v);
// The bytes of v XOR 80000000h, most significant first: keys sort as signed
// values (INT32_MIN is 00 00 00 00, -1 is 7F FF FF FF, 0 is 80 00 00 00).
platform::Text<4> Int32Key(int32_t v);

// Packs the bits of a 1..223-character text into 7-bit groups, each stored
// with the top bit set, so that no character of the key is below 80h; the
// result has n + (n - 1) / 7 + 1 characters and keeps the order of texts of
// equal length. A 4-character text (a 32-bit key) gets three leading zero
// bits and its first character carries the high half of the first byte in
// its high bits with 1 in its low bits. Any other length gives the empty text.
platform::Text255 PackKey(std::string_view text);

// PackKey(Int16Key(v)): 3 characters.
platform::Text<3> PackedInt16(uint16_t v);
// PackKey(Int32Key(v)): 5 characters.
platform::Text<5> PackedInt32(int32_t v);

}  // namespace common
