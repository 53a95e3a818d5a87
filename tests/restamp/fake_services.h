// A file database, area catalogue and console for the Restamp tests. Records
// are kept in key-2 order; every lock must be released before a message.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "restamp/restamp_services.h"
#include "tests/support/memory_env.h"

namespace restamp {

// Standard input for "@-": the bytes of `text`, handed out a few at a time as
// a pipe does; then `end` (kEnd, kStopped or kError).
class FakeStream : public ResponseStream {
 public:
  bool Usable() override { return usable; }
  Status Read(uint8_t* buffer, std::size_t count, std::size_t* done) override {
    *done = std::min({count, std::size_t{3}, text.size() - position});
    if (*done == 0) return end;
    std::copy_n(text.data() + position, *done, buffer);
    position += *done;
    return Status::kData;
  }

  std::string text;
  std::size_t position = 0;
  Status end = Status::kEnd;
  bool usable = true;
};

class FakeServices : public RestampServices {
 public:
  explicit FakeServices(platform::Env& env) : env_(env) {}

  bool CancelRequested() override { return ++polls > cancel_after_polls; }
  void ShowMessage(std::string_view text) override {
    EXPECT_EQ(locks, 0) << "message shown under the lock: " << text;
    messages.emplace_back(text);
  }
  bool FileExists(std::string_view path) override {
    uint8_t attributes = 0;
    return !path.empty() && env_.FileAttributes(path, &attributes) == platform::kDosOk &&
           (attributes & (platform::kAttrDirectory | platform::kAttrVolumeLabel)) == 0;
  }
  bool LookupArea(uint16_t area, common::AreaRecord* record) override {
    auto it = areas.find(area);
    if (it == areas.end()) return false;
    record->SetPath(it->second);
    return true;
  }
  ResponseStream& StandardInput() override { return standard_input; }
  bool Open() override { return open_result; }
  void Close() override { ++closes; }
  void StopHost() override {
    EXPECT_EQ(locks, 0);
    ++host_stops;
    if (on_stop_host) on_stop_host();
  }
  void Lock() override {
    EXPECT_EQ(locks, 0);
    ++locks;
  }
  void Unlock() override {
    EXPECT_EQ(locks, 1);
    --locks;
  }
  bool SeekKey2(const common::FileKey& key, uint32_t* reference) override {
    EXPECT_EQ(locks, 1);
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (!(common::NameAreaKey(records[i]) < key)) {
        *reference = static_cast<uint32_t>(i + 1);
        return true;
      }
    }
    return false;
  }
  bool ReadRecord(uint32_t reference, common::FileRecord* record) override {
    EXPECT_EQ(locks, 1);
    if (fail_reads || reference == 0 || reference > records.size()) return false;
    *record = records[reference - 1];
    return true;
  }
  bool UpdateByPrimaryKey(const common::FileRecord& old_record,
                          const common::FileRecord& new_record) override {
    EXPECT_EQ(locks, 1);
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

  // Adds a record and keeps the records in key-2 order.
  common::FileRecord& Add(const std::string& name, int16_t area, const std::string& path = "") {
    common::FileRecord record;
    record.bytes().fill(0x5A);
    record.SetName(name);
    record.SetArea(area);
    record.SetPath(path);
    record.SetSize(-7);
    record.SetDate(1);
    record.SetTime(2);
    records.push_back(record);
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
      return common::NameAreaKey(a) < common::NameAreaKey(b);
    });
    return Find(name, area);
  }
  common::FileRecord& Find(const std::string& name, int16_t area) {
    for (common::FileRecord& r : records) {
      if (r.Name().view() == name && r.Area() == area) return r;
    }
    ADD_FAILURE() << "no record " << name << " in area " << area;
    return records.front();
  }

  std::vector<common::FileRecord> records;
  std::map<uint16_t, std::string> areas;  // area directories
  std::vector<std::string> messages;
  int locks = 0;
  int updates = 0;
  int polls = 0;
  int cancel_after_polls = 1 << 30;
  bool fail_reads = false;
  bool fail_updates = false;
  bool open_result = true;
  int closes = 0;
  int host_stops = 0;
  std::function<void()> on_stop_host;  // called from StopHost
  FakeStream standard_input;

 private:
  platform::Env& env_;
};

}  // namespace restamp
