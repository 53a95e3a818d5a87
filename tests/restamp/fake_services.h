// The services and standard input of the Restamp tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/host/file_record.h"
#include "restamp/response_file.h"
#include "tests/support/fake_program.h"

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

// The program's services over memory (fake_program.h), with Restamp's
// rules on top: every lookup, read and update comes under the write lock,
// and records are added with a pattern and a stale size, date and time.
class FakeServices : public testing_support::FakeProgram {
 public:
  bool SeekKey2(const common::FileKey& key, uint32_t* reference) override {
    EXPECT_EQ(locks, 1);
    return FakeProgram::SeekKey2(key, reference);
  }
  bool ReadRecord(uint32_t reference, common::FileRecord* record) override {
    EXPECT_EQ(locks, 1);
    return FakeProgram::ReadRecord(reference, record);
  }
  bool UpdateByPrimaryKey(const common::FileRecord& old_record,
                          const common::FileRecord& new_record) override {
    EXPECT_EQ(locks, 1);
    return FakeProgram::UpdateByPrimaryKey(old_record, new_record);
  }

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
    return records.back();
  }
  common::FileRecord& Find(const std::string& name, int16_t area) {
    for (common::FileRecord& r : records) {
      if (r.Name().view() == name && r.Area() == area) return r;
    }
    ADD_FAILURE() << "no record " << name << " in area " << area;
    return records.front();
  }

  FakeStream standard_input;
};

}  // namespace restamp
