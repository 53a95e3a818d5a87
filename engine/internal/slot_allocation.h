// Slot allocation shared by data records and index pages.
//
// A section is the data file (section 0, slots are records of the record
// length at n x L) or index i (slots are pages at n x row size + section
// offset). A free slot holds the 32-bit number of the next free slot in its
// first four bytes, -1 at the end of the chain. HeaderState i of the table
// holds the section's free head, free count and highest number.
#pragma once

#include <cstdint>

#include "engine/internal/table.h"

namespace engine {

// Byte offset of slot `number` of `section`; false (10140) when it lies past
// what 32-bit file positions reach.
bool SlotOffset(const IsamTable& table, int section, int32_t number, uint32_t* offset);

// Takes a slot: the head of the free chain, or a fresh number above highest.
// For an index page past the rows of the index file, a zeroed row is
// appended first. A head or link out of range, a free count that does not
// cover the chain or a negative highest is 10170 and leaves the header as it
// was. Sets the header dirty and `reused_free_slot`.
bool AllocateSlot(IsamTable& table, int section, int32_t* number);

// Puts slot `number` at the head of the section's free chain.
bool FreeSlot(IsamTable& table, int section, int32_t number);
// Does the data file hold records 0..`number` whole? False (10070) when it is
// shorter: a header that names records past the end of the file is damaged,
// and writing one there would grow the file by up to 4 GB of holes.
bool DataFileHoldsRecords(IsamTable& table, int32_t number);

}  // namespace engine
