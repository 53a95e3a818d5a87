// Replays a save journal left in the dialog file by a station that stopped in
// the middle of a change: the seeds are tables caught at each write of a
// change in save mode, the fuzzer mutates their journal (and files). The
// table is opened in save mode (the open replays the journal), then walked,
// checked and changed, every change journalled (table_exercise.h). Nothing
// may crash, read outside a buffer, leak or loop.
//
// Input: as the table target (one option byte, bit 0 read-only, bit 1
// lock-free, bit 2 shared; the data and index files as parts; the dialog
// file as the rest).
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
  fuzz_support::RunTableInput(*g_env, data, size, true);
  return 0;
}
