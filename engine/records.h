// Data records: fixed-length records addressed by number, with a chain of
// deleted records that is reused most recently freed first.
//
// Record n (n >= 1) occupies bytes n x L .. n x L + L - 1 of the data file (L
// the record length); record 0 is the DataHeader followed by zeros. A free
// record holds the number of the next free record in its first four bytes
// (-1 at the end of the chain); its other bytes keep what the record held. A
// live record's first four bytes belong to its owner.
//
// Buffers are L bytes, the record length of the table.
#pragma once

#include <cstdint>

namespace engine {

struct IsamTable;  // an open table

// Reads record n. Unless `no_refresh`, a shared table that holds no lock is
// refreshed first. A number past the end of the file is a short read (10070).
void RecordRead(IsamTable* table, int32_t number, void* buffer, bool no_refresh = false);
// Reads records first..last (1 <= first <= last <= highest, else 10135) into
// `buffer` ((last - first + 1) x L bytes) with one read of the data file.
// Unless `no_refresh`, a shared table that holds no lock is refreshed first.
// A run past the end of the file is a short read (10070).
void RecordReadRun(IsamTable* table, int32_t first, int32_t last, void* buffer,
                   bool no_refresh = false);
// Reads record n; when another station's record lock refuses the read, reads
// bytes 4..L-1 into the same places and reports 10205.
void RecordReadPastLock(IsamTable* table, int32_t number, void* buffer);
// Overwrites record n (record 0 is refused with 10130).
void RecordWrite(IsamTable* table, int32_t number, const void* buffer, bool without_lock = false);
// Stores `buffer` as a new record and returns its number in `*number`.
void RecordInsert(IsamTable* table, int32_t* number, const void* buffer);
// Puts record n (1..highest, else 10135) into the free chain. The record that
// heads the chain (the last one removed) is refused with 10135 too.
void RecordRemove(IsamTable* table, int32_t number);

}  // namespace engine
