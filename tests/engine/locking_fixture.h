// In-process stations: the engine started in network mode 2 and tables
// opened shared under their own station numbers. Each open has its own
// handles, so the byte-range locks of one station exclude another's as
// they would between processes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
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
#include "platform/bytes.h"
#include "platform/env.h"
#include "tests/support/temp_dir.h"

namespace locking_testing {

inline engine::KeyText Key(const std::string& text) { return engine::KeyText(text); }

// The files of a table as bytes, by extension.
using TableBytes = std::map<std::string, std::string>;

// Each test gets a fresh instance with its own directory, while the engine state and
// engine::StationNumber are global. SetUp therefore starts the engine anew and TearDown puts the
// globals back, so a station number set in one test does not reach the next.
class LockingTest : public ::testing::Test {
 protected:
  void SetUp() override { StartEngine(2); }
  void TearDown() override {
    engine::TableCloseAll();
    if (engine::Engine().started) engine::EngineStop();
    platform::SetCurrentEnv(nullptr);
    engine::StationNumber = 0;
  }

  // SetUp has already started mode 2, so a test that wants another mode calls this again. The open
  // tables are closed and the running engine stopped before the new start, and table pointers from
  // before the call are no longer usable.
  void StartEngine(uint8_t mode) {
    if (engine::Engine().started) {
      engine::TableCloseAll();
      engine::EngineStop();
    }
    // EngineStart returns the number of page buffers it got, and 0 means it failed.
    ASSERT_NE(engine::EngineStart(mode, engine::kMinimumBuffersOnly, 0), 0u);
  }

  // The engine takes the path without an extension and adds .DAT, .IX or .DIA itself, whereas
  // Bytes needs the full file name, such as "T.DIA".
  std::string Name(const std::string& base = "T") const { return dir_.Join(base); }
  std::string Bytes(const std::string& file) const { return dir_.ReadFile(file); }

  void Create(const std::string& base, int32_t record_length,
              std::vector<engine::KeyDescription> keys) {
    // The key count comes from the list, so {{10, 0}} creates a table with one index.
    engine::TableCreate(Name(base), record_length, static_cast<uint16_t>(keys.size()), keys);
    ASSERT_TRUE(engine::EngineOk()) << engine::EngineError();
  }

  // Opens the table as station `station` (shared in the engine's network
  // mode).
  engine::IsamTable* OpenStation(uint16_t station, bool save_mode = false,
                                 const std::string& base = "T", bool shared = true) {
    // The number stays set after the call. A test that calls TableOpen directly afterwards opens
    // as this station unless it sets another one.
    engine::StationNumber = station;
    engine::IsamTable* table = nullptr;
    engine::TableOpen(&table, Name(base), false, false, save_mode, shared);
    // ASSERT_* cannot be used in a function that returns a value, so a failed open is only
    // recorded and the test runs on. Callers that use the table should check it for null first.
    EXPECT_TRUE(engine::EngineOk()) << "station " << station << ": " << engine::EngineError();
    return table;
  }

  // The map is keyed by extension alone, so a snapshot of one table can be restored under another
  // base name.
  TableBytes Snapshot(const std::string& base = "T") const {
    TableBytes files;
    for (const char* ext : {"DAT", "IX", "DIA"}) files[ext] = Bytes(base + "." + ext);
    return files;
  }
  void Restore(const TableBytes& files, const std::string& base = "T") const {
    for (const auto& [ext, bytes] : files) dir_.WriteFile(base + "." + ext, bytes);
  }

  uint8_t DialogByte(uint32_t offset) const {
    std::string dia = Bytes("T.DIA");
    // An offset past the end yields 0xEE instead of reading out of bounds. While a save-mode lock
    // leaves the file one byte long, for example, offset 4 gives 0xEE.
    return offset < dia.size() ? static_cast<uint8_t>(dia[offset]) : 0xEE;
  }

  testing_support::TempDir dir_;
};

}  // namespace locking_testing
