/*
 * Creates an empty table on disk: a data file holding slot 0 and, when there are keys, an index
 * file holding row 0. TableCreate validates its arguments and builds the file names before it
 * deletes older files, then fills a temporary IsamTable whose header states the two helpers write
 * out. Both helpers close their file again, so the table is not open afterwards.
 */
#include <new>

#include "engine/file_services.h"
#include "engine/internal/engine_state.h"
#include "engine/internal/operation_guard.h"
#include "engine/internal/table_files.h"
#include "engine/status.h"
#include "engine/table_names.h"
#include "engine/table_open.h"

namespace engine {
namespace {

bool CheckKeyDescriptions(uint16_t key_count, std::span<const KeyDescription> keys) {
  for (uint16_t i = 0; i < key_count; ++i) {
    // A missing description counts as length 0 and fails, so CreateIndexFile can later subscript
    // `keys` up to key_count.
    uint8_t k = i < keys.size() ? keys[i].key_length : 0;
    if (k < 1 || k > kMaxKeyLength) return Fail(kErrKeyLengthRange);
  }
  return true;
}

bool CreateDataFile(IsamTable& table, int32_t record_length, uint16_t key_count) {
  if (!CreateTableFile(table.data_file)) return false;
  HeaderState& state = table.states[0];
  state.free_head = -1;
  state.free_count = 0;
  state.highest = 0;
  state.unit_size = record_length;
  state.header_dirty = true;
  table.key_count = static_cast<int8_t>(key_count);
  // The zeros fill the whole of slot 0, so they must go first or they would wipe the header.
  bool ok = WriteZeros(table.data_file, 0, static_cast<uint32_t>(record_length)) &&
            WriteDataHeader(table);
  // The close stands left of && so that it runs even after a failed write.
  ok = CloseTableFile(table.data_file) && ok;
  return ok;
}

bool CreateIndexFile(IsamTable& table, uint16_t key_count, std::span<const KeyDescription> keys) {
  if (!CreateTableFile(table.index_file)) return false;
  table.row_size = 0;
  table.row_count = 0;
  for (int i = 1; i <= key_count; ++i) {
    HeaderState& state = table.states[i];
    state.key_length = keys[i - 1].key_length;
    state.unit_size = PageSizeForKey(state.key_length);
    // Pages of all indexes lie side by side in a row: sizes 626 and 1246 give offsets 0 and 626
    // and a row of 1872 bytes.
    state.section_offset = table.row_size;
    table.row_size += state.unit_size;
    state.key_count = 0;
    state.free_head = -1;
    state.free_count = 0;
    state.highest = 0;
    state.root = 0;
    state.duplicates = keys[i - 1].duplicates != 0;
    state.header_dirty = true;
  }
  bool ok = WriteZeros(table.index_file, 0, static_cast<uint32_t>(table.row_size));
  for (int i = 1; ok && i <= key_count; ++i) ok = WriteKeyHeader(table, i);
  ok = CloseTableFile(table.index_file) && ok;
  return ok;
}

}  // namespace

void TableCreate(std::string_view name, int32_t record_length, uint16_t key_count,
                 std::span<const KeyDescription> keys) {
  OperationGuard guard(NoTable(), 0);
  if (!guard.ok()) return;
  uint16_t error = 0;
  if (record_length < kMinRecordLength || record_length > kMaxRecordLength) {
    error = kErrRecordLengthTooSmall;
  }
  // Replaces a record length error when both apply.
  if (key_count > kMaxIndexes) error = kErrTooManyKeys;
  if (error != 0) {
    Fail(error);
    return;
  }
  // Checked before anything is deleted, so a bad call leaves an existing
  // table of that name alone.
  if (!CheckKeyDescriptions(key_count, keys)) return;
  TableFileNames names;
  if (!BuildTableFileNames(name, &names)) {
    Fail(kErrDosPathNotFound);
    return;
  }
  // Deleting a file that does not exist fails, and that must not become the result of the create.
  WithStatusKept([&] {
    DeleteTableFile(names.index);
    DeleteTableFile(names.dialog);
    DeleteTableFile(names.data);
  });
  IsamTable* table = new (std::nothrow) IsamTable;
  if (table == nullptr) {
    Fail(kErrNoHeapCreate);
    return;
  }
  table->data_file.name = names.data;
  table->index_file.name = names.index;
  bool ok = CreateDataFile(*table, record_length, key_count);
  if (ok && key_count > 0) ok = CreateIndexFile(*table, key_count, keys);
  if (!ok) {
    // Whatever this call created goes again (older files are gone already).
    WithStatusKept([&] {
      // A helper can fail before or after its close, so each file is closed only if still open,
      // and before its delete.
      if (table->data_file.is_open()) CloseTableFile(table->data_file);
      if (table->index_file.is_open()) CloseTableFile(table->index_file);
      DeleteTableFile(names.data);
      if (key_count > 0) DeleteTableFile(names.index);
    });
  }
  delete table;
}

}  // namespace engine
