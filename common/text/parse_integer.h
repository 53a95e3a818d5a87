// Reading a number the way the host's tools accept it (the node number).
#pragma once

#include <cstdint>
#include <string_view>

namespace common {

// Decimal, or hexadecimal as "$1F", "1FH" or "0x1F" (letters in either
// case). Trailing blanks are ignored, leading blanks skipped, an optional
// sign allowed. Anything else, an empty number, or a value outside the
// 32-bit signed range fails. On success `*value` is the low 16 bits of the
// number taken as signed (70000 gives 4464).
bool ParseInteger(std::string_view text, int16_t* value);

}  // namespace common
