// Texts between code page 437, the host's character set, and the encodings
// of Linux: the locale's (LC_CTYPE: the command line, response files typed
// on Linux, the terminal) and UTF-8 (file names).
//
// A text that is not valid in its encoding is taken as code page 437 bytes,
// as a text written on the DOS side would be. A valid text can still hold a
// character that code page 437 lacks (the euro sign); such a character has
// no DOS form at all and is reported to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Takes LC_CTYPE from the environment (once; later calls do nothing).
void UseLocaleEncoding();

// The characters of `bytes` in UTF-8; nullopt when it is not valid UTF-8
// (overlong forms and surrogates included). With `may_end_cut`, an
// unfinished character at the very end (a line cut short) is dropped.
std::optional<std::u32string> DecodeUtf8(std::string_view bytes, bool may_end_cut = false);
// The same for the locale's encoding.
std::optional<std::u32string> DecodeLocale(std::string_view bytes, bool may_end_cut = false);

struct Cp437Conversion {
  std::string text;            // code page 437; '?' where a character has no form
  char32_t no_cp437_form = 0;  // the first character without one, or 0
  std::size_t no_form_at = 0;  // its position in `text`
};

// Characters to code page 437.
Cp437Conversion CharactersToCp437(std::u32string_view characters);
// A text in the locale's encoding to code page 437 (an invalid one as its
// bytes).
Cp437Conversion LocaleToCp437(std::string_view bytes);
// A Linux file name's code page 437 form: its characters when it is UTF-8
// whose every character has a form, otherwise its bytes.
std::string FileNameToCp437(std::string_view name);

// The code page 437 byte's glyph in the locale's encoding; nullopt when the
// locale cannot show it (then a caller writes \xHH or the like).
std::optional<std::string> Cp437ToLocale(uint8_t byte);

// The preset DOS upper-casing of code page 437: "a" to "z" and the
// accented letters 80h to A5h ("ä" 84h to "Ä" 8Eh); other codes stay.
uint8_t Cp437Upcase(uint8_t byte);

// "U+20AC": a character named for a message.
std::string CodePointName(char32_t code_point);

}  // namespace platform
