#include "platter/run_platter.h"

#include <string>

#include "common/frame/frame.h"
#include "platform/console.h"
#include "platform/standard_error.h"
#include "platter/platter_report.h"

namespace platter {

PlatterResult RunPlatter(const common::ProgramContext& context) {
  common::ProgramServices& services = context.services;
  platform::Env& env = context.env;
  DriveUsage usage;
  platform::HideCursor();
  common::PaintTitleBar(kTitle, {.fixed_lines = [&] { PaintDriveScreen(services); }});
  if (!services.Open()) {
    services.LineOutput(common::kNoDatabaseMessage);
    common::PutBackScreen(context.saved_attribute);
    return PlatterResult::kNoDatabase;
  }
  RunPlatterWalk(services, usage);
  services.Close();

  std::vector<platform::Text255> lines = ReportLines(usage);
  // The screen shows nothing of it, as it never did; the sysop learns it
  // on standard error and from the exit code.
  bool written = WritePlatterReport(env, lines);
  if (!written) {
    platform::ReportToStandardError(std::string(kReportName) + " in " + env.WorkingDirectory() +
                                    " could not be written whole; the previous report is kept");
  }
  // Without a terminal the table is not drawn; its report is printed instead.
  if (!services.Shown()) {
    for (const platform::Text255& line : lines) services.LineOutput(line.view());
  }
  services.PutText(common::kAnyKeyPrompt, platform::ScreenRows(), 28, 0x70);
  common::WaitAnyKey();
  common::PutBackScreen(context.saved_attribute);
  return written ? PlatterResult::kDone : PlatterResult::kReportFailed;
}

}  // namespace platter
