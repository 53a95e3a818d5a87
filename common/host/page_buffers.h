// The page buffers the programs and isamtool run the engine with.
#pragma once

#include <cstdint>

#include "engine/engine.h"

namespace common {

// EngineStart's heap-reserve argument that asks for exactly the engine's
// minimum of 8 page buffers. A program holds one record at a time and
// follows one key path at a time, so 8 pages are all it uses at once; a
// fixed small pool keeps its memory the same whatever the size of the
// database, and a trial with 64 buffers saved only a few reads per name.
inline constexpr int32_t kProgramPageBuffers = engine::kMinimumBuffersOnly;

}  // namespace common
