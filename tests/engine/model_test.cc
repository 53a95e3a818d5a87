// Random inserts and removals on four indexes of one table at once (8 page
// buffers, so that pages are evicted and written back all the time),
// compared after every batch with a std::map / std::set model and checked
// with the table checker; then the table is closed, reopened and compared
// again.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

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
using btree_testing::Entry;

struct IndexModel {
  int key_length;
  bool duplicates;
  std::string prefix;    // makes long keys share long prefixes
  std::string alphabet;  // characters of the random tail
  int max_tail;
  std::set<Entry> entries;                // with duplicates: (key, record) pairs
  std::map<std::string, int32_t> unique;  // without duplicates: key -> record

  std::vector<Entry> Expected() const {
    if (duplicates) return {entries.begin(), entries.end()};
    return {unique.begin(), unique.end()};
  }
  std::size_t size() const { return duplicates ? entries.size() : unique.size(); }
};

class ModelTest : public BtreeTest {
 protected:
  std::string RandomKey(const IndexModel& m) {
    // Mostly full-length tails, so that the key space is large; now and then
    // a shorter one (down to the empty key).
    std::uniform_int_distribution<int> tail_length(0, m.max_tail);
    std::uniform_int_distribution<std::size_t> pick(0, m.alphabet.size() - 1);
    int length =
        std::uniform_int_distribution<int>(0, 9)(rng_) == 0 ? tail_length(rng_) : m.max_tail;
    std::string key = m.prefix;
    for (int n = length; n > 0; --n) key += m.alphabet[pick(rng_)];
    return key.substr(0, static_cast<std::size_t>(m.key_length));
  }

  void RandomChange(int index, IndexModel& m, double insert_share) {
    std::uniform_real_distribution<double> coin(0.0, 1.0);
    std::uniform_int_distribution<int32_t> any_record(1, 1000000);
    if (coin(rng_) < insert_share || m.size() == 0) {
      std::string key = RandomKey(m);
      int32_t record = any_record(rng_);
      bool present = m.duplicates ? m.entries.count({key, record}) != 0 : m.unique.count(key) != 0;
      KeyInsert(table_, index, record, key);
      if (present) {
        ASSERT_EQ(EngineError(), kErrDuplicateEntry) << key;
      } else {
        ASSERT_TRUE(EngineOk()) << "insert " << key << ": " << EngineError();
        if (m.duplicates) {
          m.entries.insert({key, record});
        } else {
          m.unique[key] = record;
        }
      }
      return;
    }
    // Mostly an existing entry, sometimes a random one.
    std::string key;
    int32_t record = 0;
    if (coin(rng_) < 0.8) {
      std::uniform_int_distribution<std::size_t> pick(0, m.size() - 1);
      std::size_t at = pick(rng_);
      if (m.duplicates) {
        auto it = m.entries.begin();
        std::advance(it, static_cast<long>(at));
        key = it->first;
        record = it->second;
      } else {
        auto it = m.unique.begin();
        std::advance(it, static_cast<long>(at));
        key = it->first;
        record = any_record(rng_);  // not compared without duplicates
      }
    } else {
      key = RandomKey(m);
      record = any_record(rng_);
    }
    bool present = m.duplicates ? m.entries.count({key, record}) != 0 : m.unique.count(key) != 0;
    KeyRemove(table_, index, record, key);
    if (!present) {
      ASSERT_EQ(EngineError(), kErrRemoveNoEntry) << key;
      return;
    }
    ASSERT_TRUE(EngineOk()) << "remove " << key << ": " << EngineError();
    if (m.duplicates) {
      m.entries.erase({key, record});
    } else {
      m.unique.erase(key);
    }
  }

  void Compare(int index, const IndexModel& m) {
    ASSERT_EQ(KeyTotal(table_, index), static_cast<int32_t>(m.size())) << "index " << index;
    ASSERT_EQ(Walk(index), m.Expected()) << "index " << index;
    // A few exact lookups against the model.
    for (const Entry& e : m.Expected()) {
      if (std::uniform_int_distribution<int>(0, 99)(rng_) != 0) continue;
      int32_t record = 0;
      KeyLookup(table_, index, &record, e.first);
      ASSERT_TRUE(EngineOk()) << e.first;
      int32_t lowest =
          m.duplicates ? m.entries.lower_bound({e.first, INT32_MIN})->second : e.second;
      ASSERT_EQ(record, lowest) << e.first;
    }
  }

  std::mt19937 rng_{20261222};
};

TEST_F(ModelTest, RandomChangesMatchTheModel) {
  std::vector<IndexModel> models = {
      {4, false, "", "ABCDEFGHIJK\x90", 4, {}, {}},
      {15, true, "", "AB\xE1", 6, {}, {}},
      {35, false, std::string(28, 'P'), "AMZ\xFF", 7, {}, {}},
      {1, true, "", "XY\x80", 1, {}, {}},
  };
  std::vector<KeyDescription> keys;
  for (const IndexModel& m : models) {
    keys.push_back({static_cast<uint8_t>(m.key_length), static_cast<uint8_t>(m.duplicates)});
  }
  CreateAndOpen(keys);
  ASSERT_EQ(CacheStats().buffers, 8);

  const int batches = 10;
  const int changes_per_batch = 900;
  for (int batch = 0; batch < batches; ++batch) {
    const double insert_share = batch < 6 ? 0.8 : 0.3;
    for (int n = 0; n < changes_per_batch; ++n) {
      for (std::size_t i = 0; i < models.size(); ++i) {
        RandomChange(static_cast<int>(i + 1), models[i], insert_share);
        if (HasFatalFailure()) return;
      }
    }
    for (std::size_t i = 0; i < models.size(); ++i) {
      Compare(static_cast<int>(i + 1), models[i]);
      if (HasFatalFailure()) return;
    }
    std::vector<std::string> violations = Check();
    ASSERT_TRUE(violations.empty()) << "batch " << batch << ": " << violations.front();
  }
  // Every tree grew past one level and gave pages back on the way down.
  for (int index = 1; index <= 4; ++index) {
    int depth = 0;
    for (int32_t page = State(index).root; page != 0 && depth < 9;
         page = Page(index, page).child(0)) {
      ++depth;
    }
    EXPECT_GE(depth, 2) << "index " << index;
    EXPECT_GT(State(index).free_count, 0) << "index " << index;
  }

  Reopen();
  for (std::size_t i = 0; i < models.size(); ++i) Compare(static_cast<int>(i + 1), models[i]);
  EXPECT_TRUE(Check().empty());
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// Ascending and descending runs always fill the same edge of the tree, so
// full pages hand entries to their neighbours on every level.
TEST_F(BtreeTest, SortedRunsKeepTheTreeSound) {
  CreateAndOpen({{8, 0}, {8, 1}});
  std::set<Entry> dup_model;
  std::map<std::string, int32_t> model;
  const int n = 12000;
  for (int i = 0; i < n; ++i) {
    Insert(1, btree_testing::NumberedKey(i, 6), i + 1);            // ascending
    Insert(2, btree_testing::NumberedKey((n - i) / 3, 6), i + 1);  // descending, in threes
    model[btree_testing::NumberedKey(i, 6)] = i + 1;
    dup_model.insert({btree_testing::NumberedKey((n - i) / 3, 6), i + 1});
    if (HasFatalFailure()) return;
  }
  ASSERT_TRUE(Check().empty()) << Check().front();
  for (int i = 0; i < n; i += 2) {
    Remove(1, btree_testing::NumberedKey(i, 6), 0);
    model.erase(btree_testing::NumberedKey(i, 6));
    Remove(2, btree_testing::NumberedKey((n - i) / 3, 6), i + 1);
    dup_model.erase({btree_testing::NumberedKey((n - i) / 3, 6), i + 1});
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(Walk(1), std::vector<Entry>(model.begin(), model.end()));
  EXPECT_EQ(Walk(2), std::vector<Entry>(dup_model.begin(), dup_model.end()));
  std::vector<std::string> violations = Check();
  EXPECT_TRUE(violations.empty()) << violations.front();
}

}  // namespace
}  // namespace engine
