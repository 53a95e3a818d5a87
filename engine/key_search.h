// Reading an index: entry count, rewind, step forward, exact lookup and
// lookup of the first entry at or after a key.
//
// Each index keeps its current position in its HeaderState (SearchPath:
// up to 8 levels of page and item, level 1 the root; depth 0 is the place
// before the first entry). Changing an index invalidates its path; the next
// step finds its place again from the key and record number the caller
// passes in, so a caller that walks an index passes back what it received
// last.
//
// Every operation runs the entry check of a key read (index number 1..key
// count, temporary read lock with refresh on a shared table) and reports
// through EngineOk()/EngineError().
#pragma once

#include <cstdint>

#include "engine/key_text.h"

namespace engine {

struct IsamTable;  // an open table

// Entries in the index; 0 when the call fails.
int32_t KeyTotal(IsamTable* table, int index);

// Puts the index before its first entry.
void KeyRewind(IsamTable* table, int index);

// The next entry after the current position, into `*record` and `*key`.
// Past the last entry: 10250, and the position is before the first entry
// again. `*record` and `*key` are also read: they reposition a step whose
// path was invalidated.
void KeyStepForward(IsamTable* table, int index, int32_t* record, KeyText* key);

// The entry with exactly `key`; with duplicates the one with the lowest
// record number. Not found: 10200; the position is then where the key would
// be (with duplicates: at the next greater entry, whose record number is in
// `*record`).
void KeyLookup(IsamTable* table, int index, int32_t* record, const KeyText& key);

// The first entry whose key is at least `*key`; its key replaces `*key`
// unless it matched exactly. None: 10210.
void KeyLookupAtLeast(IsamTable* table, int index, int32_t* record, KeyText* key);

// The index number as the entry check reads it: numbers outside a byte
// become 0, so that they are refused (10164) rather than wrapped.
inline int IndexFlagByte(int index) { return index >= 1 && index <= 255 ? index : 0; }

}  // namespace engine
