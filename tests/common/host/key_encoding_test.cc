/*
 * Pins the exact bytes of encoded integer and text keys, then checks that the encoded keys compare
 * in the same order as the values they came from. Plain keys are big-endian. Packed keys carry
 * seven value bits in a byte, high bits first, with the top bit set; the first byte of a packed
 * 32-bit value instead holds four value bits above a low nibble of 1.
 */
#include "common/host/key_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "tests/support/hex_text.h"

namespace common {
namespace {

using testing_support::Hex;

TEST(KeyEncodingTest, PlainIntegerKeys) {
  EXPECT_EQ(Hex(Int16Key(0x1234).view()), "12 34");
  EXPECT_EQ(Hex(Int16Key(0xFFFF).view()), "FF FF");
  // The sign bit is flipped first, so -1 (7F FF FF FF) compares below 0 (80 00 00 00) as unsigned
  // bytes.
  EXPECT_EQ(Hex(Int32Key(0).view()), "80 00 00 00");
  EXPECT_EQ(Hex(Int32Key(-1).view()), "7F FF FF FF");
  EXPECT_EQ(Hex(Int32Key(INT32_MIN).view()), "00 00 00 00");
  EXPECT_EQ(Hex(Int32Key(0x01020304).view()), "81 02 03 04");
}

TEST(KeyEncodingTest, PackedInt16) {
  // Sixteen bits leave two for the third byte, where they stand leftmost. 1000 is 0000001 1111010
  // 00, which gives 81 FA 80.
  const std::pair<uint16_t, std::string> cases[] = {
      {0, "80 80 80"}, {1, "80 80 A0"}, {255, "80 BF E0"}, {256, "80 C0 80"}, {1000, "81 FA 80"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(Hex(PackedInt16(value).view()), expected) << value;
  }
}

TEST(KeyEncodingTest, PackedInt32) {
  const std::pair<int32_t, std::string> cases[] = {
      {0, "81 80 80 80 80"},         {1, "81 80 80 80 81"},         {-1, "71 FF FF FF FF"},
      {INT32_MAX, "F1 FF FF FF FF"}, {INT32_MIN, "01 80 80 80 80"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(Hex(PackedInt32(value).view()), expected) << value;
  }
}

TEST(KeyEncodingTest, PackKeyLengths) {
  EXPECT_EQ(Hex(PackKey("A").view()), "A0 C0");
  // More than one group of eight, a 4-character text and bytes of every range.
  EXPECT_EQ(Hex(PackKey("ABCDEFGHIJ").view()), "A0 D0 C8 B4 A2 95 8C C7 A4 92 A9 A0");
  // Four characters are packed like a 32-bit value without the sign flip: 41424344h gives 41 for
  // its top nibble.
  EXPECT_EQ(Hex(PackKey("ABCD").view()), "41 8A 89 86 C4");
  EXPECT_EQ(Hex(PackKey(std::string_view("\xFF\x01\x80\x7F\x00\x10\xEE\x33\x44", 9)).view()),
            "FF C0 B0 87 F8 80 A1 EE 99 D1 80");
  EXPECT_EQ(PackKey("").size(), 0u);
  EXPECT_EQ(PackKey(std::string(7, 'x')).size(), 8u);
  EXPECT_EQ(PackKey(std::string(8, 'x')).size(), 10u);
  // 223 characters need 223 + 31 + 1 = 255 bytes. One more would need 256 and gives an empty key,
  // just as empty text does.
  EXPECT_EQ(PackKey(std::string(223, 'x')).size(), 255u);
  EXPECT_EQ(PackKey(std::string(224, 'x')).size(), 0u);
  // Every character but the first of a 4-character key has its top bit set.
  for (std::size_t n : {1u, 2u, 3u, 5u, 9u, 35u}) {
    auto packed = PackKey(std::string(n, '\0'));
    EXPECT_EQ(packed.size(), n + (n - 1) / 7 + 1);
    for (std::size_t i = 0; i < packed.size(); ++i) EXPECT_GE(packed.byte(i), 0x80);
  }
}

TEST(KeyEncodingTest, PackingKeepsTheOrder) {
  std::vector<int32_t> signed_values = {INT32_MIN, INT32_MIN + 1, -65536, -256, -2,  -1,    0,
                                        1,         127,           128,    255,  256, 65535, 65536,
                                        1 << 24,   INT32_MAX};
  for (std::size_t i = 1; i < signed_values.size(); ++i) {
    EXPECT_LT(PackedInt32(signed_values[i - 1]), PackedInt32(signed_values[i]))
        << signed_values[i - 1] << " < " << signed_values[i];
  }
  // The counter is wider than the key: a uint16_t would wrap and never exceed 0xFFFF.
  for (uint32_t v = 1; v <= 0xFFFF; v += 97) {
    EXPECT_LT(PackedInt16(static_cast<uint16_t>(v - 1)), PackedInt16(static_cast<uint16_t>(v)));
  }
  EXPECT_LT(PackKey("ABCDEFGH"), PackKey("ABCDEFGI"));
  // The last group falls from FF to 80 here while the one before it rises from 86 to 87, so the
  // carry must decide the order.
  EXPECT_LT(PackKey("ABC\x7F"), PackKey("ABC\x80"));
}

}  // namespace
}  // namespace common
