// The in-memory handle of an open table and the per-file header state.
//
// A table is three files side by side: the data file (fixed-length records),
// the index file (up to ten B-tree indexes, one page slot of each per row) and
// the dialog file (sharing and the save journal). The layouts on disk are
// documented where they are read: the data header, key header and index
// pages in disk_format.h, the dialog file in shared_layout.h.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/file_services.h"
#include "engine/key_text.h"
#include "platform/env.h"

namespace engine {

inline constexpr uint32_t kTableMagic = 0x11195851;

struct SearchLevel {
  int32_t page = 0;
  uint8_t item = 0;  // 0..n; 0 = the leftmost child (or before the first item)
};

// Header counters of the data file (element 0) or of one index (1..key count),
// as held in memory between writes.
struct HeaderState {
  int32_t key_count = 0;    // entries in the index (indexes only)
  int32_t free_head = -1;   // first free record or page, -1 when none
  int32_t free_count = 0;   // records or pages in the free chain
  int32_t highest = 0;      // highest record or page number ever allocated
  int32_t unit_size = 0;    // record length (data file) or page size (index)
  int32_t root = 0;         // root page, 0 for an empty index
  bool duplicates = false;  // the index allows equal keys
  bool header_dirty = false;
  bool changed_under_lock = false;
  bool reused_free_slot = false;
  bool reposition = true;
  bool path_valid = false;
  uint8_t key_length = 0;      // 1..35 (indexes only)
  int32_t section_offset = 0;  // offset of this index's page slot in a row
  std::array<SearchLevel, kMaxSearchDepth> search_path{};
  int8_t path_depth = 0;  // levels in use; 0 = before the first entry
  // The entry the last step returned (length-prefixed key field and record
  // number), while steps go on from it: every step must return an entry
  // above it, or the tree leads back to pages already walked (a damaged
  // file) and the walk would not end. Cleared by a search and a rewind.
  bool last_step_valid = false;
  std::array<uint8_t, kMaxKeyLength + 1> last_step_key{};
  int32_t last_step_record = 0;
};

struct SharingState;  // sharing state of a table opened shared (locking)

// Save mode: what the journal holds since it was last cut, so that each
// header and page goes into it once. Outside a change unit the journal is
// cut after every operation; inside one (TableBeginChange to
// TableEndChange) it collects the whole unit.
struct JournalBook {
  static constexpr int kCapacity = 96;
  // Pages in the journal or taken from the free chain since the cut (index,
  // page): a journalled page needs no second image, and a page the unit
  // took needs none at all (its state before the unit is "free").
  std::array<int32_t, kCapacity> pages{};
  std::array<int16_t, kCapacity> indexes{};
  int count = 0;
  // Sections whose header image is in the journal, and that image.
  std::array<bool, kMaxIndexes + 1> header_journalled{};
  std::array<HeaderState, kMaxIndexes + 1> start{};
  // Records were added or removed since the cut. A record slot freed and
  // taken again in one journal would lose its old bytes to an undo, so the
  // journal is cut before records are added after removals, or removed
  // after additions.
  bool records_added = false;
  bool records_removed = false;
  // Nothing was written to the journal since the dialog file was last
  // committed: committing it again would sync nothing.
  bool synced = false;
};

// A change of the host layer made of several engine operations under one
// write lock.
struct ChangeUnit {
  bool open = false;
  bool changed = false;  // an operation of the unit changed the table
};

struct IsamTable {
  uint32_t magic = kTableMagic;
  FileBlock data_file;
  FileBlock index_file;
  FileBlock dialog_file;
  int8_t key_count = 0;
  int32_t row_size = 0;   // bytes in one index row: sum of the page sizes
  int32_t row_count = 0;  // rows after row 0 that exist in the index file
  // states[0] is the data file, states[i] index i.
  std::array<HeaderState, kMaxIndexes + 1> states{};
  bool in_use_marked = false;
  bool read_only = false;
  bool save_mode = false;
  // A change unit was left unfinished (the program ended in the middle of
  // it outside save mode): InUseFlag stays set so that the next open asks
  // for a repair.
  bool change_cut_short = false;
  JournalBook journal;
  ChangeUnit unit;
  SharingState* net = nullptr;  // owned by the table; none when not opened shared
};

// The data file's record length in bytes.
inline uint32_t RecordBytes(const IsamTable& table) {
  return static_cast<uint32_t>(table.states[0].unit_size);
}

}  // namespace engine
