/*
 * Builds report lines and the number texts that go into them. PictureOrWhole may yield a text
 * wider than its picture, and AppendField then makes room by trimming blanks at the end of the
 * line.
 */
#include "common/frame/report_line.h"

#include <limits>

#include "common/text/text_format.h"

namespace common {

ReportLine& ReportLine::Append(std::string_view fixed) {
  line_ += fixed;
  return *this;
}

ReportLine& ReportLine::AppendField(std::string_view text, std::size_t width) {
  if (text.size() > width) {
    std::size_t lacking = text.size() - width;
    std::size_t blanks = 0;
    while (blanks < line_.size() && line_[line_.size() - 1 - blanks] == ' ') ++blanks;
    // With width 5, a 7-character text lacks 2: after 4 blanks it takes 2, after 2 blanks only 1,
    // and the line grows by the other.
    std::size_t taken = blanks > 1 ? std::min(lacking, blanks - 1) : 0;
    line_.Resize(line_.size() - taken);
  }
  if (!line_.empty() && line_[line_.size() - 1] != ' ' && !text.empty() && text[0] != ' ') {
    line_ += ' ';
  }
  line_ += text;
  return *this;
}

platform::Text<40> GroupedNumber(uint64_t value) {
  char digits[24];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  platform::Text<40> out;
  for (std::size_t i = n; i-- > 0;) {
    out += digits[i];
    // Digits were stored lowest first, so i counts those still to come: 1234567 gets commas at i =
    // 6 and i = 3.
    if (i % 3 == 0 && i != 0) out += ',';
  }
  return out;
}

platform::Text<40> PictureOrWhole(std::string_view picture, uint64_t value) {
  uint64_t largest = 0;  // the largest value the digit places hold
  for (char c : picture.substr(0, kPictureMax)) {
    if (c != '#') continue;
    // Only a twentieth '#' gets here: largest * 10 + 9 would overflow, and twenty places hold
    // every 64-bit value.
    if (largest > (std::numeric_limits<uint64_t>::max() - 9) / 10)
      return FormatPictureUnsigned(picture, value, true);
    largest = largest * 10 + 9;
  }
  if (value <= largest) return FormatPictureUnsigned(picture, value, true);
  return GroupedNumber(value);
}

}  // namespace common
