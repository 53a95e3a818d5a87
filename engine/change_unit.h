// Change units: one change of the host layer (a record with its keys, made
// by several engine operations under one write lock) kept whole.
//
// In save mode the journal collects the whole unit and is cut only when the
// unit ends, so that a station that dies in the middle of it leaves a
// journal that undoes all of it (see save_journal.h). Outside save mode a
// unit that the program leaves unfinished (a fatal report ends it between
// two operations) keeps InUseFlag set at the close, so that the next open
// asks for a repair instead of trusting a change cut in half.
//
// Units do not nest: TableBeginChange on a table with a unit under way does
// nothing. An operation outside any unit keeps its own journal, cut when
// the operation ends.
#pragma once

#include <cstdint>

namespace engine {

struct IsamTable;  // an open table

// Starts a unit on `table`.
void TableBeginChange(IsamTable* table);
// Ends the unit: in save mode everything it changed is written, committed,
// and the journal cut. A failure undoes the unit and reports it (class 3
// after a successful replay).
void TableEndChange(IsamTable* table);
// Rewrites record `number` in place with `buffer` (the data file's record
// length), as RecordWrite does. Inside a unit in save mode it also ends the
// unit's journal so that a station dying at any moment leaves the state
// before the whole unit or after it with the new bytes (save_journal.h,
// record rewrite); the unit goes on with a new journal.
void TableRewriteRecord(IsamTable* table, int32_t number, const void* buffer);

}  // namespace engine
