// Code page 437, the character set of the host's texts and of the PC screen,
// and its translation to Unicode for drawing on a terminal and for line output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The glyph that a PC screen shows for the byte (0 shows as a blank; the
// control bytes 01..1F and 7F show as their PC symbols).
char32_t Cp437ToUnicode(uint8_t byte);

// The code page 437 byte whose glyph is `code_point`, if there is one.
std::optional<uint8_t> Cp437FromUnicode(char32_t code_point);

// Appends `code_point` in UTF-8.
void AppendUtf8(std::string& out, char32_t code_point);

// The text as UTF-8, every byte by its PC glyph.
std::string Cp437ToUtf8(std::string_view cp437);

// The letter that stands for the byte's glyph in the VT100 line-drawing set
// (terminfo acsc: 'q' a horizontal line, 'a' a checkerboard), or 0 when the
// set has none. Double lines stand in as single ones.
char Cp437LineDrawing(uint8_t byte);
// A printable ASCII character that stands in for the byte's glyph where
// the terminal can show neither the glyph nor a line-drawing character:
// the letter without its accent, '+', '-' and '|' for boxes, '#' for blocks.
char Cp437Plain(uint8_t byte);

}  // namespace platform
