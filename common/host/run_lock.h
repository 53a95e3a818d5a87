// The lock that keeps two programs of this suite from using one file
// database as the same node at once.
//
// Two runs as one node share one change slot of the dialog file and clear
// each other's notices of what changed, so each trusts a stale cache; in
// network mode 0 nothing is locked at all, and two runs on one database
// overwrite each other's headers. The lock uses bytes of ALLFILES.DAT that
// no peer's protocol touches, so the BBS's own locking is not changed:
//
//   | Offset in ALLFILES.DAT | Length | Held by                             |
//   |------------------------|--------|-------------------------------------|
//   | FFFF0000h + node       | 1      | a run as that node (network 1, 2)   |
//   | FFFF0000h              | 10000h | a run in network mode 0: any other  |
//   |                        |        | run of the suite on the database    |
//   |                        |        | conflicts with it                   |
//
// The engine keeps file offsets as signed 32-bit numbers, so its records
// and their record locks (the first four bytes of a record) lie below
// 80000000h; the dialog file is not used because in network mode 0 it may
// not exist. The data file is there whenever the table can be opened.
//
// The lock belongs to one handle of its own (byte-range locks are per
// handle), taken when the file database is opened and held for the run:
// until ReleaseRunLock (StopHost) or the end of the process, whichever
// comes first, also across a close and a new open of the same database.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace common {

inline constexpr uint64_t kRunLockBase = 0xFFFF0000u;
inline constexpr uint64_t kRunLockRange = 0x10000u;

enum class RunLockScope {
  kNone,           // take no lock (builders and tests that own their files)
  kNode,           // the byte of one node
  kWholeDatabase,  // network mode 0: every node's byte
};

enum class RunLockResult {
  kTaken,       // held now (or already by this process)
  kHeld,        // another process holds it
  kOpenFailed,  // the data file could not be opened
  kNotLocked,   // the file system refused the lock for another reason
};

struct RunLockOutcome {
  RunLockResult result = RunLockResult::kTaken;
  uint16_t dos_error = 0;  // for kOpenFailed and kNotLocked
};

// Takes the lock of `scope` (and `node` for kNode) on `data_file`. A lock
// this process holds on another file or for another node is given up
// first.
RunLockOutcome TakeRunLock(platform::Env& env, std::string_view data_file, RunLockScope scope,
                           uint16_t node);

// Gives the lock up (nothing when none is held).
void ReleaseRunLock();

}  // namespace common
