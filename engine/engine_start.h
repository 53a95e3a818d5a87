// Starting and stopping the engine.
#pragma once

#include <cstdint>

#include "engine/cache_figures.h"  // kMinimumBuffersOnly, the callers' heap reserve

namespace engine {

// Starts the engine in network mode 0, 1 or 2. Returns (expanded-memory
// buffers << 16) | heap buffers, 0 on failure (10450 when started, 10310 for
// an unknown mode, 10000 when fewer than 8 buffers could be had).
uint32_t EngineStart(uint8_t network_mode, int32_t heap_reserve, uint16_t ems_buffers);
// Closes every open table and releases the buffers. 10455 when not started;
// a failed close leaves the engine started.
void EngineStop();

}  // namespace engine
