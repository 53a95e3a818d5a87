// The engine's page buffers: how many EngineStart asks for, and figures of
// the page cache for benchmarks and for tests of the programs' start.
#pragma once

#include <cstdint>

namespace engine {

// Added to EngineStart's heap reserve, asks for exactly 8 buffers, the rest
// of the reserve being kept.
inline constexpr int32_t kMinimumBuffersOnly = 0x40000000;
// The fewest page buffers the engine runs with.
inline constexpr int kMinimumBuffers = 8;

struct PageCacheStats {
  int buffers = 0;
  int dirty = 0;
  int owned = 0;  // buffers holding a page
  uint64_t reads = 0;
  uint64_t writes = 0;
};
PageCacheStats CacheStats();

}  // namespace engine
