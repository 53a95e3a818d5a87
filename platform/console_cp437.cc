/*
 * Translates single bytes through constant lookup tables, with no state and no required call
 * order. The two glyph tables and the ASCII range, which stands for itself, define the character
 * set. The reverse lookup searches that same mapping, and the UTF-8 conversion chains it with the
 * encoder, so a changed glyph affects input and output alike. The fallbacks for terminals,
 * line-drawing letters and plain ASCII, are kept separately and must be changed by hand to match.
 */
#include "platform/console_cp437.h"

#include <array>
#include <string_view>

namespace platform {
namespace {

// Glyphs of 00..1F, then 7F, then 80..FF.
constexpr std::array<char16_t, 32> kLow = {
    u' ',      u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC'};

constexpr char16_t kDelete = u'\u2302';

// Indexed by byte minus 80 hex, so the order is the mapping itself. All glyphs lie below U+10000,
// which is why char16_t is wide enough.
constexpr std::array<char16_t, 128> kHigh = {
    // 80
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7',
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5',
    // 90
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9',
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192',
    // A0
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA',
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB',
    // B0
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556',
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510',
    // C0
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567',
    // D0
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B',
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580',
    // E0
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4',
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229',
    // F0
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248',
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0'};

// ASCII stand-ins of 00..1F, then of 80..FF.
constexpr std::string_view kPlainLow = " ********oomfdd*><|!PS_|^v><L-^v";
constexpr std::string_view kPlainHigh =
    "CueaaaaceeeiiiAA"   // 80
    "EaAooouuyOUcLYPf"   // 90
    "aiounNao?--24!<>"   // A0
    ".:#|++++++|+++++"   // B0
    "++++-++++++++=++"   // C0
    "+++++++++++#_||-"   // D0
    "aBGpSsutFTOd8fen"   // E0
    "=+><()/~o..vn2* ";  // F0

}  // namespace

// Corners, tees and crossings that mix single and double lines fold into the single form too: B5,
// B6 and B9 all give 'u', as B4 does.
char Cp437LineDrawing(uint8_t byte) {
  switch (byte) {
    case 0xB0:
    case 0xB1:
      return 'a';  // checkerboard
    case 0xB2:
    case 0xDB:
      return '0';  // solid block
    case 0xB3:
    case 0xBA:
      return 'x';
    case 0xC4:
    case 0xCD:
      return 'q';
    case 0xB4:
    case 0xB5:
    case 0xB6:
    case 0xB9:
      return 'u';
    case 0xB7:
    case 0xB8:
    case 0xBB:
    case 0xBF:
      return 'k';
    case 0xBC:
    case 0xBD:
    case 0xBE:
    case 0xD9:
      return 'j';
    case 0xC0:
    case 0xC8:
    case 0xD3:
    case 0xD4:
      return 'm';
    case 0xC1:
    case 0xCA:
    case 0xCF:
    case 0xD0:
      return 'v';
    case 0xC2:
    case 0xCB:
    case 0xD1:
    case 0xD2:
      return 'w';
    case 0xC3:
    case 0xC6:
    case 0xC7:
    case 0xCC:
      return 't';
    case 0xC5:
    case 0xCE:
    case 0xD7:
    case 0xD8:
      return 'n';
    case 0xC9:
    case 0xD5:
    case 0xD6:
    case 0xDA:
      return 'l';
    case 0xF8:
      return 'f';  // degree
    case 0xF1:
      return 'g';  // plus-minus
    case 0xF3:
      return 'y';  // less or equal
    case 0xF2:
      return 'z';  // greater or equal
    case 0xE3:
      return '{';  // pi
    case 0x9C:
      return '}';  // pound
    case 0xF9:
    case 0xFA:
    case 0x07:
      return '~';  // bullet
    case 0x04:
      return '`';  // diamond
    case 0x1A:
      return '+';  // arrows
    case 0x1B:
      return ',';
    case 0x18:
      return '-';
    case 0x19:
      return '.';
    // Letters, digits and the half blocks DC..DF end here. 0 is unambiguous because the codes
    // above are all printable characters.
    default:
      return 0;
  }
}

char Cp437Plain(uint8_t byte) {
  if (byte < 0x20) return kPlainLow[byte];
  if (byte < 0x7F) return static_cast<char>(byte);
  if (byte == 0x7F) return '^';
  return kPlainHigh[byte - 0x80];
}

// The three tests leave 80..FF for the last line, so the index stays within 0..127: C4 reads
// kHigh[68], U+2500.
char32_t Cp437ToUnicode(uint8_t byte) {
  if (byte < 0x20) return kLow[byte];
  if (byte < 0x7F) return byte;
  if (byte == 0x7F) return kDelete;
  return kHigh[byte - 0x80];
}

// Never answers 0, which KeyDecoder's queue uses to introduce an extended key. Control code points
// and 7F find no match, because those bytes are listed under their symbols.
std::optional<uint8_t> Cp437FromUnicode(char32_t code_point) {
  // Also settles the space, which is the glyph of both 00 and 20, as 20.
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<uint8_t>(code_point);
  for (int byte = 1; byte < 256; ++byte) {
    if (byte >= 0x20 && byte < 0x7F) continue;
    if (Cp437ToUnicode(static_cast<uint8_t>(byte)) == code_point) return static_cast<uint8_t>(byte);
  }
  return std::nullopt;
}

// Expects a valid code point and does not check it. U+2500 takes the three-byte branch and becomes
// E2 94 80.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Line ends are not kept as such: 0A comes out as the glyph U+25D9, so a caller adds its own
// afterwards.
std::string Cp437ToUtf8(std::string_view cp437) {
  std::string out;
  // A lower bound, as a byte yields one to three bytes of UTF-8.
  out.reserve(cp437.size());
  for (char c : cp437) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

}  // namespace platform
