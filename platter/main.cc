// Platter: files, bytes and downloads per drive letter of the files' own
// directories (the board's CD-ROM drives).
#include <cstdint>
#include <string_view>

#include "common/frame/console_services.h"
#include "common/frame/frame.h"
#include "common/frame/program_start.h"
#include "common/frame/startup.h"
#include "platform/env.h"
#include "platform/standard_error.h"
#include "platter/drive_screen.h"
#include "platter/run_platter.h"

namespace {

constexpr std::string_view kUsage[] = {
    " PLATTER",
    "   - Generates a screen that shows the number of files and",
    "     size of each CDROM in the BBS file database.  Also",
    "     creates a summary report named PLATTER.TXT which is put",
    "     in the current directory.",
};

}  // namespace

int main(int argc, char** /*argv*/) {
  // Before anything opens a file: see standard_error.h.
  platform::OpenClosedStandardDescriptors();
  uint8_t saved_attribute = common::StartProgram(argc > 1, kUsage, platter::FewestScreenRows());

  common::ConsoleServices services(*platform::CurrentEnv());
  platter::PlatterResult result = platter::RunPlatter(services.Context(saved_attribute));
  common::StopHost();
  common::EndRun(result == platter::PlatterResult::kDone ? 0 : 1);
}
