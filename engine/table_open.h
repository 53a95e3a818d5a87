// Creating, opening and closing tables.
//
// A table name is a text of up to 192 characters, "data[;index[;ignored]]"
// with blanks removed: the data and dialog files take the data part, the
// index file the index part (the data part when there is none). See
// table_names.h.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace engine {

struct IsamTable;  // an open table

struct KeyDescription {
  uint8_t key_length = 0;  // 1..35
  uint8_t duplicates = 0;  // 1: equal keys allowed
};

// Creates the table's files (replacing any of that name) and leaves them
// closed. `keys` describes indexes 1..key_count; a missing description counts
// as key length 0 (10055).
void TableCreate(std::string_view name, int32_t record_length, uint16_t key_count,
                 std::span<const KeyDescription> keys);

// Opens a table; `*table` is set only on success. lock_free implies
// read_only, read_only implies no save mode.
void TableOpen(IsamTable** table, std::string_view name, bool read_only, bool lock_free,
               bool save_mode, bool shared);

// Closes the table and sets `*table` to null.
void TableClose(IsamTable** table);

// Closes every open table; the first error met stays.
void TableCloseAll();

}  // namespace engine
