/*
 * Formats numbers through digit pictures and trims or pads text. FormatPicture and
 * FormatLargeNumber both rely on FormatPictureUnsigned, which fills a picture from its right end.
 */
#include "common/text/text_format.h"

#include <algorithm>
#include <charconv>

namespace common {

PictureText FormatPictureUnsigned(std::string_view picture, uint64_t value, bool blank_leading) {
  PictureText result(picture);  // cut to 40
  for (std::size_t i = result.size(); i-- > 0;) {
    // Once the digits run out, separators are blanked too: "#,###" gives "   42" for 42, but
    // "0,042" without blanking. A value of 0 blanks the whole picture.
    if (value == 0 && blank_leading) {
      result[i] = ' ';
    } else if (result[i] == '#') {
      result[i] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
  }
  return result;
}

PictureText FormatPicture(std::string_view picture, int32_t value, bool blank_leading) {
  // The magnitude of INT32_MIN does not fit 32 bits; take it in 64.
  int64_t wide = value;
  // The sign is dropped: -5 prints as 5.
  return FormatPictureUnsigned(picture, static_cast<uint64_t>(wide < 0 ? -wide : wide),
                               blank_leading);
}

PictureText FormatLargeNumber(uint32_t billions, uint32_t remainder, uint8_t width) {
  platform::Text255 s;
  if (billions == 0) {
    s = TrimBlanks(FormatPictureUnsigned("#,###,###,###", remainder, true).view());
  } else {
    s = TrimBlanks(FormatPictureUnsigned("##,", billions, true).view());
    // The remainder keeps its leading zeros because digits stand before it: 2 billions and 5 give
    // "2,000,000,005".
    s += FormatPictureUnsigned("###,###,###", remainder, false).view();
  }
  // Width 0 means no padding; a number wider than the field is shown as asterisks rather than cut.
  std::size_t field = std::min<std::size_t>(width, kPictureMax);
  if (field == 0) return PictureText(s.view());
  if (s.size() > field) return PictureText(std::string(field, '*'));
  return PictureText(PadLeftBlanks(s.view(), static_cast<uint8_t>(field)).view());
}

platform::Text<11> IntToText(int32_t value) {
  char digits[12];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  (void)ec;  // 12 places hold every 32-bit value
  return platform::Text<11>(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

platform::Text255 PadRight(std::string_view text, char fill, uint8_t width) {
  platform::Text255 result(text);
  // Text already at or over the width is not shortened to it.
  if (result.size() < width) result.Resize(width, fill);
  return result;
}

platform::Text255 PadLeft(std::string_view text, char fill, uint8_t width) {
  platform::Text255 cut(text);
  if (cut.size() >= width) return cut;
  platform::Text255 result;
  result.Resize(width - cut.size(), fill);
  result += cut;
  return result;
}

platform::Text255 TrimBlanks(std::string_view text) {
  // Control characters count as blanks; the unsigned cast keeps characters above 127 from
  // comparing as negative and being trimmed.
  auto is_blank = [](char c) { return static_cast<uint8_t>(c) <= 32; };
  std::size_t end = text.size();
  while (end > 0 && is_blank(text[end - 1])) --end;
  std::size_t start = 0;
  while (start < end && is_blank(text[start])) ++start;
  return platform::Text255(text.substr(start, end - start));
}

}  // namespace common
