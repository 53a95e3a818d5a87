// Changing an index: adding and removing entries while keeping the B-tree
// balanced (at most 62 items in every page, at least 31 in every page but
// the root between changes).
//
// A full page first hands entries to a neighbour and splits only when the
// neighbour is full too; a page that falls to 30 items borrows from a
// neighbour or merges with it. Pages come from and go back to the index's
// free chain. Both operations need a writable table (write-locked when
// shared) and invalidate the index's search path.
#pragma once

#include <cstdint>

#include "engine/key_text.h"

namespace engine {

struct IsamTable;  // an open table

// Adds (key, record). A key longer than the index's key length is 10125; an
// entry already present (the key alone in an index without duplicates) is
// 10230 and changes nothing.
void KeyInsert(IsamTable* table, int index, int32_t record, const KeyText& key);

// Removes (key, record); in an index without duplicates the entry with the
// key, whatever its record number. None there: 10220.
void KeyRemove(IsamTable* table, int index, int32_t record, const KeyText& key);

}  // namespace engine
