// `isamtool repair`: brings a table back after a crash outside save mode.
//
// The repair works in steps, the table closed to every other station:
//  1. InUseFlag is cleared and a single-user open replays any journal left
//     in the dialog file.
//  2. The data header's highest record number is set from what the file
//     really holds. The index definitions (key length, duplicates) come
//     from the existing key headers; for the host's file database (--host)
//     from the host's table shape when a key header is damaged.
//  3. The old trees are read as evidence (a bounded walk from each root).
//     A tree is intact when the walk meets no bad page and finds as many
//     entries as its key header counts.
//  4. The free chain is walked from the header's head. It ends before a
//     link out of range, a loop, or a record that an old index names.
//     (A later section of such a record may well be free: a deletion cut
//     short frees the sections before the keys reach the disk.) After a crash outside
//     save mode the stored head may already hold a new record; ending the
//     chain there never frees a live record. With --host the rest of a cut
//     chain is found again by its links (records that nothing names and
//     whose links lead to -1); for a generic table, whose records may start
//     with anything, the records past the cut stay allocated.
//  5. Every index is emptied and filled again:
//     - generic table: no key can be built from a raw record, so the
//       entries of the old trees are stored again when they point at a
//       live record. Keys are never invented: a record whose entries are
//       lost stays unindexed.
//     - --host (ALLFILES): the keys are built from the records by the host
//       layer. Live sections that no other live section names as its next
//       are first sections, except those starting with the byte 1, which
//       are continuations left without their first section (a record whose
//       add was cut short); they are counted and left as they are. When
//       every old tree was intact only the records they name are indexed:
//       a record that none names is a change cut short by the crash or a
//       deleted record that the free chain no longer reaches, and is
//       counted as left out (its sections stay allocated). Otherwise every
//       live record is indexed.
//     The keyword index is not touched.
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
  int32_t old_entries = 0;  // entries the old key header counts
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
  int64_t records = 0;          // live records (first sections with --host)
  int64_t orphan_sections = 0;  // --host: continuations without a first section
  int64_t damaged_records = 0;  // --host: chains that cannot be read
  int64_t entries = 0;          // entries stored again
  int64_t dropped_entries = 0;  // salvaged entries refused (dead record, duplicate)
  int64_t free_links_cut = 0;   // 1 when the free chain had to be cut
  int64_t left_out = 0;         // --host: live records that no intact old index named
};

// Step 1 (engine started, no table open): clears InUseFlag and lets a
// single-user open replay any journal.
bool ClearInUseAndReplay(const std::string& name, std::ostream& out);
// Reads the data header, mends its highest record number (records the file
// does not hold are dropped; `extend_to_file`: records past it that the file
// holds belong to the table) and reads the index definitions.
bool ReadDataFile(const std::string& name, bool extend_to_file, RepairLayout* layout,
                  std::ostream& out);
// Walks the free chain from the header's head and writes the mended data
// header with InUseFlag 0. The chain ends before a link out of range, a
// record met twice or a record that an old index names (`named`): after a
// crash the stored head may hold a new record already. A section of a
// named record's chain may be free (a deletion cut short). With
// `recover_fragments` (--host) the rest of a cut chain is found again:
// records outside `known_live` (named records and their chains) whose
// links lead to -1 or into the chain.
bool RepairFreeChain(const std::vector<uint8_t>& named, const std::vector<uint8_t>& known_live,
                     bool recover_fragments, RepairLayout* layout, RepairFigures* figures,
                     std::ostream& out);
// The entries of the old tree of index `index` (1-based) that point at a
// record number in range. `*intact`: the walk met no bad page and found as
// many entries as the key header counts.
std::vector<RepairEntry> SalvageEntries(const RepairLayout& layout, int index, bool* intact,
                                        std::ostream& out);
// Empties the index file: row 0 with fresh key headers, no pages.
// Opens the table alone, read/write, for rebuilding its indexes; null (with a
// line on `out`) when it cannot be opened.
engine::IsamTable* OpenForRebuild(const RepairLayout& layout, std::ostream& out);
// Closes a table opened by OpenForRebuild; false (with a line) on failure.
bool CloseAfterRebuild(engine::IsamTable* table, std::ostream& out);

bool ResetIndexFile(const RepairLayout& layout, std::ostream& out);
// --host: the key headers of the file database when the stored ones are
// damaged, and a refusal when the table does not have the host's shape.
bool ApplyHostShape(RepairLayout* layout, std::ostream& out);
// --host: marks in `*live` every section of the chains that start at the
// records marked in `named` (a chain is followed while its links stay in
// range and do not loop).
bool MarkChainSections(const RepairLayout& layout, const std::vector<uint8_t>& named,
                       std::vector<uint8_t>* live, std::ostream& out);
// --host: opens the table and inserts the four keys of every live record;
// a record that `named` marks (an old index names it) counts as a first
// section. With `only_named` (the old trees were intact) only those are
// indexed; the others are counted as left out.
bool RebuildHostIndexes(const RepairLayout& layout, const std::vector<uint8_t>& named,
                        bool only_named, RepairFigures* figures, std::ostream& out);
// Generic: opens the table and inserts the salvaged entries of live records.
bool StoreEntries(const RepairLayout& layout, const std::vector<std::vector<RepairEntry>>& entries,
                  RepairFigures* figures, std::ostream& out);

}  // namespace isamtool
