/*
 * Adds up the file database area by area and writes each finished area to the report files and the
 * screen. RunTally feeds records to CountRecord, which calls WriteAreaLine when the area number
 * changes; RunTally makes the final call for the last area and the foot. Both methods share
 * current_area_ and area_, so records need to arrive grouped by area: one met again later would
 * get a second line.
 */
#include "tallyrep/tally_report.h"

#include <string>

#include "tallyrep/report_lines.h"

namespace tallyrep {

void PaintTallyScreen(common::ProgramServices& screen) {
  screen.PaintAttribute(80, 7, 1, screen.ColorOrMono(0x70, 0x70));
  uint8_t label = screen.ColorOrMono(0x1E, 0x07);
  screen.PutText("Progress: ", kProgressRow, 8, label);
  screen.PutText(std::string(kBarCells, '\xB1'), kProgressRow, kBarColumn, label);
  screen.PutText("0.0%", kProgressRow, 67, screen.ColorOrMono(0x1F, 0x0F));
}

TallyReport::TallyReport(const common::ProgramContext& context)
    : env_(context.env),
      services_(context.services),
      board_name_(context.config.BoardName()),
      file_area_count_(context.config.FileAreaCount()) {}

bool TallyReport::CountRecord(int16_t area, int32_t size, uint16_t downloads) {
  if (expected_files_ == -1) {
    expected_files_ = services_.EntryCount(2);
    progress_ = ProgressDisplay(expected_files_);
  }
  // Testing for less than 1 first keeps a negative area from wrapping in the cast, where -1 would
  // become 65535. A record out of range is passed over with true, so the walk goes on.
  if (area < 1 || static_cast<uint16_t>(area) > file_area_count_) return true;
  if (area != current_area_) {
    // This comes before current_area_ changes because it writes the area just finished. For areas
    // 1, 1, 2 the first record brings the head alone, the third the line of area 1, and the final
    // call that of area 2.
    if (!WriteAreaLine(false)) return false;
    current_area_ = area;
    area_ = common::FileTotals();
  }
  area_.Add(size, downloads);
  totals_.Add(size, downloads);
  progress_.Show(static_cast<int64_t>(totals_.files), services_);
  return true;
}

bool TallyReport::WriteAreaLine(bool final) {
  // current_area_ is still -1 at the final call when no record was in range; head and foot are
  // then written with empty totals.
  if (current_area_ == -1 && !files_.is_open()) {
    if (!Succeeded(files_.Create(env_))) return false;
    for (const CodedLine& line : HeadLines(board_name_.view())) {
      if (!EchoLine(line.code, line.text.view())) return false;
    }
  }
  if (area_.files > 0) {
    // An area missing from the catalogue is listed without a name.
    common::AreaRecord record;
    platform::Text<30> name;
    if (services_.LookupArea(static_cast<uint16_t>(current_area_), &record)) name = record.Name();
    CodedLine line = AreaLine(current_area_, name.view(), area_);
    if (!EchoLine(line.code, line.text.view())) return false;
  }
  if (final) {
    for (const CodedLine& line : FootLines(totals_)) {
      if (!EchoLine(line.code, line.text.view())) return false;
    }
    if (!Succeeded(files_.Close())) return false;
  }
  return true;
}

bool TallyReport::EchoLine(std::string_view code, std::string_view line) {
  if (!Succeeded(files_.WriteLine(code, line))) return false;
  services_.LineOutput(line);
  return true;
}

bool TallyReport::Succeeded(FilesOutcome outcome) {
  switch (outcome) {
    case FilesOutcome::kOk:
      return true;
    case FilesOutcome::kBulletinFailed:
      services_.LineOutput("Unable to Create TALLYREP.BBS.");
      return false;
    case FilesOutcome::kTextFailed:
      services_.LineOutput("Unable to Create TALLYREP.TXT.");
      return false;
  }
  return false;
}

TallyOutcome RunTally(common::ProgramServices& services, TallyReport& report) {
  bool create_failed = false;
  bool any = common::WalkFileDatabase(services, [&](const common::FileRecord& record) {
    if (!report.CountRecord(record.Area(), record.Size(), record.Downloads())) {
      create_failed = true;
    }
    return !create_failed;
  });
  if (!any) return TallyOutcome::kEmpty;
  if (create_failed || !report.WriteAreaLine(true)) return TallyOutcome::kCreateFailed;
  return TallyOutcome::kWritten;
}

}  // namespace tallyrep
