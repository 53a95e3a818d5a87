// Records longer than one engine record, stored as chains of fixed-length
// engine records ("sections") in the host's own format.
//
// L is the table's record length (316 for the file database). A record is
// known by the number of its first section; that number is what the indexes
// and the keyword index hold.
//
//   section       offset  size   meaning
//   first         0       L - 6  the record's first bytes (its bytes 0..3 included)
//   continuation  0       1      the byte 1
//   continuation  1       L - 7  the next bytes of the record
//   every         L - 6   2      number of record bytes held in this section
//   every         L - 4   4      number of the next section, 0 in the last one
//
// Payload bytes beyond the count are not significant. A record of n bytes
// takes one section when n <= L - 6, otherwise 1 + ceil((n - (L - 6)) / (L - 7)).
//
// Every operation resets the engine status first and reports through
// EngineOk()/EngineError(). One program-wide section buffer serves all calls.
//
// A damaged chain never leads outside a buffer or into an endless walk: a
// section whose count exceeds what it can hold, a next number outside
// 1..highest record, or a chain that comes back to a section it passed ends
// the operation with kErrDamagedChain. A deletion walks the whole chain first
// and removes nothing when it is damaged.
#pragma once

#include <cstdint>

#include "engine/status.h"

namespace engine {
struct IsamTable;  // an open table
}

namespace common {

// No memory for the section buffer.
inline constexpr uint16_t kErrNoSectionBuffer = 10040;
// A damaged chain: the nearest of the engine's numbers, a read that cannot
// deliver what the file promises (fatal class).
inline constexpr uint16_t kErrDamagedChain = engine::kErrShortRead;

// Stores `length` bytes as a new chain; `*reference` is its first section.
void AddVarRecord(engine::IsamTable* table, int32_t* reference, const uint8_t* bytes,
                  uint16_t length);
// Rewrites the chain at `reference` with `length` bytes; the reference stays.
// The new tail is stored before the old one is released, so a failure while
// it is written leaves the stored record as it was.
void UpdateVarRecord(engine::IsamTable* table, int32_t reference, const uint8_t* bytes,
                     uint16_t length);
// Puts every section of the chain into the table's free chain.
void DeleteVarRecord(engine::IsamTable* table, int32_t reference);
// Reads the chain at `reference` into `buffer`; `*length` is the buffer's
// capacity on entry and the number of bytes read on return (0 on failure).
// A shared table that this station holds no lock on is read under a
// temporary table read lock.
void ReadVarRecord(engine::IsamTable* table, int32_t reference, uint8_t* buffer, uint16_t* length);

// Releases a read lock taken around some operations: what ran under it
// keeps its outcome, unless the release itself fails.
void ReleaseReadLock(engine::IsamTable* table);

// Sections a record of `length` bytes takes with section length
// `section_length` (at least 8).
int32_t SectionsForLength(int32_t section_length, int32_t length);

}  // namespace common
