/*
 * Holds the one engine-wide state and answers two questions about it.
 */
#include "engine/internal/engine_state.h"

namespace engine {

constinit EngineStateStorage g_engine_state;

bool EngineStarted() { return Engine().started; }

std::size_t OpenTableCount() { return Engine().open_tables.size(); }

}  // namespace engine
