/*
 * Finds words in one forward scan that skips delimiters, counts a word and skips it. NthWord takes
 * its start from NthWordStart and runs on to the next delimiter.
 */
#include "common/text/words.h"

namespace common {

uint8_t NthWordStart(uint8_t n, std::string_view text, const CharSet& delimiters) {
  // The cut keeps a position within 1..255, so it fits the uint8_t result.
  text = text.substr(0, platform::Text255::kMax);
  if (n == 0) return 0;
  unsigned count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && delimiters.Contains(text[i])) ++i;
    if (i >= text.size()) break;
    if (++count == n) return static_cast<uint8_t>(i + 1);
    while (i < text.size() && !delimiters.Contains(text[i])) ++i;
  }
  return 0;
}

platform::Text255 NthWord(uint8_t n, std::string_view text, const CharSet& delimiters) {
  text = text.substr(0, platform::Text255::kMax);
  uint8_t start = NthWordStart(n, text, delimiters);
  if (start == 0) return {};
  std::size_t end = start - 1;
  while (end < text.size() && !delimiters.Contains(text[end])) ++end;
  return platform::Text255(text.substr(start - 1, end - (start - 1)));
}

}  // namespace common
