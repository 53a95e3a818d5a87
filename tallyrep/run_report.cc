#include "tallyrep/run_report.h"

#include "common/frame/area_record.h"
#include "common/frame/frame.h"
#include "common/frame/host_config.h"
#include "platform/console.h"

namespace tallyrep {

void ConsoleTallyHost::PutText(std::string_view text, int row, int column, uint8_t attribute) {
  platform::PutText(text, row, column, attribute);
}

uint8_t ConsoleTallyHost::ColorOrMono(uint8_t color, uint8_t mono) {
  return platform::ColorOrMono(color, mono);
}

void ConsoleTallyHost::LineOutput(std::string_view line) { platform::LineOutput(line, true); }

void ConsoleTallyHost::PaintAttribute(int count, int row, int column, uint8_t attribute) {
  platform::PaintAttribute(count, row, column, attribute);
}

bool ConsoleTallyHost::LookupAreaName(int16_t area, platform::Text<30>* name) {
  common::AreaRecord record;
  if (area < 1 ||
      !common::LookupArea(env_, common::HomeDir().view(), common::TheHostConfig().FileAreaCount(),
                          static_cast<uint16_t>(area), &record)) {
    return false;
  }
  *name = record.Name();
  return true;
}

ReportResult RunReport(common::WalkedDatabase& database, platform::Env& env,
                       uint8_t saved_attribute) {
  ConsoleTallyHost host(env, database);
  platform::HideCursor();
  common::PaintTitleBar(kTitle, {.separator_row = 7,
                                 .first_output_row = kFirstOutputRow,
                                 .fixed_lines = [&] { PaintTallyScreen(host); }});
  if (!database.Open()) {
    platform::LineOutput(common::kNoDatabaseMessage, true);
    common::PutBackScreen(saved_attribute);
    return ReportResult::kNoDatabase;
  }
  const common::HostConfig& config = common::TheHostConfig();
  TallyReport report(env, host, {config.BoardName(), config.FileAreaCount()});
  TallyOutcome outcome = RunTally(database, common::CancelRequested, report);
  database.Close();
  common::PutBackScreen(saved_attribute);
  if (outcome == TallyOutcome::kCreateFailed) return ReportResult::kCreateFailed;
  // Lets the final screen be read before the program ends.
  platform::CosmeticPause(1000);
  return ReportResult::kDone;
}

}  // namespace tallyrep
