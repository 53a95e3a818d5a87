// The program's file database (file_database.h) as the programs' services
// (common/frame/console_services.h) and the tools use it: opened with the
// settings handed in (those of the host configuration, host_wiring.h),
// index 1 walked, records read into FileRecord buffers.
#pragma once

#include <cstdint>

#include "common/host/file_database.h"
#include "common/host/file_record.h"
#include "common/host/locked_database.h"
#include "common/host/record_walk.h"

namespace common {

class FileDatabaseWalk : public WalkedDatabase {
 public:
  using SettingsSource = FileDatabaseSettings (*)();

  // `settings` is asked at Open, once the host configuration is read. A walk
  // made without it walks a database opened elsewhere; its Open fails.
  explicit FileDatabaseWalk(SettingsSource settings = nullptr) : settings_(settings) {}

  // Opens the file database with the settings handed in.
  bool Open() override;
  void Close() override;
  int32_t EntryCount(int key) override;
  void RewindIndex() override;
  bool NextEntry(uint32_t* reference) override;
  bool ReadRecord(uint32_t reference, FileRecord* record) override;
  // The step and the read under one read lock of a shared table, released
  // before it answers (walk_step.h). Only the record's fixed part is read
  // (file_record.h); the long text stays zero.
  bool NextRecord(uint32_t* reference, FileRecord* record) override;

 private:
  SettingsSource settings_;
  // The entry the walk reached last. Each step passes it back, so that a
  // step after another station changed the index (the position is then
  // lost) continues with the next greater entry instead of the first.
  int32_t last_reference_ = 0;
  KeyText last_key_;
};

}  // namespace common
