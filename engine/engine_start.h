// Starting and stopping the engine, the lock services of the network modes
// and the engine's millisecond delay.
#pragma once

#include <cstdint>

namespace engine {

// Asks AllocateBuffers for exactly 8 buffers (no reserve).
inline constexpr int32_t kMinimumBuffersOnly = 0x40000000;

// Starts the engine in network mode 0, 1 or 2. Returns (expanded-memory
// buffers << 16) | heap buffers, 0 on failure (10450 when started, 10310 for
// an unknown mode, 10000 when fewer than 8 buffers could be had).
uint32_t EngineStart(uint8_t network_mode, int32_t heap_reserve, uint16_t ems_buffers);
// Closes every open table and releases the buffers. 10455 when not started;
// a failed close leaves the engine started.
void EngineStop();

// Sleeps `milliseconds` through the platform clock (lock retry waits).
void EngineDelay(uint32_t milliseconds);

}  // namespace engine
