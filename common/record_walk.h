// The walk of the whole file database in the order of index 1, as Tallyrep
// and Platter make it, over a small interface that the file database object
// provides (and tests fake).
#pragma once

#include <cstdint>
#include <functional>

#include "common/file_record.h"

namespace common {

class RecordWalk {
 public:
  virtual ~RecordWalk() = default;
  // Puts index 1 before its first entry.
  virtual void RewindIndex() = 0;
  // The next entry of index 1; false at its end (or on failure).
  virtual bool NextEntry(uint32_t* reference) = 0;
  // Reads the record at `reference` into `record`.
  virtual void ReadRecord(uint32_t reference, FileRecord* record) = 0;
  // Esc pressed, or the last database operation failed.
  virtual bool CancelRequested() = 0;
};

// Rewinds, then hands every record to `visit` until the end of the index, a
// cancel (polled before each record) or `visit` answering false. Answers whether the index held any
// entry at all.
bool WalkIndexOne(RecordWalk& walk, const std::function<bool(const FileRecord& record)>& visit);

}  // namespace common
