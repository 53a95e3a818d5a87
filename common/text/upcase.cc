/*
 * Upper-cases single bytes and whole texts: plain letters by arithmetic, codes 80h to A5h through
 * one shared table, the rest unchanged. UpcaseText copies its input first and maps the copy in
 * place, so the caller's text is not altered.
 */
#include "common/text/upcase.h"

#include <array>

#include "platform/text_encoding.h"

namespace common {
namespace {

constexpr uint8_t kTableFirst = 0x80;
constexpr uint8_t kTableLast = 0xA5;
using UpcaseTable = std::array<uint8_t, kTableLast - kTableFirst + 1>;

// The preset mapping of the accented letters (platform's, which DOS path
// matching uses too).
UpcaseTable PresetTable() {
  UpcaseTable table{};
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = platform::Cp437Upcase(static_cast<uint8_t>(kTableFirst + i));
  }
  return table;
}

UpcaseTable g_table = PresetTable();

}  // namespace

void InitUpcaseTable() { g_table = PresetTable(); }

uint8_t UpcaseByte(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 'a' + 'A');
  // The index is the code less 80h, so A4h reads entry 36 of the 38.
  if (c >= kTableFirst && c <= kTableLast) return g_table[c - kTableFirst];
  return c;
}

platform::Text255 UpcaseText(std::string_view text) {
  platform::Text255 result(text);
  for (std::size_t i = 0; i < result.size(); ++i) result[i] = UpcaseChar(result[i]);
  return result;
}

}  // namespace common
