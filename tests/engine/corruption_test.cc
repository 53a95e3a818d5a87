// Random bytes written over a table's index file: whatever the damage, every
// operation and the checker end (with an error or not) without a crash, a
// hang or a read outside a buffer. Run under the sanitizers this is what
// proves the checks on counts, page numbers and key lengths.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/engine.h"
#include "engine/file_services.h"
#include "engine/internal/change_unit_end.h"
#include "engine/internal/index_page.h"
#include "engine/internal/lock_protocol.h"
#include "engine/internal/network_modes.h"
#include "engine/internal/operation_guard.h"
#include "engine/internal/page_cache.h"
#include "engine/internal/page_pool.h"
#include "engine/internal/save_journal.h"
#include "engine/internal/shared_layout.h"
#include "engine/internal/sharing_state.h"
#include "engine/internal/slot_allocation.h"
#include "engine/internal/table.h"
#include "engine/internal/table_files.h"
#include "engine/internal/table_opening.h"
#include "tests/engine/btree_fixture.h"

namespace engine {
namespace {

using btree_testing::BtreeTest;
using btree_testing::NumberedKey;

TEST_F(BtreeTest, RandomDamageNeverCrashesOrHangs) {
  CreateAndOpen({{6, 0}, {12, 1}});
  for (int n = 1; n <= 700; ++n) {
    Insert(1, NumberedKey(n, 5), n);
    Insert(2, NumberedKey(n % 50, 8), n);
  }
  for (int n = 1; n <= 700; n += 3) Remove(1, NumberedKey(n, 5), n);  // some free pages
  Close();
  const std::string pristine_index = Bytes();
  const std::string pristine_data = dir_.ReadFile("T.DAT");
  std::mt19937 rng(4242);
  int refused_opens = 0;
  int found_damage = 0;
  const int rounds = 150;
  for (int round = 0; round < rounds; ++round) {
    std::string bytes = pristine_index;
    const int hits = std::uniform_int_distribution<int>(1, 12)(rng);
    for (int h = 0; h < hits; ++h) {
      // Mostly page headers and item fields, now and then the key headers.
      std::size_t at = std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(rng);
      if (h == 0 && round % 5 == 0) at %= 26;
      bytes[at] = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(rng));
    }
    if (round % 7 == 0) bytes.resize(bytes.size() - static_cast<std::size_t>(round * 37 % 3000));
    PutBytes(bytes);
    dir_.WriteFile("T.DAT", pristine_data);
    engine::TableOpen(&table_, Name(), false, false, false, false);
    if (!EngineOk()) {
      ++refused_opens;
      continue;
    }
    for (int index = 1; index <= 2; ++index) {
      KeyRewind(table_, index);
      int32_t record = 0;
      KeyText key;
      for (int steps = 0; steps < 3000; ++steps) {
        KeyStepForward(table_, index, &record, &key);
        if (!EngineOk()) break;
      }
      KeyLookup(table_, index, &record, NumberedKey(round % 100000, 5));
      key = NumberedKey(round * 3, 8);
      KeyLookupAtLeast(table_, index, &record, &key);
      for (int n = 0; n < 40; ++n) {
        KeyInsert(table_, index, 1000 + n, NumberedKey((round * 40 + n) % 100000, 5));
        KeyRemove(table_, index, n, NumberedKey(n * 7, 5));
      }
      KeyTotal(table_, index);
    }
    if (!TableCheck(table_).empty()) ++found_damage;
    // What the damaged table holds in memory is not written back.
    DropTablePages(*table_);
    for (int i = 0; i <= table_->key_count; ++i)
      table_->states[static_cast<std::size_t>(i)].header_dirty = false;
    table_->in_use_marked = false;
    engine::TableClose(&table_);
    table_ = nullptr;
  }
  // The rounds reached the engine and the checker, not only a refused open.
  EXPECT_LT(refused_opens, rounds / 2);
  EXPECT_GT(found_damage, rounds / 5);
}

}  // namespace
}  // namespace engine
