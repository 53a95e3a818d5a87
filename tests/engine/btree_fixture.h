// A started engine with the minimum of 8 page buffers, a temporary
// directory, and helpers to build tables, read an index whole and patch its
// files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/file_services.h"
#include "engine/internal/change_unit_end.h"
#include "engine/internal/engine_state.h"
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
#include "tests/support/temp_dir.h"

namespace btree_testing {

using Entry = std::pair<std::string, int32_t>;  // key, record number

class BtreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::StationNumber = 0;
    ASSERT_NE(engine::EngineStart(0, engine::kMinimumBuffersOnly, 0), 0u);
  }
  void TearDown() override {
    if (table_ != nullptr) engine::TableClose(&table_);
    if (engine::Engine().started) engine::EngineStop();
  }

  std::string Name() const { return dir_.Join("T"); }
  std::string IndexFile() const { return "T.IX"; }

  // Creates and opens a table with the given indexes (key length,
  // duplicates).
  void CreateAndOpen(std::vector<engine::KeyDescription> keys, int32_t record_length = 32) {
    engine::TableCreate(Name(), record_length, static_cast<uint16_t>(keys.size()), keys);
    ASSERT_TRUE(engine::EngineOk()) << engine::EngineError();
    Reopen();
  }
  void Close() {
    if (table_ == nullptr) return;
    engine::TableClose(&table_);
    ASSERT_TRUE(engine::EngineOk()) << engine::EngineError();
  }
  void Reopen() {
    Close();
    engine::TableOpen(&table_, Name(), false, false, false, false);
    ASSERT_TRUE(engine::EngineOk()) << engine::EngineError();
  }

  void Insert(int index, const std::string& key, int32_t record) {
    engine::KeyInsert(table_, index, record, key);
    ASSERT_TRUE(engine::EngineOk())
        << "insert " << key << " " << record << ": " << engine::EngineError();
  }
  void Remove(int index, const std::string& key, int32_t record) {
    engine::KeyRemove(table_, index, record, key);
    ASSERT_TRUE(engine::EngineOk())
        << "remove " << key << " " << record << ": " << engine::EngineError();
  }

  // Every entry of the index in step order; stops at the first failure,
  // which must be `end` (past the last entry unless told otherwise).
  std::vector<Entry> Walk(int index, uint16_t end = engine::kErrStepPastEnd) {
    std::vector<Entry> out;
    engine::KeyRewind(table_, index);
    int32_t record = 0;
    engine::KeyText key;
    for (;;) {
      engine::KeyStepForward(table_, index, &record, &key);
      if (!engine::EngineOk()) break;
      out.emplace_back(key.str(), record);
    }
    EXPECT_EQ(engine::EngineError(), end);
    return out;
  }

  std::vector<std::string> Check() { return engine::TableCheck(table_); }

  engine::HeaderState& State(int index) { return table_->states[static_cast<std::size_t>(index)]; }

  // Page `page` of `index` as the engine sees it.
  engine::WidePage Page(int index, int32_t page) {
    engine::WidePage p;
    EXPECT_TRUE(engine::PeekPage(*table_, index, page, &p)) << engine::EngineError();
    return p;
  }

  std::string Bytes() const { return dir_.ReadFile(IndexFile()); }
  void PutBytes(const std::string& bytes) const { dir_.WriteFile(IndexFile(), bytes); }

  testing_support::TempDir dir_;
  engine::IsamTable* table_ = nullptr;
};

// "K0001", "K0002", ...: keys in the order of their numbers.
inline std::string NumberedKey(int n, int width = 4) {
  std::string digits = std::to_string(n);
  return "K" + std::string(static_cast<std::size_t>(width) - digits.size(), '0') + digits;
}

}  // namespace btree_testing
