#include "platter/run_platter.h"

#include <string>

#include "common/frame/frame.h"
#include "common/frame/text_screen.h"
#include "platform/console.h"
#include "platform/standard_error.h"
#include "platter/platter_report.h"

namespace platter {

PlatterResult RunPlatter(common::WalkedDatabase& database, platform::Env& env,
                         uint8_t saved_attribute) {
  DriveUsage usage;
  common::ConsoleTextScreen screen;
  platform::HideCursor();
  common::PaintTitleBar(kTitle, {.fixed_lines = [&] { PaintDriveScreen(screen); }});
  if (!database.Open()) {
    platform::LineOutput(common::kNoDatabaseMessage, true);
    common::PutBackScreen(saved_attribute);
    return PlatterResult::kNoDatabase;
  }
  RunPlatterWalk(database, common::CancelRequested, usage, screen);
  database.Close();

  std::vector<platform::Text255> lines = ReportLines(usage);
  // The screen shows nothing of it, as it never did; the sysop learns it
  // on standard error and from the exit code.
  bool written = WritePlatterReport(env, lines);
  if (!written) {
    platform::ReportToStandardError(std::string(kReportName) + " in " + env.WorkingDirectory() +
                                    " could not be written whole; the previous report is kept");
  }
  // Without a terminal the table is not drawn; its report is printed instead.
  if (platform::CurrentConsole().line_mode()) {
    for (const platform::Text255& line : lines) platform::LineOutput(line.view(), true);
  }
  platform::PutText(common::kAnyKeyPrompt, platform::ScreenRows(), 28, 0x70);
  common::WaitAnyKey();
  common::PutBackScreen(saved_attribute);
  return written ? PlatterResult::kDone : PlatterResult::kReportFailed;
}

}  // namespace platter
