// Platter: files, bytes and downloads per drive letter of the files' own
// directories (the board's CD-ROM drives).
#include <cstdint>
#include <string>
#include <string_view>

#include "common/frame.h"
#include "common/startup.h"
#include "platform/console.h"

namespace {

constexpr std::string_view kUsage[] = {
    " PLATTER",
    "   - Generates a screen that shows the number of files and",
    "     size of each CDROM in the BBS file database.  Also",
    "     creates a summary report named PLATTER.TXT which is put",
    "     in the current directory.",
};

// The frame with the table's headings and the drive labels; no output window.
void PaintScreen() {
  common::PaintTitleBar(
      " Platter 4.00", common::FrameParts{.fixed_lines = [] {
        uint8_t header = common::Attribute(common::kLabel);
        for (int column : {2, 42}) {
          platform::PutText("Drive  #Files    Total Size    Tot DL", 5, column, header);
          platform::PutText("-----  ------   ------------   ------", 6, column, header);
        }
        platform::PutText("None:", 7, 2, header);
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
          std::string label{letter, ':'};
          int n = letter - 'A' + 1;
          if (letter <= 'M') {
            platform::PutText(label, 7 + n, 5, header);
          } else {
            platform::PutText(label, n - 7, 45, header);
          }
        }
      }});
}

// The file database layer is not part of the programs yet, so opening it
// fails as it does for a database that cannot be opened.
bool OpenFileDatabase() { return false; }

}  // namespace

int main(int argc, char** /*argv*/) {
  common::InitializeSharedServices();
  if (argc > 1) common::ShowUsage(kUsage);
  uint8_t saved_attribute = platform::CurrentAttribute();
  if (!common::StartHost()) common::EndRun(1);
  platform::HideCursor();
  PaintScreen();
  if (!OpenFileDatabase()) {
    platform::LineOutput("Unable to initialize File Database.", true);
    platform::RestoreCursor();
    platform::SetCurrentAttribute(saved_attribute);
    common::StopHost();
    common::EndRun(1);
  }
  common::StopHost();
  common::EndRun(0);
}
