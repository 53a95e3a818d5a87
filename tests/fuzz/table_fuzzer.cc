// Opens a table from arbitrary data, index and dialog file bytes, walks every
// index to its end, looks up keys it met, runs the checker, then changes the
// table a little (records and keys in and out) and checks it again. Nothing
// may crash, read outside a buffer, leak or loop; a walk that yields more
// entries than the index file can hold is a loop and stops the run.
//
// Input: one option byte (bit 0 read-only, bit 1 lock-free), then the data
// file and the index file as length-prefixed parts, the dialog file as the
// rest (fuzz_parts.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/engine.h"
#include "tests/fuzz/fuzz_parts.h"
#include "tests/support/memory_env.h"

namespace {

testing_support::MemoryEnv* g_env = nullptr;

struct Seen {
  engine::KeyText key;
  int32_t record = 0;
};

// Walks `index` from its start; returns a few of the entries met.
std::vector<Seen> WalkIndex(engine::IsamTable* table, int index) {
  std::vector<Seen> seen;
  engine::KeyTotal(table, index);
  engine::KeyRewind(table, index);
  if (!engine::EngineOk()) return seen;
  // No index holds more entries than 62 per page of its file.
  const int64_t bound = (static_cast<int64_t>(table->row_count) + 1) * engine::kItemsPerPage;
  int64_t steps = 0;
  Seen entry;
  for (;;) {
    engine::KeyStepForward(table, index, &entry.record, &entry.key);
    if (!engine::EngineOk()) break;
    if (++steps > bound) std::abort();  // the walk does not end
    if (steps <= 3 || steps % 97 == 0) seen.push_back(entry);
  }
  return seen;
}

void Exercise(engine::IsamTable* table, bool writable) {
  std::vector<std::vector<Seen>> seen(static_cast<std::size_t>(table->key_count) + 1);
  for (int index = 1; index <= table->key_count; ++index) {
    seen[static_cast<std::size_t>(index)] = WalkIndex(table, index);
    for (const Seen& s : seen[static_cast<std::size_t>(index)]) {
      int32_t record = 0;
      engine::KeyLookup(table, index, &record, s.key);
      engine::KeyText key = s.key;
      engine::KeyLookupAtLeast(table, index, &record, &key);
    }
  }
  engine::TableCheck(table);

  std::vector<uint8_t> record(static_cast<std::size_t>(table->states[0].unit_size) + 1, 0x5A);
  int32_t highest = table->states[0].highest;
  for (int32_t n = 1; n <= highest && n <= 4; ++n) engine::RecordRead(table, n, record.data());
  if (!writable) return;

  int32_t added = 0;
  engine::RecordInsert(table, &added, record.data());
  if (highest >= 1) engine::RecordRemove(table, highest);
  for (int index = 1; index <= table->key_count; ++index) {
    const int length = table->states[static_cast<std::size_t>(index)].key_length;
    for (int n = 0; n < 3; ++n) {
      engine::KeyText key(std::string(static_cast<std::size_t>(length > 0 ? length : 1),
                                      static_cast<char>('A' + n * 7)));
      engine::KeyInsert(table, index, added + n, key);
    }
    for (const Seen& s : seen[static_cast<std::size_t>(index)]) {
      engine::KeyRemove(table, index, s.record, s.key);
    }
    WalkIndex(table, index);
  }
  engine::TableCheck(table);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_env = new testing_support::MemoryEnv();
  platform::SetCurrentEnv(g_env);
  engine::StationNumber = 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const uint8_t options = data[0];
  fuzz_support::InputParts parts(data + 1, size - 1);
  g_env->Put("T.DAT", parts.Next());
  g_env->Put("T.IX", parts.Next());
  g_env->Put("T.DIA", parts.Rest());

  if (engine::EngineStart(0, engine::kMinimumBuffersOnly, 0) == 0) std::abort();
  const bool read_only = (options & 1) != 0;
  const bool lock_free = (options & 2) != 0;
  engine::IsamTable* table = nullptr;
  engine::TableOpen(&table, "T", read_only, lock_free, false, false);
  if (engine::EngineOk() && table != nullptr) {
    Exercise(table, !read_only && !lock_free);
    engine::TableClose(&table);
  }
  engine::EngineStop();
  // A close that failed leaves the table open: let it go for the next run.
  if (engine::Engine().started) {
    engine::TableCloseAll();
    engine::EngineStop();
    if (engine::Engine().started) std::abort();
  }
  return 0;
}
