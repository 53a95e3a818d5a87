/*
 * Feeds terminal input bytes to KeyDecoder and compares the result with PC key codes. A plain key
 * gives one number; an extended key gives two, a 0 and then its scan code, so Up is 0, 72. Bytes
 * go in through Feed, finished codes queue up for Take, and a sequence still open keeps pending
 * true until more bytes or Timeout settle it. The table tests run whole inputs through one helper,
 * while the last two tests drive the decoder by hand to watch it between bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console_keys.h"

namespace {

using platform::KeyDecoder;

std::vector<int> Decode(const std::string& bytes, bool timeout_at_end = true) {
  KeyDecoder decoder;
  for (char c : bytes) decoder.Feed(static_cast<uint8_t>(c));
  // Timeout stands for the moment when no further byte comes. It turns a lone ESC into key 27 and
  // drops an unfinished "ESC [ 1 ;".
  if (timeout_at_end && decoder.pending()) decoder.Timeout();
  std::vector<int> keys;
  while (!decoder.empty()) keys.push_back(decoder.Take());
  return keys;
}

// The name also becomes the suffix of the test's name, so it must be unique and hold only letters,
// digits and underscores.
struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<int> keys;
};
// Printed by name: GoogleTest would otherwise list the raw bytes of the case.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class KeyDecoderTest : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoderTest, GivesPcKeyCodes) { EXPECT_EQ(Decode(GetParam().bytes), GetParam().keys); }

// Some inputs differ only in detail. "ESC [ 1;2 R" is F3 with a modifier and gives 0, 61, while
// "ESC [ 24;1 R" is a cursor report and gives nothing. Modifiers are ignored, so "1;5C" is the
// plain Right arrow. UTF-8 letters become their CP437 byte, and those without one, like the euro
// sign, vanish without disturbing the next key.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDecoderTest,
    testing::Values(KeyCase{"plain", "aZ1", {'a', 'Z', '1'}},
                    KeyCase{"enter_and_backspace", "\r\x7f", {13, 8}},
                    KeyCase{"esc_alone", "\x1b", {27}}, KeyCase{"esc_then_key", "\x1bx", {27, 'x'}},
                    KeyCase{"esc_twice", "\x1b\x1b", {27, 27}},
                    KeyCase{"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {0, 72, 0, 80, 0, 77, 0, 75}},
                    KeyCase{"application_arrows", "\x1bOA\x1bOD", {0, 72, 0, 75}},
                    KeyCase{"home_end", "\x1b[H\x1b[F\x1b[1~\x1b[4~", {0, 71, 0, 79, 0, 71, 0, 79}},
                    KeyCase{
                        "editing", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {0, 82, 0, 83, 0, 73, 0, 81}},
                    KeyCase{"f1_to_f4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {0, 59, 0, 60, 0, 61, 0, 62}},
                    KeyCase{"f5_f10_f12", "\x1b[15~\x1b[21~\x1b[24~", {0, 63, 0, 68, 0, 134}},
                    KeyCase{"linux_console_f1", "\x1b[[A", {0, 59}},
                    KeyCase{"modified_arrow", "\x1b[1;5C", {0, 77}},
                    KeyCase{"unknown_sequence_dropped", "\x1b[99~x", {'x'}},
                    KeyCase{"utf8_in_cp437", "\xc3\xa9\xe2\x96\x92", {0x82, 0xB1}},
                    KeyCase{"utf8_outside_cp437", "\xe2\x82\xac!", {'!'}},
                    KeyCase{"unfinished_sequence_dropped", "\x1b[1;", {}},
                    KeyCase{"late_cursor_report_dropped", "\x1b[24;1Rk", {'k'}},
                    KeyCase{"modified_f3", "\x1b[1;2R", {0, 61}}),
    [](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(KeyDecoderTest, AnEscapeSequenceWaitsForItsEnd) {
  KeyDecoder decoder;
  decoder.Feed(0x1b);
  // A lone ESC may be the Esc key or the start of a sequence, so the decoder is pending and empty
  // at the same time. The final 'A' settles it without any Timeout.
  EXPECT_TRUE(decoder.pending());
  EXPECT_TRUE(decoder.empty());
  decoder.Feed('[');
  decoder.Feed('A');
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(decoder.Take(), 0);
  EXPECT_EQ(decoder.Take(), 72);
}

TEST(KeyDecoderTest, ARunawaySequenceIsDroppedAndDecodingGoesOn) {
  KeyDecoder decoder;
  for (char c : "\x1b[" + std::string(100, '1')) decoder.Feed(static_cast<uint8_t>(c));
  while (!decoder.empty()) decoder.Take();  // whatever the tail gave
  // No Timeout was called, so the decoder must have given up on the 100 digits by itself. The
  // arrow fed next has to decode normally, with nothing of the old sequence left over.
  EXPECT_FALSE(decoder.pending());
  for (char c : std::string("\x1b[A")) decoder.Feed(static_cast<uint8_t>(c));
  ASSERT_FALSE(decoder.empty());
  EXPECT_EQ(decoder.Take(), 0);
  EXPECT_EQ(decoder.Take(), 72);
}

}  // namespace
