// Report lines built field by field from the left, so that numbers never lose
// digits and never run together.
//
// A line is a sequence of fixed texts and fields. A field has a nominal width
// (its picture's); its text may be longer when the value outgrew the picture.
// Such a text first takes blanks from just before the field, always leaving
// at least one, and for what it still lacks pushes the rest of the line to
// the right. A field whose first character would directly follow a non-blank
// character gets one blank inserted before it. When every text fits its field
// and nothing touches, the line is exactly the concatenation of its parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace common {

class ReportLine {
 public:
  ReportLine& Append(std::string_view fixed);
  ReportLine& AppendField(std::string_view text, std::size_t width);
  const platform::Text255& text() const { return line_; }

 private:
  platform::Text255 line_;
};

// The whole number with a comma every three digits ("1,234,567"; 0 is "0").
platform::Text<40> GroupedNumber(uint64_t value);

// FormatPicture(picture, value, blank) while the value fits the picture's
// digit places, otherwise GroupedNumber(value).
platform::Text<40> PictureOrWhole(std::string_view picture, uint64_t value);

}  // namespace common
