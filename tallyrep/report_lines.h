// The lines of TALLYREP.TXT and TALLYREP.BBS.
//
// Every line goes to both files and to the screen; the bulletin gets the
// host colour code of the line ("@0F@" and so on) in front of it. Columns of
// an area line (1-based), where every value fits its picture:
//
//   1        blank
//   2-6      area number, "#####"
//   7-8      two blanks
//   9-38     area name padded to 30
//   39-42    four blanks
//   43-49    files, "###,###"
//   50-51    two blanks
//   52-65    size field, 14 characters (below)
//   66-68    three blanks
//   69-77    downloads, "#,###,###"
//
// The total line has 30 blanks, "TOTAL:" and six blanks in columns 1-42 and
// the same fields from column 43 on. The size field is three blanks and
// "###,###,###" while the billions part is 0, else "##" billions, a comma
// and the remainder as "###,###,###" with zeros.
//
// A value that outgrows its picture is printed whole with commas (a size
// once its billions part passes 99) and the line makes room for it as
// common::ReportLine describes, so report lines can grow past 80 characters
// on very large boards; they are written whole, never cut.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/frame/file_totals.h"
#include "platform/text.h"

namespace tallyrep {

struct CodedLine {
  std::string_view code;  // host colour code for the bulletin, or empty
  platform::Text255 text;
};

inline constexpr std::string_view kWhiteCode = "@0F@";
inline constexpr std::string_view kRedCode = "@0C@";
inline constexpr std::string_view kYellowCode = "@0E@";
inline constexpr std::string_view kCyanCode = "@0B@";

std::vector<CodedLine> HeadLines(std::string_view board_name);
CodedLine AreaLine(int16_t area, std::string_view area_name, const common::FileTotals& counts);
std::vector<CodedLine> FootLines(const common::FileTotals& totals);

// The 14-character size field (wider only when the total outgrew it).
platform::Text<40> SizeField(const common::ByteTotal& total);

}  // namespace tallyrep
