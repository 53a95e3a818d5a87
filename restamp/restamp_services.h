// What Restamp needs from the console frame, the host helpers and the file
// database. The program wires these to the real objects; tests fake them.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/frame/area_record.h"
#include "common/host/file_record.h"
#include "platform/env.h"
#include "restamp/response_file.h"

namespace restamp {

class RestampServices {
 public:
  virtual ~RestampServices() = default;

  // --- console -----------------------------------------------------------
  // Esc pressed, or the last database operation failed; always polls.
  virtual bool CancelRequested() = 0;
  // One message line in the output window, then the message pause.
  virtual void ShowMessage(std::string_view text) = 0;

  // --- host helpers ------------------------------------------------------
  // True for an existing file (not a directory or volume label).
  virtual bool FileExists(std::string_view path) = 0;
  // The area's record from the catalogue; false when not found. The area
  // number is the record's 16-bit field taken as unsigned.
  virtual bool LookupArea(uint16_t area, common::AreaRecord* record) = 0;
  // Closes NODEINFO.DAT and stops the engine, once, when the work is over.
  virtual void StopHost() = 0;
  // Where the response file "@-" is read from (standard input).
  virtual ResponseStream& StandardInput() = 0;

  // --- file database -----------------------------------------------------
  // Opens and closes the file database; Open answers false when it cannot.
  virtual bool Open() = 0;
  virtual void Close() = 0;
  // Takes and releases the table write lock (with the database's retries).
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // The first entry of key 2 equal to or after `key`; false when none.
  virtual bool SeekKey2(const common::FileKey& key, uint32_t* reference) = 0;
  virtual bool ReadRecord(uint32_t reference, common::FileRecord* record) = 0;
  // Finds the stored record by key 1 of `old_record`, replaces the keys that
  // differ and writes `new_record` in its place.
  virtual bool UpdateByPrimaryKey(const common::FileRecord& old_record,
                                  const common::FileRecord& new_record) = 0;
};

// The console and host parts on the program's console, the host helpers and
// the area catalogue of this run (HomeDir, FileAreaCount); the file database
// parts are left to the database wiring.
class ConsoleRestampServices : public RestampServices {
 public:
  explicit ConsoleRestampServices(platform::Env& env) : env_(env) {}

  bool CancelRequested() override;
  // The message line, then a 400 ms pause (skipped where nobody reads it).
  void ShowMessage(std::string_view text) override;
  bool FileExists(std::string_view path) override;
  bool LookupArea(uint16_t area, common::AreaRecord* record) override;
  void StopHost() override;
  ResponseStream& StandardInput() override;

 private:
  platform::Env& env_;
};

}  // namespace restamp
