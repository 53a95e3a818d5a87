/*
 * Checks how text is cut into upper-case words and which words of a file record reach the keyword
 * index. The word tests call the splitter, the character sets and the search directly. The record
 * tests open a fresh index in a memory environment, add or update a record under a reference
 * number, and then look the words up again. An update compares the old record with the new one, so
 * its tests never index the old record: a missing word then shows that it was skipped.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/host/keyword_index_fields.h"
#include "common/host/keyword_index_words.h"
#include "tests/support/memory_env.h"

namespace common {
namespace {

constexpr const char* kQx = "ALLFILES.QX";

// Only a view of the caller's characters, so the text must outlive the span.
std::span<const uint8_t> Span(std::string_view s) {
  return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Copies each word out of the callback, so the result does not depend on how long the splitter
// keeps its buffer.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  ForEachWord(Span(text), [&](const platform::Text255& word) { words.push_back(word.str()); });
  return words;
}

TEST(KeywordWordsTest, SplittingText) {
  using W = std::vector<std::string>;
  // Punctuation inside a word stays, as in DOS-UTILITY and 2.1, but is dropped at its end: 1994!
  // gives 1994.
  EXPECT_EQ(Words("Shareware DOS-utility, release 2.1 (c)1994!"),
            (W{"SHAREWARE", "DOS-UTILITY", "RELEASE", "2.1", "C", "1994"}));
  // A hyphen cannot start a word and cannot end one, so just the letter is left.
  EXPECT_EQ(Words("--x--"), W{"X"});
  EXPECT_EQ(Words(""), W{});
  EXPECT_EQ(Words("... --- !!!"), W{}) << "runs without a letter or digit at their end";
  EXPECT_EQ(Words("$100 #1 joe@bbs.com it's"), (W{"$100", "#1", "JOE@BBS.COM", "IT'S"}));
  // Code 82h folds to a plain E, while 84h folds to 8Eh, which is again above 7Fh. A fold limited
  // to ASCII would fail both.
  EXPECT_EQ(Words("caf\x82 \x84rger"), (W{"CAFE", "\x8ERGER"}));  // accented letters
  // A Text255 holds at most 255 characters, so the first word of a run of 300 is cut there.
  EXPECT_EQ(Words(std::string(300, 'a')).front().size(), 255u);
}

TEST(KeywordWordsTest, CharacterClasses) {
  const KeywordCharSets& sets = KeywordChars();
  EXPECT_TRUE(sets.letters.Contains('a'));
  EXPECT_TRUE(sets.letters.Contains('Z'));
  EXPECT_TRUE(sets.letters.Contains(uint8_t{0x80}));   // upper-case form of 87h
  EXPECT_FALSE(sets.letters.Contains(uint8_t{0x90}));  // maps to itself and is no one's form
  EXPECT_FALSE(sets.letters.Contains('1'));
  // The sets for the start and the end of a word differ: '!' may open a word but not close one,
  // which is why a run of '!' alone gives no word.
  EXPECT_TRUE(sets.word_start.Contains('!'));
  EXPECT_FALSE(sets.word_start.Contains('-'));
  EXPECT_TRUE(sets.word.Contains('@'));
  EXPECT_FALSE(sets.word_end.Contains('!'));
  EXPECT_TRUE(sets.word_end.Contains('9'));
}

TEST(KeywordWordsTest, SearchIgnoreCase) {
  // The word is passed in upper case and the text in any case; the answer is the offset of the
  // match, here 8 for the g of games.
  EXPECT_EQ(SearchIgnoreCase(Span("All the games here"), "GAMES"), 8u);
  EXPECT_EQ(SearchIgnoreCase(Span("\x84rger"), "\x8ERGER"), 0u);
  EXPECT_EQ(SearchIgnoreCase(Span("abc"), "ABC"), 0u);
  EXPECT_FALSE(SearchIgnoreCase(Span("abc"), "ABCD"));
  // An empty word matches nothing, unlike std::string::find, which would find it at 0.
  EXPECT_FALSE(SearchIgnoreCase(Span("abc"), ""));
  EXPECT_FALSE(SearchIgnoreCase(Span("ab c"), "BC"));
}

class RecordWordsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(index_.Open(kQx), platform::kDosOk); }

  // Fills keyword slots 0 and 3 and leaves the ones between empty, so the tests also cover gaps.
  // Area and size are set although they hold no words.
  static FileRecord Sample() {
    FileRecord record;
    record.SetName("DOOM.ZIP");
    record.SetSortText("Action");
    record.SetText("A classic shooter");
    const std::string long_text = "Includes the shareware episode";
    record.SetLongText(Span(long_text));
    record.SetKeyword(0, "FPS");
    record.SetKeyword(3, "id");
    record.SetSize(123);
    record.SetArea(4);
    return record;
  }
  bool Has(std::string_view word, int32_t reference) {
    auto refs = index_.References(word);
    return std::find(refs.begin(), refs.end(), reference) != refs.end();
  }

  // Must stay above index_: members are built in this order and destroyed in reverse, so the index
  // never outlives its environment.
  testing_support::MemoryEnv env_;
  KeywordIndex index_{env_};
};

TEST_F(RecordWordsTest, AddedRecordIndexesItsFields) {
  AddRecordWords(index_, Sample(), 11, 0);
  for (const char* word : {"DOOM.ZIP", "ACTION", "A", "CLASSIC", "SHOOTER", "FPS", "ID"}) {
    EXPECT_TRUE(Has(word, 11)) << word;
  }
  EXPECT_FALSE(Has("SHAREWARE", 11)) << "long texts only with the option bit";

  // A new reference number keeps the entries of the first call from satisfying the checks below.
  AddRecordWords(index_, Sample(), 12, kIndexLongDescriptions);
  EXPECT_TRUE(Has("SHAREWARE", 12));
  EXPECT_TRUE(Has("EPISODE", 12));
}

TEST_F(RecordWordsTest, WordsOfARecordInFieldOrder) {
  std::vector<std::string> words;
  // The order is name, sort text, text, long text, keywords. Empty keyword slots and numeric
  // fields give no call.
  ForEachRecordWord(Sample(), kIndexLongDescriptions,
                    [&](std::string_view word) { words.emplace_back(word); });
  EXPECT_EQ(words,
            (std::vector<std::string>{"DOOM.ZIP", "ACTION", "A", "CLASSIC", "SHOOTER", "INCLUDES",
                                      "THE", "SHAREWARE", "EPISODE", "FPS", "ID"}));
}

TEST_F(RecordWordsTest, UpdateOfCountersAddsNothing) {
  FileRecord old_record = Sample();
  FileRecord record = old_record;
  record.SetSize(999);
  record.SetDate(40000);
  record.SetTime(7);
  record.SetDownloads(5);
  // A copy of the whole file. Comparing bytes also catches a stray word that no lookup here would
  // ask for.
  auto before = env_.Bytes(kQx);
  AddChangedRecordWords(index_, old_record, record, 11, kIndexLongDescriptions);
  EXPECT_EQ(env_.Bytes(kQx), before);
}

TEST_F(RecordWordsTest, UpdateAddsOnlyNewWordsOfChangedFields) {
  FileRecord old_record = Sample();
  const std::string old_long = "more games inside";
  old_record.SetLongText(Span(old_long));
  FileRecord record = old_record;
  record.SetText("Classic GAMES and Levels");  // GAMES is in the old long text
  record.SetKeyword(3, "Doom2");
  // Slot 5 is set to an empty keyword, which must add no word.
  record.SetKeyword(5, "");
  // The option bit is off, yet the old long text still counts as a place where a word was known:
  // GAMES is skipped because of it.
  AddChangedRecordWords(index_, old_record, record, 11, 0);
  EXPECT_TRUE(Has("LEVELS", 11));
  EXPECT_TRUE(Has("AND", 11));
  EXPECT_TRUE(Has("DOOM2", 11));
  EXPECT_FALSE(Has("GAMES", 11)) << "found in the old record, in any case";
  EXPECT_FALSE(Has("CLASSIC", 11)) << "in the old text";
}

TEST_F(RecordWordsTest, LongTextRules) {
  FileRecord old_record = Sample();
  FileRecord record = old_record;
  // With equal lengths a change can be seen only in the characters, so a comparison of sizes alone
  // would miss REGISTERED.
  const std::string same_length = "Includes the registered versio";  // 30 bytes, like the old
  ASSERT_EQ(same_length.size(), old_record.LongText().size());
  record.SetLongText(Span(same_length));
  AddChangedRecordWords(index_, old_record, record, 11, 0);
  EXPECT_FALSE(Has("REGISTERED", 11)) << "without the option bit";
  AddChangedRecordWords(index_, old_record, record, 11, kIndexLongDescriptions);
  EXPECT_TRUE(Has("REGISTERED", 11));
  EXPECT_TRUE(Has("VERSIO", 11));

  // A longer text that starts with the old one is scanned as well.
  const std::string longer = "Includes the shareware episode, now with maps";
  record.SetLongText(Span(longer));
  // Reference 12 separates this step from the words stored under 11. EPISODE stands in both long
  // texts and is skipped; MAPS is new.
  AddChangedRecordWords(index_, old_record, record, 12, kIndexLongDescriptions);
  EXPECT_TRUE(Has("MAPS", 12));
  EXPECT_FALSE(Has("EPISODE", 12));
}

TEST_F(RecordWordsTest, ChangedNameIsIndexed) {
  FileRecord old_record = Sample();
  FileRecord record = old_record;
  record.SetName("QUAKE.ZIP");
  AddChangedRecordWords(index_, old_record, record, 11, 0);
  EXPECT_TRUE(Has("QUAKE.ZIP", 11));
}

}  // namespace
}  // namespace common
