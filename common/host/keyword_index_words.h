// How text is cut into the words of the keyword index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/text/char_set.h"
#include "platform/text.h"

namespace common {

struct KeywordCharSets {
  // Every code whose upper-case form differs from it, and those forms.
  CharSet letters;
  // Letters, digits, "!", "#" and "$": a word starts with one of these.
  CharSet word_start;
  // Word start characters and "'", "-", "." and "@": a word runs on over these.
  CharSet word;
  // Letters and digits: a word ends with one of these.
  CharSet word_end;
};

// Builds the sets from the upper-case table (call after InitUpcaseTable).
void InitKeywordCharSets();
const KeywordCharSets& KeywordChars();

// Calls `take` with each word of `text`, upper-cased and cut to 255
// characters, in order: a word starts at a word start character, runs over
// word characters and loses the characters at its end that cannot end a word.
// "--x--" gives X; "(c)1994!" gives C and 1994.
template <typename Take>
void ForEachWord(std::span<const uint8_t> text, Take&& take);

// The first position at which `word` equals `area` when both are upper-cased
// character by character; none when the word is empty or longer than the area.
std::optional<std::size_t> SearchIgnoreCase(std::span<const uint8_t> area, std::string_view word);

// --- implementation ---------------------------------------------------------

platform::Text255 UpcaseWordBytes(std::span<const uint8_t> word);

template <typename Take>
void ForEachWord(std::span<const uint8_t> text, Take&& take) {
  const KeywordCharSets& sets = KeywordChars();
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !sets.word_start.Contains(text[i])) ++i;
    if (i >= text.size()) return;
    std::size_t start = i;
    while (i < text.size() && sets.word.Contains(text[i])) ++i;
    std::size_t end = i;
    while (end > start && !sets.word_end.Contains(text[end - 1])) --end;
    if (end > start) take(UpcaseWordBytes(text.subspan(start, end - start)));
  }
}

}  // namespace common
