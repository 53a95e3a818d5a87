// What a program of the suite uses while it runs, behind one interface: the
// screen and keyboard, the host's area catalogue and the file database
// (open, count, walk, lookup, update). The program's run reaches them only
// through its ProgramContext (program_context.h); ConsoleServices
// (console_services.h) puts them on the console and the file database of
// this run, and tests fake them.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "common/frame/area_record.h"
#include "common/frame/text_screen.h"
#include "common/host/file_record.h"
#include "common/host/record_walk.h"

namespace common {

class ProgramServices : public TextScreen, public WalkedDatabase {
 public:
  // --- screen and keyboard (and TextScreen's PutText, ColorOrMono, Shown)
  // Writes a line in the output window, with a line end.
  virtual void LineOutput(std::string_view line) = 0;
  // Sets the attribute of `count` cells from (row, column); characters stay.
  virtual void PaintAttribute(int count, int row, int column, uint8_t attribute) = 0;
  // One message line in the output window, then the message pause.
  virtual void ShowMessage(std::string_view text) = 0;
  // Esc pressed, or the last database operation failed; polls the keyboard.
  virtual bool CancelRequested() = 0;

  // --- the host's area catalogue
  // The area's record; false when not found. Area 0 names no record.
  virtual bool LookupArea(uint16_t area, AreaRecord* record) = 0;

  // --- the file database (and WalkedDatabase's Open, Close, EntryCount and
  // the walk of index 1; its ReadRecord also reads for a lookup)
  // Takes and releases the table write lock (with the database's retries).
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
  // The first entry of key 2 equal to or after `key`; false when none.
  virtual bool SeekKey2(const FileKey& key, uint32_t* reference) = 0;
  // Finds the stored record by key 1 of `old_record`, replaces the keys that
  // differ and writes `new_record` in its place.
  virtual bool UpdateByPrimaryKey(const FileRecord& old_record, const FileRecord& new_record) = 0;

  // --- the host
  // Closes NODEINFO.DAT and stops the engine, once, when the work is over.
  virtual void StopHost() = 0;
};

// The walk of index 1 (record_walk.h) over the services' file database,
// with their stop test polled before each record.
inline bool WalkFileDatabase(ProgramServices& services,
                             const std::function<bool(const FileRecord& record)>& visit) {
  return WalkIndexOne(
      services, [&services] { return services.CancelRequested(); }, visit);
}

}  // namespace common
