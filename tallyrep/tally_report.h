// The summary report's run: counting each record of the walk into its area
// and the totals, writing an area's line when the walk moves to the next
// area, and the head and foot of the report.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/frame/file_totals.h"
#include "common/frame/program_context.h"
#include "common/frame/program_services.h"
#include "platform/env.h"
#include "platform/text.h"
#include "tallyrep/progress.h"
#include "tallyrep/report_files.h"

namespace tallyrep {

// Paints the program's own fixed lines of the frame: the separator bar on
// row 7, the progress label and track on row 4 and "0.0%".
void PaintTallyScreen(common::ProgramServices& screen);

class TallyReport {
 public:
  // Writes the report files in the context's working directory, with the
  // board name and highest area number of its host configuration.
  explicit TallyReport(const common::ProgramContext& context);

  // Adds one record. False when a report file could not be created or
  // written; the message ("Unable to Create ...") has been shown and the
  // program must end.
  bool CountRecord(int16_t area, int32_t size, uint16_t downloads);
  // Creates the files and writes the head on the first call; writes the
  // current area's line when it has files; with `final`, writes the foot and
  // closes the files. False as for CountRecord.
  bool WriteAreaLine(bool final);

  int16_t current_area() const { return current_area_; }
  const common::FileTotals& area() const { return area_; }
  const common::FileTotals& totals() const { return totals_; }

 private:
  // Writes a line to the bulletin (after its code), the text report and the
  // screen, in this order; false (with the message shown) when a file failed.
  bool EchoLine(std::string_view code, std::string_view line);
  // True for kOk; otherwise shows the "Unable to Create ..." message of the
  // file that failed and answers false.
  bool Succeeded(FilesOutcome outcome);

  platform::Env& env_;
  common::ProgramServices& services_;
  platform::Text<30> board_name_;
  uint16_t file_area_count_;  // highest area number in use
  ReportFiles files_;
  int16_t current_area_ = -1;  // -1: no report file exists yet
  common::FileTotals area_;    // the area being added up
  common::FileTotals totals_;  // all counted files
  int64_t expected_files_ = -1;
  ProgressDisplay progress_{0};
};

enum class TallyOutcome {
  kWritten,       // the report holds everything counted
  kEmpty,         // no entry at all: nothing written, earlier reports kept
  kCreateFailed,  // a report file could not be created or written
};

// Walks the file database of `services` (until it asks to cancel) and
// writes the report.
TallyOutcome RunTally(common::ProgramServices& services, TallyReport& report);

}  // namespace tallyrep
