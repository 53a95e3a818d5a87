// Words of a text separated by delimiter characters (response-file lines).
#pragma once

#include <cstdint>
#include <string_view>

#include "common/text/char_set.h"
#include "platform/text.h"

namespace common {

// The 1-based position of the first character of the n-th word of `text`
// (only its first 255 characters count); 0 when there are fewer than n words
// and for n = 0.
uint8_t NthWordStart(uint8_t n, std::string_view text, const CharSet& delimiters);
// The n-th word up to (not including) the next delimiter; empty when there is
// no such word.
platform::Text255 NthWord(uint8_t n, std::string_view text, const CharSet& delimiters);

}  // namespace common
