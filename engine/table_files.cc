/*
 * Moves the data header and the key headers between their bytes on disk and the table's header
 * states, and sets the in-use flag before changes. states[0] belongs to the data file, the higher
 * ones to the indexes. The writers clear header_dirty only after a successful write, so a header
 * that failed to reach the file is still due.
 */
#include "engine/internal/table_files.h"

#include <cstring>

#include "engine/file_services.h"
#include "engine/internal/engine_state.h"
#include "engine/status.h"
#include "platform/bytes.h"

namespace engine {

bool ReadDataHeader(FileBlock& file, DataHeaderImage* header) {
  uint8_t bytes[kDataHeaderSize];
  if (!ReadAt(file, 0, bytes, kDataHeaderSize)) return false;
  *header = DecodeDataHeader(bytes);
  // `*header` is already filled at this point, so a caller sees the decoded values even when they
  // are refused.
  const uint16_t error = DataHeaderError(*header);
  if (error == kErrNone) return true;
  return FailDamaged(error, error == kErrHeaderKeyCount ? DamageSite::kDataHeaderKeyCount
                                                        : DamageSite::kDataHeaderRecordLength);
}

bool WriteDataHeader(IsamTable& table) {
  HeaderState& state = table.states[0];
  DataHeaderImage header;
  header.free_head = state.free_head;
  header.free_count = state.free_count;
  header.highest = state.highest;
  header.record_length = state.unit_size;
  header.key_count = static_cast<uint8_t>(table.key_count);
  // Writing the header also rewrites the flag: it drops to 0 unless a change was cut short.
  // in_use_marked follows below, so the next MarkInUse knows whether to set it again.
  header.in_use = table.change_cut_short ? 1 : 0;
  uint8_t bytes[kDataHeaderSize];
  EncodeDataHeader(header, bytes);
  if (!WriteAt(table.data_file, 0, bytes, kDataHeaderSize)) return false;
  state.header_dirty = false;
  state.changed_under_lock = true;
  table.in_use_marked = table.change_cut_short;
  return true;
}

void EncodeKeyHeader(const HeaderState& state, uint8_t* bytes) {
  KeyHeaderImage header;
  header.free_head = state.free_head;
  header.free_count = state.free_count;
  header.highest = state.highest;
  header.page_size = state.unit_size;
  header.root = state.root;
  header.duplicates = state.duplicates;
  header.entries = state.key_count;
  // Calls the overload that takes a KeyHeaderImage, not this function.
  EncodeKeyHeader(header, bytes);
}

bool ReadKeyHeader(IsamTable& table, int index) {
  HeaderState& state = table.states[index];
  uint8_t bytes[kKeyHeaderSize];
  if (!ReadAt(table.index_file, static_cast<uint32_t>(state.section_offset), bytes,
              kKeyHeaderSize)) {
    return false;
  }
  const KeyHeaderImage header = DecodeKeyHeader(bytes);
  int key_length = 0;
  switch (KeyLengthOfPageSize(header.page_size, &key_length)) {
    case kErrNone:
      break;
    case kErrPageSizeNotRows:
      return FailDamaged(kErrPageSizeNotRows, DamageSite::kKeyHeaderPageSize);
    default:
      return FailDamaged(kErrPageSizeKeyLength, DamageSite::kKeyHeaderKeyLength);
  }
  // Stored only after the page size is accepted, so a refused header leaves the old state intact.
  // The key length is derived from the page size.
  state.free_head = header.free_head;
  state.free_count = header.free_count;
  state.highest = header.highest;
  state.unit_size = header.page_size;
  state.root = header.root;
  state.duplicates = header.duplicates;
  state.key_count = header.entries;
  state.key_length = static_cast<uint8_t>(key_length);
  return true;
}

bool WriteKeyHeader(IsamTable& table, int index) {
  HeaderState& state = table.states[index];
  uint8_t bytes[kKeyHeaderSize];
  EncodeKeyHeader(state, bytes);
  if (!WriteAt(table.index_file, static_cast<uint32_t>(state.section_offset), bytes,
               kKeyHeaderSize)) {
    return false;
  }
  state.header_dirty = false;
  state.changed_under_lock = true;
  return true;
}

// Stops at the first failure. Headers already written are no longer dirty, so a repeated call
// writes just the rest.
bool WriteDirtyKeyHeaders(IsamTable& table) {
  for (int i = 1; i <= table.key_count; ++i) {
    if (table.states[i].header_dirty && !WriteKeyHeader(table, i)) return false;
  }
  return true;
}

bool MarkInUse(IsamTable& table) {
  // Must precede the early return: the flag may already be set from before this unit began.
  if (table.unit.open) table.unit.changed = true;
  if (table.in_use_marked) return true;
  if (!table.save_mode) {
    // Marked only once the flag is on disk, so that a failed write is tried
    // again by the next change rather than skipped.
    const uint8_t one = 1;
    if (!WriteAt(table.data_file, kInUseFlagOffset, &one, 1)) return false;
  }
  table.in_use_marked = true;
  return true;
}

}  // namespace engine
