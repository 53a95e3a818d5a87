/*
 * Keeps at most one byte-range lock for the process in a single static record. Taking a different
 * one gives up the old lock first, and the record is filled only after the new lock succeeds, so a
 * failed take leaves none held.
 */
#include "common/host/run_lock.h"

#include <memory>

namespace common {
namespace {

struct HeldRunLock {
  std::unique_ptr<platform::File> file;
  std::string data_file;
  RunLockScope scope = RunLockScope::kNone;
  uint16_t node = 0;
  uint64_t offset = 0;
  uint64_t length = 0;
};

// Never destroyed: the handle is closed (and the lock given up) by the end
// of the process at the latest.
HeldRunLock& Held() {
  static auto* held = new HeldRunLock;
  return *held;
}

}  // namespace

RunLockOutcome TakeRunLock(platform::Env& env, std::string_view data_file, RunLockScope scope,
                           uint16_t node) {
  HeldRunLock& held = Held();
  // Answers kTaken, the default result, and leaves a lock already held in place.
  if (scope == RunLockScope::kNone) return {};
  // The node is compared for kNode only, as the whole-database range does not depend on it.
  if (held.file && held.data_file == data_file && held.scope == scope &&
      (scope != RunLockScope::kNode || held.node == node)) {
    return {};
  }
  ReleaseRunLock();
  std::unique_ptr<platform::File> file;
  uint16_t status = env.OpenFile(data_file, platform::OpenAccess::kReadWrite, &file);
  if (status != platform::kDosOk) return {RunLockResult::kOpenFailed, status};
  // Node 5 locks the single byte FFFF0005h; the whole database locks FFFF0000h to FFFFFFFFh, which
  // overlaps the byte of every node.
  uint64_t offset = kRunLockBase + (scope == RunLockScope::kNode ? node : 0);
  uint64_t length = scope == RunLockScope::kNode ? 1 : kRunLockRange;
  status = file->Lock(offset, length);
  if (status == platform::kDosLockViolation) return {RunLockResult::kHeld, status};
  if (status != platform::kDosOk) return {RunLockResult::kNotLocked, status};
  held.file = std::move(file);
  held.data_file = std::string(data_file);
  held.scope = scope;
  held.node = node;
  held.offset = offset;
  held.length = length;
  return {};
}

void ReleaseRunLock() {
  HeldRunLock& held = Held();
  if (!held.file) return;
  held.file->Unlock(held.offset, held.length);
  held.file->Close();
  held.file.reset();
  held.data_file.clear();
  held.scope = RunLockScope::kNone;
}

}  // namespace common
