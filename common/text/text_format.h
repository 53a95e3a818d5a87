// Number formatting, filling to a width and trimming, as every report and
// screen of the suite builds its columns.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace common {

inline constexpr std::size_t kPictureMax = 40;
using PictureText = platform::Text<kPictureMax>;

// Fills the "#" places of `picture` (cut to 40 characters) with the digits of
// `value`, from the last place to the first; other characters stay. With
// `blank_leading` set, every place (separators included) becomes a blank once
// the remaining value is 0, so 0 gives an all-blank text. Digits that do not
// fit are dropped from the left. A negative value is shown by its magnitude
// (no sign), so the result is always the picture's length and all digits.
PictureText FormatPicture(std::string_view picture, int32_t value, bool blank_leading);
// The same for an unsigned magnitude up to 64 bits.
PictureText FormatPictureUnsigned(std::string_view picture, uint64_t value, bool blank_leading);

// A byte total of `billions` whole thousands of millions plus `remainder`
// (below 1,000,000,000), comma-grouped: "5,234,567,890". The billions part
// shows its last two digits. A total of 0 is the empty text. With a width
// the text is right-aligned in it, or `width` asterisks when it is longer.
// Widths above 40 are taken as 40 (the longest result).
PictureText FormatLargeNumber(uint32_t billions, uint32_t remainder, uint8_t width);

// The shortest decimal form, "-" in front of negative values.
platform::Text<11> IntToText(int32_t value);

// Appends (PadRight) or prepends (PadLeft) `fill` until the text has `width`
// characters; a text as long or longer is returned unchanged, never cut.
platform::Text255 PadRight(std::string_view text, char fill, uint8_t width);
platform::Text255 PadLeft(std::string_view text, char fill, uint8_t width);
inline platform::Text255 PadRightBlanks(std::string_view text, uint8_t width) {
  return PadRight(text, ' ', width);
}
inline platform::Text255 PadLeftBlanks(std::string_view text, uint8_t width) {
  return PadLeft(text, ' ', width);
}

// Removes every character of code 32 or less, first from the end, then from
// the start (tabs and other control characters too).
platform::Text255 TrimBlanks(std::string_view text);

}  // namespace common
