#include "tallyrep/tally_report.h"

#include <string>
#include <utility>

#include "tallyrep/report_lines.h"

namespace tallyrep {

void PaintTallyScreen(TallyHost& host) {
  host.PaintAttribute(80, 7, 1, host.ColorOrMono(0x70, 0x70));
  uint8_t label = host.ColorOrMono(0x1E, 0x07);
  host.PutText("Progress: ", kProgressRow, 8, label);
  host.PutText(std::string(kBarCells, '\xB1'), kProgressRow, kBarColumn, label);
  host.PutText("0.0%", kProgressRow, 67, host.ColorOrMono(0x1F, 0x0F));
}

TallyReport::TallyReport(platform::Env& env, TallyHost& host, TallySettings settings)
    : env_(env), host_(host), settings_(std::move(settings)) {}

bool TallyReport::CountRecord(int16_t area, int32_t size, uint16_t downloads) {
  if (expected_files_ == -1) {
    expected_files_ = host_.EntryCount();
    progress_ = ProgressDisplay(expected_files_);
  }
  if (area < 1 || static_cast<uint16_t>(area) > settings_.file_area_count) return true;
  if (area != current_area_) {
    if (!WriteAreaLine(false)) return false;
    current_area_ = area;
    area_ = common::FileTotals();
  }
  area_.Add(size, downloads);
  totals_.Add(size, downloads);
  progress_.Show(static_cast<int64_t>(totals_.files), host_);
  return true;
}

bool TallyReport::WriteAreaLine(bool final) {
  if (current_area_ == -1 && !files_.is_open()) {
    if (!Succeeded(files_.Create(env_))) return false;
    for (const CodedLine& line : HeadLines(settings_.board_name.view())) {
      if (!EchoLine(line.code, line.text.view())) return false;
    }
  }
  if (area_.files > 0) {
    platform::Text<30> name;
    if (!host_.LookupAreaName(current_area_, &name)) name = platform::Text<30>();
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
  host_.LineOutput(line);
  return true;
}

bool TallyReport::Succeeded(FilesOutcome outcome) {
  switch (outcome) {
    case FilesOutcome::kOk:
      return true;
    case FilesOutcome::kBulletinFailed:
      host_.LineOutput("Unable to Create TALLYREP.BBS.");
      return false;
    case FilesOutcome::kTextFailed:
      host_.LineOutput("Unable to Create TALLYREP.TXT.");
      return false;
  }
  return false;
}

TallyOutcome RunTally(common::RecordSource& source, const std::function<bool()>& cancel_requested,
                      TallyReport& report) {
  bool create_failed = false;
  bool any = common::WalkIndexOne(source, cancel_requested, [&](const common::FileRecord& record) {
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
