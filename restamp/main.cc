// Restamp: refreshes the size, date and time stored for the files it is given.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/frame.h"
#include "common/startup.h"
#include "platform/console.h"

namespace {

constexpr std::string_view kUsage[] = {
    " RESTAMP [FILE | @FILE] ...",
    "   - Update the date, time, and size in the BBS file database",
    "     for each file listed on the command line.  Files preceeded by",
    "     @ are response files which contain a list of files, with",
    "     one filename per line.",
};

// No argument, or the single argument "/?" exactly as typed. "/?" among
// other arguments is a file name.
bool WantsUsage(int argc, char** argv) {
  return argc == 1 || (argc == 2 && std::strcmp(argv[1], "/?") == 0);
}

// The file database layer is not part of the programs yet, so opening it
// fails as it does for a database that cannot be opened.
bool OpenFileDatabase() { return false; }

}  // namespace

int main(int argc, char** argv) {
  common::InitializeSharedServices();
  if (WantsUsage(argc, argv)) common::ShowUsage(kUsage);
  uint8_t saved_attribute = platform::CurrentAttribute();
  if (!common::StartHost()) common::EndRun(1);
  if (!OpenFileDatabase()) {
    platform::LineOutput("Unable to initialize File Database.", true);
    common::StopHost();
    common::EndRun(1);
  }

  platform::HideCursor();
  common::PaintTitleBar(" Restamp 4.00", common::FrameParts{.first_output_row = 2});
  common::StopHost();

  int rows = platform::ScreenRows();
  platform::SetOutputWindow(1, 1, 80, rows);
  platform::PutRepeated(80, ' ', rows, 1, 0x70);
  platform::PutText("*** Pausing ***", rows, 32, 0x70);
  platform::CosmeticPause(2000);
  platform::RestoreCursor();
  platform::SetCurrentAttribute(saved_attribute);
  common::EndRun(0);
}
