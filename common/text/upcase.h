// Upper-casing of code page 437 text.
//
// "a" to "z" become "A" to "Z"; the codes 80h to A5h go through a 38-entry
// table; every other code stays. Linux has no DOS country information, so
// the table always holds the preset mapping of the accented letters.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace common {

// Loads the preset table. Call once at start-up, before the keyword index's
// character classes are built; the table is read-only afterwards. Until then
// the preset is in force already.
void InitUpcaseTable();

uint8_t UpcaseByte(uint8_t c);
inline char UpcaseChar(char c) { return static_cast<char>(UpcaseByte(static_cast<uint8_t>(c))); }
// Every character of `text` through UpcaseChar (cut at 255 characters).
platform::Text255 UpcaseText(std::string_view text);

}  // namespace common
