/*
 * Carries one run from opening the database to putting the screen back. The arguments are handled
 * while the database is open; it is closed before the host is stopped. When it cannot be opened,
 * the frame is not painted, but the host is still stopped.
 */
#include "restamp/run_restamp.h"

#include "common/frame/frame.h"
#include "platform/console.h"
#include "restamp/arguments.h"

namespace restamp {

RestampResult RunRestamp(const common::ProgramContext& context, ResponseStream& standard_input,
                         const std::vector<std::string>& arguments) {
  common::ProgramServices& services = context.services;
  if (!services.Open()) {
    services.LineOutput(common::kNoDatabaseMessage);
    services.StopHost();
    return RestampResult::kNoDatabase;
  }
  platform::HideCursor();
  common::PaintTitleBar(kTitle, {.first_output_row = kFirstOutputRow});
  ArgumentRun run(context, standard_input);
  run.ProcessArguments(arguments);
  services.Close();
  // NODEINFO.DAT and the engine are given back before the closing pause.
  services.StopHost();

  int rows = platform::ScreenRows();
  platform::SetOutputWindow(1, 1, 80, rows);
  platform::PutRepeated(80, ' ', rows, 1, 0x70);
  // Starting at column 32 puts the 15 characters about the middle of the row.
  platform::PutText("*** Pausing ***", rows, 32, 0x70);
  platform::CosmeticPause(2000);
  common::PutBackScreen(context.saved_attribute);
  return RestampResult::kDone;
}

}  // namespace restamp
