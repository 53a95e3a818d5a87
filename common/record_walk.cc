#include "common/record_walk.h"

namespace common {

bool WalkIndexOne(RecordWalk& walk, const std::function<bool(const FileRecord& record)>& visit) {
  FileRecord record;
  uint32_t reference = 0;
  walk.RewindIndex();
  if (!walk.NextEntry(&reference)) return false;
  while (!walk.CancelRequested()) {
    walk.ReadRecord(reference, &record);
    if (!visit(record)) break;
    if (!walk.NextEntry(&reference)) break;
  }
  return true;
}

}  // namespace common
