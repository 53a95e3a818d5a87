/*
 * Derives the character classes that cut text into words, and finds a word in raw bytes regardless
 * of case. Both rest on the upper-case table, so that must be set up before the classes are built.
 */
#include "common/host/keyword_index_words.h"

#include "common/text/upcase.h"

namespace common {
namespace {

KeywordCharSets BuildSets() {
  KeywordCharSets sets;
  for (unsigned c = 0; c < 256; ++c) {
    // A code that has no other-case partner, such as a digit, maps to itself and does not become a
    // letter.
    uint8_t upper = UpcaseByte(static_cast<uint8_t>(c));
    if (upper != c) {
      sets.letters.Add(static_cast<uint8_t>(c));
      sets.letters.Add(upper);
    }
  }
  sets.word_start = sets.letters;
  sets.word_start.AddRange('0', '9');
  sets.word_start.AddAll(CharSet::Of("!#$"));
  sets.word = sets.word_start;
  sets.word.AddAll(CharSet::Of("'-.@"));
  sets.word_end = sets.letters;
  sets.word_end.AddRange('0', '9');
  return sets;
}

KeywordCharSets& Sets() {
  static KeywordCharSets sets = BuildSets();
  return sets;
}

}  // namespace

// Assigns into the existing object, so references from KeywordChars stay valid and see the new
// sets.
void InitKeywordCharSets() { Sets() = BuildSets(); }
const KeywordCharSets& KeywordChars() { return Sets(); }

platform::Text255 UpcaseWordBytes(std::span<const uint8_t> word) {
  return UpcaseText(std::string_view(reinterpret_cast<const char*>(word.data()), word.size()));
}

std::optional<std::size_t> SearchIgnoreCase(std::span<const uint8_t> area, std::string_view word) {
  if (word.empty() || word.size() > area.size()) return std::nullopt;
  // The sum stays within the area, so area[at + i] is never read past its end.
  for (std::size_t at = 0; at + word.size() <= area.size(); ++at) {
    std::size_t i = 0;
    while (i < word.size() &&
           UpcaseByte(area[at + i]) == UpcaseByte(static_cast<uint8_t>(word[i]))) {
      ++i;
    }
    if (i == word.size()) return at;
  }
  return std::nullopt;
}

}  // namespace common
