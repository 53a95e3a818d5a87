/*
 * Copies the counters of an open table's header states into plain structs. GetTableShape starts
 * with GetRecordFigures, whose check of the table covers both, and then adds names, file size and
 * index figures.
 */
#include "engine/table_figures.h"

#include "engine/internal/engine_state.h"
#include "engine/internal/table.h"
#include "engine/status.h"

namespace engine {

bool TableIsOpen(const IsamTable* table) { return IsOpenTable(table); }

bool GetRecordFigures(IsamTable* table, RecordFigures* figures) {
  // The open test comes first, so `magic` is read only through a pointer that passed it.
  if (!IsOpenTable(table) || table->magic != kTableMagic) return Fail(kErrBadTable);
  const HeaderState& data = table->states[0];
  figures->record_length = data.unit_size;
  figures->highest = data.highest;
  figures->free_head = data.free_head;
  figures->free_count = data.free_count;
  return true;
}

bool GetTableShape(IsamTable* table, TableShape* shape) {
  if (!GetRecordFigures(table, &shape->records)) return false;
  shape->data_name = table->data_file.name;
  shape->index_name = table->index_file.name;
  shape->key_count = table->key_count;
  shape->row_size = table->row_size;
  shape->row_count = table->row_count;
  shape->data_bytes = 0;
  if (table->data_file.is_open() &&
      table->data_file.handle->Size(&shape->data_bytes) != platform::kDosOk) {
    shape->data_bytes = 0;
  }
  // Clears entries above key_count that a reused `shape` could still hold from another table.
  shape->index = {};
  // Starts at 1 because states[0] is the data file's; index[0] keeps its defaults.
  for (int i = 1; i <= table->key_count; ++i) {
    const HeaderState& state = table->states[i];
    IndexShape& index = shape->index[i];
    index.key_length = state.key_length;
    index.page_size = state.unit_size;
    index.section_offset = state.section_offset;
    index.duplicates = state.duplicates;
    index.entries = state.key_count;
    index.root = state.root;
    index.highest = state.highest;
    index.free_head = state.free_head;
    index.free_count = state.free_count;
  }
  return true;
}

}  // namespace engine
