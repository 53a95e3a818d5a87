// What the table targets do with a table once it is open: walk every index
// to its end, look up keys met on the way, run the checker, then (when the
// table is writable) put records and keys in and take some out, walk and
// check again. A walk that yields more entries than the index file can hold
// is a loop and stops the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tests/fuzz/fuzz_parts.h"
#include "tests/support/memory_env.h"

namespace fuzz_support {

struct Seen {
  engine::KeyText key;
  int32_t record = 0;
};

// The table's figures; an open table always has them.
inline engine::TableShape Shape(engine::IsamTable* table) {
  engine::TableShape shape;
  if (!engine::GetTableShape(table, &shape)) std::abort();
  return shape;
}

// Walks `index` from its start; returns a few of the entries met.
inline std::vector<Seen> WalkIndex(engine::IsamTable* table, int index) {
  std::vector<Seen> seen;
  engine::KeyTotal(table, index);
  engine::KeyRewind(table, index);
  if (!engine::EngineOk()) return seen;
  // No index holds more entries than 62 per page of its file.
  const int64_t bound = (static_cast<int64_t>(Shape(table).row_count) + 1) * engine::kItemsPerPage;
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

inline void Exercise(engine::IsamTable* table, bool writable) {
  const int key_count = Shape(table).key_count;
  std::vector<std::vector<Seen>> seen(static_cast<std::size_t>(key_count) + 1);
  for (int index = 1; index <= key_count; ++index) {
    seen[static_cast<std::size_t>(index)] = WalkIndex(table, index);
    for (const Seen& s : seen[static_cast<std::size_t>(index)]) {
      int32_t record = 0;
      engine::KeyLookup(table, index, &record, s.key);
      engine::KeyText key = s.key;
      engine::KeyLookupAtLeast(table, index, &record, &key);
    }
  }
  engine::TableCheck(table);

  const engine::TableShape before = Shape(table);
  std::vector<uint8_t> record(static_cast<std::size_t>(before.records.record_length) + 1, 0x5A);
  int32_t highest = before.records.highest;
  for (int32_t n = 1; n <= highest && n <= 4; ++n) engine::RecordRead(table, n, record.data());
  if (!writable) return;

  int32_t added = 0;
  engine::RecordInsert(table, &added, record.data());
  if (highest >= 1) engine::RecordRemove(table, highest);
  for (int index = 1; index <= key_count; ++index) {
    const int length = before.index[static_cast<std::size_t>(index)].key_length;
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

// Opens table "T" from the three files of `input` (an option byte: bit 0
// read-only, bit 1 lock-free, bit 2 shared; then the data and index files as
// parts, the dialog file as the rest), exercises it
// and closes it, with the engine started and stopped around.
inline void RunTableInput(testing_support::MemoryEnv& env, const uint8_t* data, std::size_t size,
                          bool save_mode) {
  if (size < 1) return;
  const uint8_t options = data[0];
  InputParts parts(data + 1, size - 1);
  env.Put("T.DAT", parts.Next());
  env.Put("T.IX", parts.Next());
  env.Put("T.DIA", parts.Rest());

  if (engine::EngineStart(0, engine::kMinimumBuffersOnly, 0) == 0) std::abort();
  const bool read_only = (options & 1) != 0;
  const bool lock_free = (options & 2) != 0;
  const bool shared = (options & 4) != 0;  // station 1, through the dialog file
  engine::StationNumber = shared ? 1 : 0;
  engine::IsamTable* table = nullptr;
  engine::TableOpen(&table, "T", read_only, lock_free, save_mode && !read_only, shared);
  if (engine::EngineOk() && table != nullptr) {
    Exercise(table, !read_only && !lock_free);
    engine::TableClose(&table);
  }
  engine::EngineStop();
  // A close that failed leaves the table open: let it go for the next run.
  if (engine::EngineStarted()) {
    engine::TableCloseAll();
    engine::EngineStop();
    if (engine::EngineStarted()) std::abort();
  }
}

}  // namespace fuzz_support
