// The program services over memory, for the tests of the programs' runs:
// cells drawn at fixed places land in an 80 x 25 grid, window lines and
// messages are collected, the area catalogue is two maps, and the file
// database is a list of records walked in the order given (references are
// positions from 1). Esc can be made to arrive once a chosen number of
// entries were handed over, or after a number of polls.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/frame/console_services.h"
#include "common/frame/host_config.h"
#include "common/frame/program_context.h"
#include "common/frame/program_services.h"
#include "common/host/file_record.h"

namespace testing_support {

// A record with the fields the walks read; every other byte is a pattern.
inline common::FileRecord MakeFileRecord(int16_t area, int32_t size, uint16_t downloads,
                                         const std::string& path = "") {
  common::FileRecord record;
  record.bytes().fill(0xA5);
  record.SetSize(size);
  record.SetDownloads(downloads);
  record.SetArea(area);
  record.SetPath(path);
  return record;
}

// A host configuration with the board name and highest area number.
inline common::HostConfig BoardConfig(std::string_view board_name, uint16_t file_area_count) {
  common::HostConfig config;
  config.SetBoardName(board_name);
  config.SetFileAreaCount(file_area_count);
  return config;
}

class FakeProgram : public common::ProgramServices {
 public:
  struct Cell {
    char ch = ' ';
    uint8_t attribute = 0;
  };
  struct Put {
    int row, column;
    std::string text;
  };

  explicit FakeProgram(std::vector<common::FileRecord> walked = {},
                       std::size_t esc_before = SIZE_MAX)
      : esc_before(esc_before), records(std::move(walked)) {}

  // --- screen and keyboard
  void PutText(std::string_view text, int row, int column, uint8_t attribute) override {
    for (std::size_t i = 0; i < text.size(); ++i) {
      Cell& cell = At(row, column + static_cast<int>(i));
      cell.ch = text[i];
      cell.attribute = attribute;
    }
    puts.push_back({row, column, std::string(text)});
  }
  uint8_t ColorOrMono(uint8_t color, uint8_t mono) override { return color_display ? color : mono; }
  bool Shown() override { return shown; }
  void LineOutput(std::string_view line) override { lines.emplace_back(line); }
  void PaintAttribute(int count, int row, int column, uint8_t attribute) override {
    for (int i = 0; i < count; ++i) At(row, column + i).attribute = attribute;
  }
  void ShowMessage(std::string_view text) override {
    EXPECT_EQ(locks, 0) << "message shown under the lock: " << text;
    messages.emplace_back(text);
  }
  // The console's stop test: the last step failed, or Esc. Esc comes with
  // the entry after the first `esc_before`, whether the walk polls before
  // reading that entry's record or after, or with the poll after the first
  // `cancel_after_polls`.
  bool CancelRequested() override {
    return ++polls > cancel_after_polls || !ok_ || next_ > esc_before;
  }

  // --- area catalogue
  bool LookupArea(uint16_t area, common::AreaRecord* record) override {
    auto name = area_names.find(area);
    auto path = areas.find(area);
    if (name == area_names.end() && path == areas.end()) return false;
    if (name != area_names.end()) record->SetName(name->second);
    if (path != areas.end()) record->SetPath(path->second);
    return true;
  }

  // --- file database
  bool Open() override { return open_result; }
  void Close() override { ++closes; }
  int32_t EntryCount(int key) override {
    EXPECT_EQ(key, 2);
    return entry_count >= 0 ? entry_count : static_cast<int32_t>(records.size());
  }
  void RewindIndex() override { next_ = 0; }
  bool NextEntry(uint32_t* reference) override {
    ok_ = next_ < records.size();
    if (ok_) *reference = static_cast<uint32_t>(++next_);
    return ok_;
  }
  bool ReadRecord(uint32_t reference, common::FileRecord* record) override {
    ++reads;
    if (fail_reads || reference == 0 || reference > records.size()) return false;
    *record = records[reference - 1];
    return true;
  }
  void Lock() override {
    EXPECT_EQ(locks, 0);
    ++locks;
  }
  void Unlock() override {
    EXPECT_EQ(locks, 1);
    --locks;
  }
  // The record with the least key 2 at or after `key`.
  bool SeekKey2(const common::FileKey& key, uint32_t* reference) override {
    const common::FileRecord* best = nullptr;
    for (std::size_t i = 0; i < records.size(); ++i) {
      common::FileKey at = common::NameAreaKey(records[i]);
      if (at < key || (best != nullptr && !(at < common::NameAreaKey(*best)))) continue;
      best = &records[i];
      *reference = static_cast<uint32_t>(i + 1);
    }
    return best != nullptr;
  }
  bool UpdateByPrimaryKey(const common::FileRecord& old_record,
                          const common::FileRecord& new_record) override {
    if (fail_updates) return false;
    for (common::FileRecord& stored : records) {
      if (common::AreaNameKey(stored) == common::AreaNameKey(old_record)) {
        stored = new_record;
        ++updates;
        return true;
      }
    }
    return false;
  }

  // --- host
  void StopHost() override {
    EXPECT_EQ(locks, 0);
    ++host_stops;
    if (on_stop_host) on_stop_host();
  }

  // A context of `env`, this fake and `config`.
  common::ProgramContext Context(platform::Env& env) { return {env, config, *this}; }

  // The characters of `count` cells of a row from a column.
  std::string Row(int row, int column, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += At(row, column + i).ch;
    return s;
  }
  Cell& At(int row, int column) {
    EXPECT_TRUE(row >= 1 && row <= 25 && column >= 1 && column <= 80)
        << "cell outside the screen: " << row << "," << column;
    return grid[{row, column}];
  }

  common::HostConfig config;
  // Screen.
  bool color_display = true;
  bool shown = true;
  std::map<std::pair<int, int>, Cell> grid;
  std::vector<Put> puts;
  std::vector<std::string> lines;
  std::vector<std::string> messages;
  int polls = 0;
  int cancel_after_polls = 1 << 30;
  std::size_t esc_before;
  // Catalogue: area names and directories.
  std::map<uint16_t, std::string> area_names;
  std::map<uint16_t, std::string> areas;
  // Database.
  std::vector<common::FileRecord> records;
  bool open_result = true;
  int closes = 0;
  int32_t entry_count = -1;  // -1: the number of records
  std::size_t reads = 0;
  bool fail_reads = false;
  bool fail_updates = false;
  int locks = 0;
  int updates = 0;
  // Host.
  int host_stops = 0;
  std::function<void()> on_stop_host;  // called from StopHost

 private:
  std::size_t next_ = 0;
  bool ok_ = true;
};

// The console, keyboard and area catalogue as the programs have them, over
// a fake file database and host.
class ConsoleOverFake : public common::ConsoleServices {
 public:
  ConsoleOverFake(platform::Env& env, FakeProgram& database)
      : ConsoleServices(env), database_(database) {}

  bool Open() override { return database_.Open(); }
  void Close() override { database_.Close(); }
  int32_t EntryCount(int key) override { return database_.EntryCount(key); }
  void RewindIndex() override { database_.RewindIndex(); }
  bool NextEntry(uint32_t* reference) override { return database_.NextEntry(reference); }
  bool ReadRecord(uint32_t reference, common::FileRecord* record) override {
    return database_.ReadRecord(reference, record);
  }
  bool NextRecord(uint32_t* reference, common::FileRecord* record) override {
    return database_.NextRecord(reference, record);
  }
  void Lock() override { database_.Lock(); }
  void Unlock() override { database_.Unlock(); }
  bool SeekKey2(const common::FileKey& key, uint32_t* reference) override {
    return database_.SeekKey2(key, reference);
  }
  bool UpdateByPrimaryKey(const common::FileRecord& old_record,
                          const common::FileRecord& new_record) override {
    return database_.UpdateByPrimaryKey(old_record, new_record);
  }
  void StopHost() override { database_.StopHost(); }

 private:
  FakeProgram& database_;
};

}  // namespace testing_support
