// Opens a table from arbitrary data, index and dialog file bytes (a dialog
// file that is neither empty nor a shared layout is a journal, replayed at
// open), then walks, checks and changes it (table_exercise.h). Nothing may
// crash, read outside a buffer, leak or loop.
//
// Input: one option byte (bit 0 read-only, bit 1 lock-free, bit 2 shared),
// then the data file and the index file as length-prefixed parts, the
// dialog file as the rest (fuzz_parts.h).
#include <cstddef>
#include <cstdint>

#include "tests/fuzz/table_exercise.h"
#include "tests/support/memory_env.h"

namespace {
testing_support::MemoryEnv* g_env = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_env = new testing_support::MemoryEnv();
  platform::SetCurrentEnv(g_env);
  engine::StationNumber = 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  fuzz_support::RunTableInput(*g_env, data, size, false);
  return 0;
}
