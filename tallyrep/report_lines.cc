/*
 * Builds the report's heading, area and total lines as text paired with a colour code, leaving the
 * writing to the caller. Area and total lines share one helper for their figures, which keeps
 * those columns aligned.
 */
#include "tallyrep/report_lines.h"

#include <string>

#include "common/frame/report_line.h"
#include "common/text/text_format.h"

namespace tallyrep {
namespace {

const platform::Text255 kDoubleRule(" " + std::string(77, '\xCD'));
const platform::Text255 kSingleRule(" " + std::string(77, '\xC4'));

// Columns 43 to 77 of an area or total line.
void AppendFigures(common::ReportLine& line, const common::FileTotals& counts) {
  line.AppendField(common::PictureOrWhole("###,###", counts.files).view(), 7)
      .Append("  ")
      .AppendField(SizeField(counts.bytes).view(), 14)
      .Append("   ")
      .AppendField(common::PictureOrWhole("#,###,###", counts.downloads).view(), 9);
}

}  // namespace

// Within the picture the result is 14 characters: 1,234 bytes gives three blanks and the number
// right-aligned in 11, while 2 billions and 5 bytes gives " 2,000,000,005".
platform::Text<40> SizeField(const common::ByteTotal& total) {
  if (total.billions == 0) {
    return platform::Text<40>("   ") + common::FormatPicture("###,###,###", total.bytes, true);
  }
  // Three digits of billions do not fit "##", so the whole number is printed and the field grows.
  // This test also keeps the narrowing cast below within range.
  if (total.billions > 99) return common::GroupedNumber(total.Whole());
  return common::FormatPicture("##", static_cast<int32_t>(total.billions), true) + ',' +
         common::FormatPicture("###,###,###", total.bytes, false);
}

std::vector<CodedLine> HeadLines(std::string_view board_name) {
  platform::Text255 title(" ");
  title += common::PadRightBlanks(board_name, 30);
  title += "                        File Collection Summary";
  return {
      {"", platform::Text255()},
      {kWhiteCode, title},
      {kRedCode, kDoubleRule},
      {kYellowCode,
       "  Area       Description                  # Files      Total Size   Num Dnlds"},
      {kRedCode, kSingleRule},
  };
}

CodedLine AreaLine(int16_t area, std::string_view area_name, const common::FileTotals& counts) {
  common::ReportLine line;
  line.Append(" ")
      .AppendField(common::FormatPicture("#####", area, true).view(), 5)
      .Append("  ")
      .Append(common::PadRightBlanks(area_name, 30).view())
      .Append("    ");
  AppendFigures(line, counts);
  // The code is a view of a constant that lasts for the whole program, so the returned line does
  // not depend on anything local.
  return {kCyanCode, line.text()};
}

std::vector<CodedLine> FootLines(const common::FileTotals& totals) {
  common::ReportLine line;
  line.Append(std::string(30, ' ')).Append("TOTAL:").Append(std::string(6, ' '));
  AppendFigures(line, totals);
  return {{kRedCode, kDoubleRule}, {kCyanCode, line.text()}};
}

}  // namespace tallyrep
