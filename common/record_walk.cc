/*
 * Steps the index before polling for a cancel, so false means the first step gave no entry; a
 * cancel before the first record still returns true.
 */
#include "common/record_walk.h"

namespace common {

bool WalkIndexOne(RecordSource& source, const std::function<bool()>& cancel_requested,
                  const std::function<bool(const FileRecord& record)>& visit) {
  FileRecord record;
  uint32_t reference = 0;
  source.RewindIndex();
  if (!source.NextEntry(&reference)) return false;
  while (!cancel_requested()) {
    source.ReadRecord(reference, &record);
    if (!visit(record)) break;
    if (!source.NextEntry(&reference)) break;
  }
  return true;
}

}  // namespace common
