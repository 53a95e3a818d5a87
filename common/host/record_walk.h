// The walk of the whole file database in the order of index 1, as Tallyrep
// and Platter make it, over a small interface that the file database object
// provides (and the programs' services pass on).
#pragma once

#include <cstdint>
#include <functional>

#include "common/host/file_record.h"

namespace common {

// The records of the file database in the order of an index.
class RecordSource {
 public:
  virtual ~RecordSource() = default;
  // Puts index 1 before its first entry.
  virtual void RewindIndex() = 0;
  // The next entry of index 1; false at its end (or on failure).
  virtual bool NextEntry(uint32_t* reference) = 0;
  // Reads the record at `reference` into `record`; false when the read
  // failed.
  virtual bool ReadRecord(uint32_t reference, FileRecord* record) = 0;
  // The next entry of index 1 and its record, in one go; false at the end of
  // the index (or on failure), with nothing read. NextEntry, then
  // ReadRecord, unless a source does both at once. A source may read the
  // record's fixed part only: the walks count nothing else.
  virtual bool NextRecord(uint32_t* reference, FileRecord* record);
};

// The file database as the walking programs use it.
class WalkedDatabase : public RecordSource {
 public:
  // Opens and closes the file database; Open answers false when it cannot.
  virtual bool Open() = 0;
  virtual void Close() = 0;
  // Number of entries of index `key` (1 to 4).
  virtual int32_t EntryCount(int key) = 0;
};

// Rewinds, then hands every record to `visit` until the end of the index,
// `cancel_requested` (polled before each record is handed over, as the
// console's stop test) or `visit` answering false. Each entry is reached and
// read in one go (NextRecord), so that the poll and `visit` come between
// entries, where nothing is locked. Answers whether the index held any
// entry.
bool WalkIndexOne(RecordSource& source, const std::function<bool()>& cancel_requested,
                  const std::function<bool(const FileRecord& record)>& visit);

}  // namespace common
