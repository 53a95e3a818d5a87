// One file of a table, read and written directly by `isamtool repair`,
// which works on files the engine refuses to open, through the engine's own
// file services (engine/file_services.h).
//
// A call that fails leaves the engine's number for the failure in the
// engine status (engine/file_errors.h), so that ErrorText() names it; a
// call that succeeds leaves the status alone. Positions and counts are
// 32-bit as in the file formats.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "engine/disk_format.h"
#include "engine/file_services.h"

namespace isamtool {

class RepairFile {
 public:
  explicit RepairFile(std::string name) { file_.name = std::move(name); }

  // Creates (or empties) the file and leaves it open read/write.
  bool Create();
  bool Open(bool read_only);
  // Closes the file; it is closed afterwards even when closing failed.
  bool Close();

  // Reads or writes `count` bytes at `position`; fewer is a short read
  // (10070) or write (10075).
  bool ReadAt(uint32_t position, void* buffer, uint32_t count);
  bool WriteAt(uint32_t position, const void* buffer, uint32_t count);
  // Writes `count` zero bytes at `position`.
  bool WriteZeros(uint32_t position, uint32_t count);
  bool Size(uint32_t* size);
  // Reads the DataHeader and checks it as a table open does.
  bool ReadDataHeader(engine::DataHeaderImage* header);

 private:
  engine::FileBlock file_;
};

}  // namespace isamtool
