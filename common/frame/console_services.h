// ProgramServices on the program's console, the host's area catalogue of
// this run (HomeDir, FileAreaCount) and the program's file database
// (file_database.h), opened with the host configuration's settings. Each
// database answer is the engine's outcome.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/frame/program_context.h"
#include "common/frame/program_services.h"
#include "common/host/file_database_walk.h"
#include "platform/env.h"

namespace common {

class ConsoleServices : public ProgramServices {
 public:
  explicit ConsoleServices(platform::Env& env);

  // The context of the program's run: this Env, the host configuration
  // read at start-up, these services and the attribute to put back.
  ProgramContext Context(uint8_t saved_attribute);

  void PutText(std::string_view text, int row, int column, uint8_t attribute) override;
  uint8_t ColorOrMono(uint8_t color, uint8_t mono) override;
  bool Shown() override;
  void LineOutput(std::string_view line) override;
  void PaintAttribute(int count, int row, int column, uint8_t attribute) override;
  // The message line, then a 400 ms pause (skipped where nobody reads it).
  void ShowMessage(std::string_view text) override;
  bool CancelRequested() override;

  bool LookupArea(uint16_t area, AreaRecord* record) override;

  bool Open() override { return walk_.Open(); }
  void Close() override { walk_.Close(); }
  int32_t EntryCount(int key) override { return walk_.EntryCount(key); }
  void RewindIndex() override { walk_.RewindIndex(); }
  bool NextEntry(uint32_t* reference) override { return walk_.NextEntry(reference); }
  bool ReadRecord(uint32_t reference, FileRecord* record) override {
    return walk_.ReadRecord(reference, record);
  }
  // The step and the read under one read lock of a shared table, the
  // record's fixed part only (file_database_walk.h).
  bool NextRecord(uint32_t* reference, FileRecord* record) override {
    return walk_.NextRecord(reference, record);
  }
  void Lock() override;
  void Unlock() override;
  bool SeekKey2(const FileKey& key, uint32_t* reference) override;
  bool UpdateByPrimaryKey(const FileRecord& old_record, const FileRecord& new_record) override;

  void StopHost() override;

 private:
  platform::Env& env_;
  FileDatabaseWalk walk_;
};

}  // namespace common
