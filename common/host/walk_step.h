// One entry of a walk of an index: the step to the next entry and the read of
// the record it names, as one go.
//
// On a shared table that holds no lock, the two run under one read lock of
// the table (one refresh) instead of a temporary read lock each; the lock is
// released before the entry is handed back, so that nothing is held between
// entries, and before every retry pause, so that a failure never makes
// other stations wait for it. A table that is not shared, or that holds a
// lock already, steps and reads as NextEntry and ReadRecord do.
#pragma once

#include <cstdint>

#include "common/host/locked_database.h"

namespace common {

// Steps index `key_number` of `db` past the entry in `*reference` and
// `*key` (as NextEntry) and reads at most the first `length` bytes of the
// record reached into `record` (MaxRecordLength bytes, zeroed past what was
// read, as ReadRecordStart does). False, with nothing read, at the end of
// the index.
// Failures are retried and reported as every operation of `db` is, with the
// word "read".
bool NextEntryAndRecord(LockedDatabase& db, int key_number, int32_t* reference, KeyText* key,
                        uint8_t* record, uint16_t length);

}  // namespace common
