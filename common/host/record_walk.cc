/*
 * Each turn of the walk polls for a stop, visits the record in hand and only then fetches the
 * next, so a cancel drops a record already read but still answers true.
 */
#include "common/host/record_walk.h"

namespace common {

bool RecordSource::NextRecord(uint32_t* reference, FileRecord* record) {
  if (!NextEntry(reference)) return false;
  ReadRecord(*reference, record);
  return true;
}

bool WalkIndexOne(RecordSource& source, const std::function<bool()>& cancel_requested,
                  const std::function<bool(const FileRecord& record)>& visit) {
  FileRecord record;
  uint32_t reference = 0;
  source.RewindIndex();
  if (!source.NextRecord(&reference, &record)) return false;
  while (!cancel_requested()) {
    if (!visit(record)) break;
    if (!source.NextRecord(&reference, &record)) break;
  }
  return true;
}

}  // namespace common
