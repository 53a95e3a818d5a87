#include "engine/engine_start.h"

#include <cstdlib>

#include "engine/internal/engine_state.h"
#include "engine/internal/network_modes.h"
#include "engine/internal/page_pool.h"
#include "engine/internal/save_journal.h"
#include "engine/status.h"
#include "engine/table_open.h"

namespace engine {
namespace {

// Closes what is still open when the program ends.
void CloseAtExit() {
  if (Engine().started) TableCloseAll();
}

void RegisterExitProcedure() {
  static const bool registered = [] {
    std::atexit(CloseAtExit);
    return true;
  }();
  (void)registered;
}

}  // namespace

uint32_t EngineStart(uint8_t network_mode, int32_t heap_reserve, uint16_t ems_buffers) {
  EngineState& engine = Engine();
  ResetStatus();
  if (engine.started) {
    Fail(kErrAlreadyStarted);
    return 0;
  }
  engine.busy = false;
  engine.open_tables.clear();
  engine.saved_mapping = 0;
  if (!InstallNetworkMode(network_mode)) {
    if (EngineOk()) Fail(kErrNetworkMode);
    return 0;
  }
  engine.single_user = network_mode == 0;
  engine.network_mode = network_mode;
  ems_buffers = 0;  // no expanded memory on this platform
  if (heap_reserve < 0) heap_reserve = 0;
  SetWriteAheadFlush(FlushDialogFileForJournal);
  uint32_t result = 0;
  if (!AllocateBuffers(heap_reserve, ems_buffers, &result)) {
    if (EngineOk()) Fail(kErrTooFewBuffers);
    engine.network_stop_hook();
    return 0;
  }
  engine.expanded_memory_in_use = (result >> 16) != 0;
  engine.started = true;
  // Registered once the buffers exist, so that everything the engine set up
  // so far is still there when the program ends and the procedure runs.
  RegisterExitProcedure();
  return result;
}

void EngineStop() {
  EngineState& engine = Engine();
  ResetStatus();
  if (!engine.started) {
    Fail(kErrNotStarted);
    return;
  }
  TableCloseAll();
  if (!EngineOk()) return;
  engine.started = false;
  ReleaseBuffers();
  bool stopped = engine.network_stop_hook == nullptr || engine.network_stop_hook();
  if (!stopped) Fail(kErrNetworkStop);
}

}  // namespace engine
