// Read-only snapshots of a table's counters as the engine holds them, for
// the layers above and the tools. A snapshot does not refresh a shared
// table: it shows what this station last read or wrote.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/key_text.h"

namespace engine {

struct IsamTable;

// Is `table` an open table (a table the engine's exit procedure closed is
// not)?
bool TableIsOpen(const IsamTable* table);

// The data file's figures.
struct RecordFigures {
  int32_t record_length = 0;
  int32_t highest = 0;     // highest record number in use or deleted
  int32_t free_head = -1;  // most recently deleted record, -1 when none
  int32_t free_count = 0;  // records in the free chain
};
// False (10445) when `table` is not an open table; the status is left alone
// otherwise.
bool GetRecordFigures(IsamTable* table, RecordFigures* figures);

// One index's key header.
struct IndexShape {
  int key_length = 0;
  int32_t page_size = 0;
  int32_t section_offset = 0;  // offset of the index's page slot in a row
  bool duplicates = false;
  int32_t entries = 0;
  int32_t root = 0;  // 0 for an empty index
  int32_t highest = 0;
  int32_t free_head = -1;
  int32_t free_count = 0;
};

struct TableShape {
  std::string data_name;
  std::string index_name;
  RecordFigures records;
  int key_count = 0;
  int32_t row_size = 0;     // bytes in one index row
  int32_t row_count = 0;    // rows after row 0 in the index file
  uint64_t data_bytes = 0;  // size of the data file; 0 when it cannot be had
  std::array<IndexShape, kMaxIndexes + 1> index{};  // 1..key_count
};
// As GetRecordFigures, with the indexes and the file names.
bool GetTableShape(IsamTable* table, TableShape* shape);

}  // namespace engine
