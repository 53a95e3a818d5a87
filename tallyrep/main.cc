// Tallyrep: the per-area summary of the file database.
#include <cstdint>
#include <string_view>

#include "common/frame.h"
#include "common/startup.h"
#include "platform/console.h"

namespace {

constexpr std::string_view kUsage[] = {
    " TALLYREP",
    "   - Produce a summary report showing the number of files and",
    "     total size of each file category.  Text report is named",
    "     TALLYREP.TXT and bulletin is named TALLYREP.BBS.  Both are",
    "     created in the current directory.",
};

// The frame with the progress label, its track and "0.0%".
void PaintScreen() {
  platform::HideCursor();
  common::PaintTitleBar(" Tallyrep 4.00",
                        common::FrameParts{
                            .separator_row = 7,
                            .first_output_row = 8,
                            .fixed_lines =
                                [] {
                                  uint8_t label = common::Attribute(common::kLabel);
                                  platform::PutText("Progress: ", 4, 8, label);
                                  platform::PutRepeated(45, 0xB1, 4, 18, label);
                                  platform::PutText("0.0%", 4, 67,
                                                    common::Attribute(common::kLiveValue));
                                },
                        });
}

// Paints the screen, opens the file database and walks it. The file
// database layer is not part of the programs yet, so the open fails as it
// does for a database that cannot be opened. Returns the exit code.
int RunReport(uint8_t saved_attribute) {
  PaintScreen();
  platform::LineOutput("Unable to initialize File Database.", true);
  platform::RestoreCursor();
  platform::SetCurrentAttribute(saved_attribute);
  return 1;
}

}  // namespace

int main(int argc, char** /*argv*/) {
  common::InitializeSharedServices();
  if (argc > 1) common::ShowUsage(kUsage);
  uint8_t saved_attribute = platform::CurrentAttribute();
  if (!common::StartHost()) common::EndRun(1);
  int exit_code = RunReport(saved_attribute);
  common::StopHost();
  platform::SetOutputWindow(1, 1, 80, platform::ScreenRows());
  common::EndRun(exit_code);
}
