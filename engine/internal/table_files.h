// The headers at the start of a table's data and index files.
//
// The layouts are in disk_format.h.
#pragma once

#include <cstdint>

#include "engine/disk_format.h"
#include "engine/internal/table.h"

namespace engine {

// Reads and checks the DataHeader: key count above 10 is 10060, a record
// length outside 21..65520 is 10020. The free-chain counters are checked
// where they are used (10170), so that a damaged table can still be read.
bool ReadDataHeader(FileBlock& file, DataHeaderImage* header);
// Writes the table's DataHeader from states[0] with InUseFlag 0 and clears
// header dirty.
bool WriteDataHeader(IsamTable& table);

// The KeyHeader of an index as the table holds it.
void EncodeKeyHeader(const HeaderState& state, uint8_t* bytes);
// Reads KeyHeader `index` of the table at its section offset into
// states[index] and checks it: page size - 6 not a multiple of 62 is 10120, a
// key length outside 1..35 is 10121.
bool ReadKeyHeader(IsamTable& table, int index);
// Writes KeyHeader `index`; clears header dirty and sets changed under lock.
bool WriteKeyHeader(IsamTable& table, int index);
// Writes every dirty KeyHeader of the table.
bool WriteDirtyKeyHeaders(IsamTable& table);

// Sets the table's InUseFlag before its first change (not in save mode).
bool MarkInUse(IsamTable& table);

}  // namespace engine
