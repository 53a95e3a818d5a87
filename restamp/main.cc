// Restamp: refreshes the size, date and time stored for the files it is given.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/frame/console_services.h"
#include "common/frame/frame.h"
#include "common/frame/program_start.h"
#include "platform/env.h"
#include "platform/standard_error.h"
#include "restamp/response_file.h"
#include "restamp/run_restamp.h"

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

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file: see standard_error.h.
  platform::OpenClosedStandardDescriptors();
  uint8_t saved_attribute =
      common::StartProgram(WantsUsage(argc, argv), kUsage, restamp::kFewestRows);

  common::ConsoleServices services(*platform::CurrentEnv());
  std::vector<std::string> arguments(argv + 1, argv + argc);
  restamp::RestampResult result =
      restamp::RunRestamp(services.Context(saved_attribute), restamp::StandardInput(), arguments);
  common::EndRun(result == restamp::RestampResult::kDone ? 0 : 1);
}
