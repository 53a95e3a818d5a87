// A file database walk over records held in memory, for the tests of the
// programs' walks: the records come in the order given, and Esc can be made
// to arrive once a chosen number of entries were handed over, before the
// next one.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/host/file_record.h"
#include "common/host/record_walk.h"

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

class FakeWalk : public common::WalkedDatabase {
 public:
  explicit FakeWalk(std::vector<common::FileRecord> records, std::size_t esc_before = SIZE_MAX)
      : records_(std::move(records)), esc_before_(esc_before) {}

  void RewindIndex() override { next_ = 0; }
  bool NextEntry(uint32_t* reference) override {
    ok_ = next_ < records_.size();
    if (ok_) *reference = static_cast<uint32_t>(++next_);
    return ok_;
  }
  void ReadRecord(uint32_t reference, common::FileRecord* record) override {
    *record = records_.at(reference - 1);
    ++reads_;
  }
  // The console's stop test: the last operation failed, or Esc. Esc comes
  // with the entry after the first `esc_before`, whether the walk polls
  // before reading that entry's record or after.
  bool CancelRequested() const { return !ok_ || next_ > esc_before_; }
  std::function<bool()> Cancel() const {
    return [this] { return CancelRequested(); };
  }
  bool Open() override { return open_result; }
  void Close() override { ++closes; }
  int32_t EntryCount(int key) override {
    EXPECT_EQ(key, 2);
    return entry_count >= 0 ? entry_count : static_cast<int32_t>(records_.size());
  }

  bool open_result = true;
  int closes = 0;
  int32_t entry_count = -1;  // -1: the number of records

  std::size_t reads() const { return reads_; }

 private:
  std::vector<common::FileRecord> records_;
  std::size_t esc_before_;
  std::size_t next_ = 0;
  std::size_t reads_ = 0;
  bool ok_ = true;
};

}  // namespace testing_support
