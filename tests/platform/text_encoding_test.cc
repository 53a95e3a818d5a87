// Texts between code page 437 and the encodings of Linux.
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/scoped_state.h"

namespace {

// A row without a value expects the whole text to be refused, not just the bad byte. may_end_cut
// forgives only a sequence that the end of the text interrupts: "A", E2, 82 then gives "A", while
// E2 followed by Z still fails.
TEST(TextEncodingTest, Utf8IsDecodedStrictly) {
  struct {
    std::string bytes;
    bool may_end_cut;
    std::optional<std::u32string> characters;
  } cases[] = {
      {"A.ZIP", false, U"A.ZIP"},
      {"\xC3\x84pfel", false, U"\u00C4pfel"},
      {"\xE2\x82\xAC\xF0\x9F\x8D\x8E", false, U"\u20AC\U0001F34E"},
      {"\x8E"
       "PFEL",
       false, std::nullopt},                      // a code page 437 byte
      {"\xC0\x81", false, std::nullopt},          // overlong
      {"\xED\xA0\x80", false, std::nullopt},      // a surrogate
      {"\xF4\x90\x80\x80", false, std::nullopt},  // beyond U+10FFFF
      {"A\xE2\x82", false, std::nullopt},         // unfinished
      {"A\xE2\x82", true, U"A"},                  // cut short: the unfinished end is dropped
      {"A\xE2Z", true, std::nullopt},             // broken inside, not at the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::DecodeUtf8(c.bytes, c.may_end_cut), c.characters) << c.bytes;
  }
}

// In a UTF-8 locale, bytes that do not decode are taken as code page 437 already and pass
// unchanged. A character without a place there becomes "?" and is also returned in no_cp437_form,
// which is 0 when nothing was lost.
TEST(TextEncodingTest, LocaleTextsBecomeCodePage437) {
  struct {
    const char* locale;
    std::string bytes;
    std::string cp437;
    char32_t no_form;
  } cases[] = {
      {"C.UTF-8", "\xC3\x84PFEL.TXT", "\x8EPFEL.TXT", 0},
      {"C.UTF-8", "\xC3\xA4\xE2\x95\x90\xE2\x96\x92", "\x84\xCD\xB1", 0},
      {"C.UTF-8", "\x8EPFEL.TXT", "\x8EPFEL.TXT", 0},  // not UTF-8: code page 437 bytes
      {"C.UTF-8", "5\xE2\x82\xAC.TXT", "5?.TXT", U'\u20AC'},
      {"C", "\xC3\x84PFEL.TXT", "\xC3\x84PFEL.TXT", 0},  // nothing outside ASCII in C
  };
  for (const auto& c : cases) {
    // The conversion depends on the current character locale, so each row sets its own; going on
    // without it would test the wrong conversion.
    testing_support::ScopedCtypeLocale locale(c.locale);
    ASSERT_TRUE(locale.ok()) << c.locale;
    platform::Cp437Conversion converted = platform::LocaleToCp437(c.bytes);
    EXPECT_EQ(converted.text, c.cp437) << c.locale << " " << c.bytes;
    EXPECT_EQ(converted.no_cp437_form, c.no_form) << c.locale << " " << c.bytes;
  }
}

// Byte 8E is U+00C4, two bytes in UTF-8. The C locale cannot show it, and the answer is then no
// value rather than a substitute. The inner block ends the first locale's scope before the second
// is set.
TEST(TextEncodingTest, CodePage437IsShownInTheLocale) {
  {
    testing_support::ScopedCtypeLocale utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok());
    EXPECT_EQ(platform::Cp437ToLocale(0x8E), "\xC3\x84");
    EXPECT_EQ(platform::Cp437ToLocale('A'), "A");
  }
  testing_support::ScopedCtypeLocale ascii("C");
  EXPECT_EQ(platform::Cp437ToLocale(0x8E), std::nullopt);
  EXPECT_EQ(platform::Cp437ToLocale('A'), "A");
}

}  // namespace
