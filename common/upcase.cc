/*
 * Upper-cases code page 437 bytes and texts with a table built here from a list of pairs.
 * UpcaseByte handles plain letters itself and looks up only 80h to A5h; UpcaseText applies the
 * same mapping to a copy of its input.
 */
#include "common/upcase.h"

#include <array>

namespace common {
namespace {

constexpr uint8_t kTableFirst = 0x80;
constexpr uint8_t kTableLast = 0xA5;
using UpcaseTable = std::array<uint8_t, kTableLast - kTableFirst + 1>;

// The upper-case forms of the accented letters of code page 437 that DOS
// reports for the default country.
constexpr UpcaseTable PresetTable() {
  UpcaseTable table{};
  // Each code first maps to itself, so one without a pair below, such as 80h or 90h, stays
  // unchanged.
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(kTableFirst + i);
  constexpr std::pair<uint8_t, uint8_t> kPreset[] = {
      {0x81, 0x9A}, {0x82, 0x45}, {0x83, 0x41}, {0x84, 0x8E}, {0x85, 0x41},
      {0x86, 0x8F}, {0x87, 0x80}, {0x88, 0x45}, {0x89, 0x45}, {0x8A, 0x45},
      {0x8B, 0x49}, {0x8C, 0x49}, {0x8D, 0x49}, {0x91, 0x92}, {0x93, 0x4F},
      {0x94, 0x99}, {0x95, 0x4F}, {0x96, 0x55}, {0x97, 0x55}, {0x98, 0x59},
      {0xA0, 0x41}, {0xA1, 0x49}, {0xA2, 0x4F}, {0xA3, 0x55}, {0xA4, 0xA5},
  };
  // The pair 81h, 9Ah sets entry 1 to 9Ah. A first code outside 80h..A5h would write outside the
  // table.
  for (auto [from, to] : kPreset) table[from - kTableFirst] = to;
  return table;
}

UpcaseTable g_table = PresetTable();

}  // namespace

void InitUpcaseTable() { g_table = PresetTable(); }

uint8_t UpcaseByte(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
  if (c >= kTableFirst && c <= kTableLast) return g_table[c - kTableFirst];
  return c;
}

platform::Text255 UpcaseText(std::string_view text) {
  platform::Text255 result(text);
  for (std::size_t i = 0; i < result.size(); ++i) result[i] = UpcaseChar(result[i]);
  return result;
}

}  // namespace common
