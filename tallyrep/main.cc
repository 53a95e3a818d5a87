// Tallyrep: the per-area summary of the file database.
#include <cstdint>
#include <string_view>

#include "common/frame/console_services.h"
#include "common/frame/frame.h"
#include "common/frame/program_start.h"
#include "common/frame/startup.h"
#include "platform/console.h"
#include "platform/env.h"
#include "platform/standard_error.h"
#include "tallyrep/run_report.h"

namespace {

constexpr std::string_view kUsage[] = {
    " TALLYREP",
    "   - Produce a summary report showing the number of files and",
    "     total size of each file category.  Text report is named",
    "     TALLYREP.TXT and bulletin is named TALLYREP.BBS.  Both are",
    "     created in the current directory.",
};

}  // namespace

int main(int argc, char** /*argv*/) {
  // Before anything opens a file: see standard_error.h.
  platform::OpenClosedStandardDescriptors();
  uint8_t saved_attribute = common::StartProgram(argc > 1, kUsage, tallyrep::kFewestRows);

  common::ConsoleServices services(*platform::CurrentEnv());
  tallyrep::ReportResult result = tallyrep::RunReport(services.Context(saved_attribute));
  // A report file that cannot be created ends the program at once.
  if (result == tallyrep::ReportResult::kCreateFailed) common::EndRun(1);
  common::StopHost();
  platform::SetOutputWindow(1, 1, 80, platform::ScreenRows());
  common::EndRun(result == tallyrep::ReportResult::kDone ? 0 : 1);
}
