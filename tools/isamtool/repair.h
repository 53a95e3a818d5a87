// `isamtool repair`: brings a table back after a crash outside save mode.
//
// The repair works in three steps, the table closed to every other station:
//  1. The data file: InUseFlag cleared, any save journal replayed by a
//     single-user open, the free chain walked (a link out of range or one
//     that loops ends the chain there) and its count and the highest record
//     number set from what the file really holds.
//  2. The index definitions (key length, duplicates) come from the existing
//     key headers; for the host's file database (--host) from the host's
//     table shape when a key header is damaged.
//  3. Every index is emptied and filled again:
//     - generic table: no key can be built from a raw record, so the keys
//       are salvaged from the old trees (a bounded walk from each root);
//       an entry is kept only when it points at a live record. Keys are
//       never invented: a record whose entries are lost stays unindexed and
//       is counted as such.
//     - --host (ALLFILES): the keys are built from the records by the host
//       layer. Live sections that no other live section names as its next
//       are first sections, except those starting with the byte 1, which
//       are continuations left without their first section (a record whose
//       add was cut short); they are counted and left as they are.
// Every problem met is printed as one line; at the end the table checker
// runs over the result.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/index_page.h"
#include "engine/table_files.h"
#include "engine/table_names.h"
#include "engine/table_open.h"

namespace isamtool {

// One index of the table as its key header in row 0 describes it.
struct RepairIndex {
  engine::KeyDescription key;  // key length and duplicates
  int32_t section_offset = 0;  // offset of the index's page slot in a row
  int32_t page_size = 0;
  int32_t old_root = 0;     // root of the old tree, 0 when unknown or empty
  int32_t old_highest = 0;  // highest page of the old tree
  bool header_sound = false;
};

struct RepairLayout {
  std::string table_name;
  engine::TableFileNames names;
  engine::DataHeaderImage data;       // as repaired
  std::vector<uint8_t> free_records;  // 1 for each record in the free chain (index = number)
  std::vector<RepairIndex> indexes;   // index 1 at element 0
  int32_t row_size = 0;
  uint32_t index_file_size = 0;
};

// One entry to store again.
struct RepairEntry {
  int32_t record = 0;
  engine::KeyText key;
};

// What the repair counted, for its closing lines.
struct RepairFigures {
  int64_t records = 0;           // live records (first sections with --host)
  int64_t orphan_sections = 0;   // --host: continuations without a first section
  int64_t damaged_records = 0;   // --host: chains that cannot be read
  int64_t entries = 0;           // entries stored again
  int64_t dropped_entries = 0;   // salvaged entries refused (dead record, duplicate)
  int64_t free_links_cut = 0;    // 1 when the free chain had to be cut
};

// Step 1 (engine started, no table open): clears InUseFlag and lets a
// single-user open replay any journal.
bool ClearInUseAndReplay(const std::string& name, std::ostream& out);
// Step 1 and 2 on the raw files: repairs the data header and its free chain
// (`extend_to_file`: records past the header's highest that the file holds
// become part of the table) and reads the index definitions.
bool RepairDataFile(const std::string& name, bool extend_to_file, RepairLayout* layout,
                    RepairFigures* figures, std::ostream& out);
// The entries of the old tree of index `index` (1-based) that point at live
// records.
std::vector<RepairEntry> SalvageEntries(const RepairLayout& layout, int index,
                                        RepairFigures* figures, std::ostream& out);
// Empties the index file: row 0 with fresh key headers, no pages.
bool ResetIndexFile(const RepairLayout& layout, std::ostream& out);
// --host: the key headers of the file database when the stored ones are
// damaged, and a refusal when the table does not have the host's shape.
bool ApplyHostShape(RepairLayout* layout, std::ostream& out);
// --host: opens the table and inserts the four keys of every live record.
bool RebuildHostIndexes(const RepairLayout& layout, RepairFigures* figures, std::ostream& out);
// Generic: opens the table and inserts the salvaged entries.
bool StoreEntries(const std::string& name, const std::vector<std::vector<RepairEntry>>& entries,
                  RepairFigures* figures, std::ostream& out);

}  // namespace isamtool
