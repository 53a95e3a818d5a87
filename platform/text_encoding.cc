/*
 * Converts text between the locale's character set, UTF-8 and code page 437. Incoming bytes are
 * first decoded strictly to code points, so one malformed sequence rejects the whole input, and
 * each code point then becomes one byte. The locale's character set is looked up at each call, so
 * UseLocaleEncoding has to run first for the user's own to count. File names bypass the locale and
 * are tried as UTF-8.
 */
#include "platform/text_encoding.h"

#include <langinfo.h>

#include <algorithm>
#include <array>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <utility>

#include "platform/console_cp437.h"

namespace platform {
namespace {

bool LocaleIsUtf8() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }
bool LocaleIsAscii() { return std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0; }

}  // namespace

void UseLocaleEncoding() {
  static bool done = false;
  if (done) return;
  done = true;
  std::setlocale(LC_CTYPE, "");
}

std::optional<std::u32string> DecodeUtf8(std::string_view bytes, bool may_end_cut) {
  std::u32string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto lead = static_cast<uint8_t>(bytes[i]);
    if (lead < 0x80) {
      out += lead;
      ++i;
      continue;
    }
    int length = 0;
    char32_t value = 0;
    // The smallest value that needs this many bytes; C0 80 would give 0, below 0x80, and is
    // refused as overlong.
    char32_t least = 0;
    if ((lead & 0xE0) == 0xC0) {
      length = 2, value = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, value = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, value = lead & 0x07, least = 0x10000;
    } else {
      return std::nullopt;
    }
    if (i + static_cast<std::size_t>(length) > bytes.size()) {
      // The bytes there are must still begin a character.
      for (std::size_t j = i + 1; j < bytes.size(); ++j) {
        if ((static_cast<uint8_t>(bytes[j]) & 0xC0) != 0x80) return std::nullopt;
      }
      // The cut character is left out: 41 E2 82 gives just "A".
      if (may_end_cut) return out;
      return std::nullopt;
    }
    for (int k = 1; k < length; ++k) {
      auto next = static_cast<uint8_t>(bytes[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      value = (value << 6) | (next & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
      return std::nullopt;
    out += value;
    i += static_cast<std::size_t>(length);
  }
  return out;
}

std::optional<std::u32string> DecodeLocale(std::string_view bytes, bool may_end_cut) {
  if (LocaleIsUtf8()) return DecodeUtf8(bytes, may_end_cut);
  std::u32string out;
  bool ascii = LocaleIsAscii();
  std::mbstate_t state{};
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Some C libraries let high bytes through in the C locale, so they are refused before mbrtowc
    // sees them.
    if (ascii && static_cast<uint8_t>(bytes[i]) >= 0x80) return std::nullopt;
    wchar_t wide = 0;
    std::size_t n = std::mbrtowc(&wide, bytes.data() + i, bytes.size() - i, &state);
    if (n == static_cast<std::size_t>(-2)) return may_end_cut ? std::optional(out) : std::nullopt;
    if (n == static_cast<std::size_t>(-1)) return std::nullopt;
    // mbrtowc reports 0 for a NUL, and without this step the loop would stay on it for ever.
    if (n == 0) n = 1;  // an embedded NUL
    out += static_cast<char32_t>(wide);
    i += n;
  }
  return out;
}

Cp437Conversion CharactersToCp437(std::u32string_view characters) {
  Cp437Conversion result;
  for (char32_t c : characters) {
    std::optional<uint8_t> byte = c == 0 ? std::optional<uint8_t>(0) : Cp437FromUnicode(c);
    if (!byte && c < 0x20) byte = static_cast<uint8_t>(c);  // controls stay controls
    if (!byte) {
      // Only the first character without a form is noted. Zero can mean "none" because a NUL
      // always has its byte. With one byte per character, the position fits both input and result:
      // "a€b" becomes "a?b" with position 1.
      if (result.no_cp437_form == 0) {
        result.no_cp437_form = c;
        result.no_form_at = result.text.size();
      }
      result.text += '?';
      continue;
    }
    result.text += static_cast<char>(*byte);
  }
  return result;
}

Cp437Conversion LocaleToCp437(std::string_view bytes) {
  std::optional<std::u32string> characters = DecodeLocale(bytes);
  // Bytes that do not decode are passed on unchanged instead of being refused.
  if (!characters) return {std::string(bytes)};
  return CharactersToCp437(*characters);
}

std::string FileNameToCp437(std::string_view name) {
  // Printable ASCII is the same in both (the usual name): no decoding.
  if (std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
    return std::string(name);
  }
  std::optional<std::u32string> characters = DecodeUtf8(name);
  if (characters) {
    Cp437Conversion converted = CharactersToCp437(*characters);
    // One character without a form keeps the whole name in its original bytes, since a '?' could
    // make different names look the same.
    if (converted.no_cp437_form == 0) return converted.text;
  }
  return std::string(name);
}

std::optional<std::string> Cp437ToLocale(uint8_t byte) {
  if (byte >= 0x20 && byte < 0x7F) return std::string(1, static_cast<char>(byte));
  char32_t glyph = Cp437ToUnicode(byte);
  if (LocaleIsUtf8()) {
    std::string out;
    AppendUtf8(out, glyph);
    return out;
  }
  if (LocaleIsAscii()) return std::nullopt;
  char buffer[MB_LEN_MAX];
  std::mbstate_t state{};
  std::size_t n = std::wcrtomb(buffer, static_cast<wchar_t>(glyph), &state);
  if (n == static_cast<std::size_t>(-1)) return std::nullopt;
  return std::string(buffer, n);
}

// Always one byte for one, so lengths hold. Some letters keep their accent (0x81 to 0x9A), others
// lose it (0x82 to 'E').
uint8_t Cp437Upcase(uint8_t byte) {
  // The upper-case forms that DOS reports for the default country.
  static constexpr std::array<std::pair<uint8_t, uint8_t>, 25> kAccented = {{
      {0x81, 0x9A}, {0x82, 0x45}, {0x83, 0x41}, {0x84, 0x8E}, {0x85, 0x41},
      {0x86, 0x8F}, {0x87, 0x80}, {0x88, 0x45}, {0x89, 0x45}, {0x8A, 0x45},
      {0x8B, 0x49}, {0x8C, 0x49}, {0x8D, 0x49}, {0x91, 0x92}, {0x93, 0x4F},
      {0x94, 0x99}, {0x95, 0x4F}, {0x96, 0x55}, {0x97, 0x55}, {0x98, 0x59},
      {0xA0, 0x41}, {0xA1, 0x49}, {0xA2, 0x4F}, {0xA3, 0x55}, {0xA4, 0xA5},
  }};
  if (byte >= 'a' && byte <= 'z') return static_cast<uint8_t>(byte - 'a' + 'A');
  for (auto [from, to] : kAccented) {
    if (from == byte) return to;
  }
  return byte;
}

std::string CodePointName(char32_t code_point) {
  // Room for eight hex digits; four is only the minimum, so 0x41 gives U+0041 and 0x1F600 gives
  // U+1F600.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(code_point));
  return buffer;
}

}  // namespace platform
