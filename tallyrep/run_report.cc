/*
 * Takes one run from painting the frame to putting the screen back. The frame comes first, so the
 * message about a database that can't be opened appears inside it. The database stays open for the
 * whole of RunTally and is closed before the outcome is looked at.
 */
#include "tallyrep/run_report.h"

#include "common/frame/frame.h"
#include "platform/console.h"
#include "tallyrep/tally_report.h"

namespace tallyrep {

ReportResult RunReport(const common::ProgramContext& context) {
  common::ProgramServices& services = context.services;
  platform::HideCursor();
  common::PaintTitleBar(kTitle, {.separator_row = 7,
                                 .first_output_row = kFirstOutputRow,
                                 .fixed_lines = [&] { PaintTallyScreen(services); }});
  if (!services.Open()) {
    services.LineOutput(common::kNoDatabaseMessage);
    common::PutBackScreen(context.saved_attribute);
    return ReportResult::kNoDatabase;
  }
  TallyReport report(context);
  TallyOutcome outcome = RunTally(services, report);
  services.Close();
  common::PutBackScreen(context.saved_attribute);
  // kEmpty goes on with kWritten from here, so an empty database also ends as kDone.
  if (outcome == TallyOutcome::kCreateFailed) return ReportResult::kCreateFailed;
  // Lets the final screen be read before the program ends.
  platform::CosmeticPause(1000);
  return ReportResult::kDone;
}

}  // namespace tallyrep
