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
//     After a crash outside save mode the stored head may already hold a
//     new record; ending the chain there never frees a live record. With
//     --host the rest of a cut chain, and records freed after the header
//     was last saved, are found again by their links (records that nothing
//     names and whose links lead to -1 or into the chain). The free chain
//     is trusted when the walk was not cut, its length is the header's
//     count and nothing had to be found again.
//  5. Every index is emptied and filled again:
//     - generic table: no key can be built from a raw record, so the
//       entries of the old trees are stored again when they point at a
//       live record. Keys are never invented: an index whose old tree could
//       not be read whole has lost entries, and the repair says so and
//       fails.
//     - --host (ALLFILES): see RepairHostRecords.
// Every problem met is printed as one line; at the end the checker runs
// over the result (for --host the full host check, words included).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/disk_format.h"
#include "engine/key_text.h"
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
  int64_t left_out = 0;         // --host: records dropped (the intact old indexes exclude them)
  int64_t restored = 0;         // --host: indexed on the free chain's word alone
  int64_t kept = 0;             // --host: not indexed, kept in the data file
  int64_t salvaged = 0;         // --host: not indexed, written to the salvage file
  int64_t freed_sections = 0;   // --host: sections no record reaches, returned to the chain
  bool free_chain_trusted = false;
  // Generic: indexes that lost entries (1-based).
  std::vector<int> lossy_indexes;
};

// --host: how the records are treated.
struct HostRepairOptions {
  std::string salvage_path;      // empty: no salvage file
  uint32_t file_db_options = 0;  // whether long texts are word-indexed
};

class Progress;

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
// `recover_fragments` (--host) the rest of a cut chain and records freed
// after the header was saved are found again: records outside `known_live`
// (named records and their chains) whose links lead to -1 or into the
// chain. Sets figures->free_chain_trusted.
bool RepairFreeChain(const std::vector<uint8_t>& named, const std::vector<uint8_t>& known_live,
                     bool recover_fragments, RepairLayout* layout, RepairFigures* figures,
                     std::ostream& out);
// The entries of the old tree of index `index` (1-based) that point at a
// record number in range. `*intact`: the walk met no bad page and found as
// many entries as the key header counts.
std::vector<RepairEntry> SalvageEntries(const RepairLayout& layout, int index, bool* intact,
                                        std::ostream& out);
// Opens the table alone, read/write, for rebuilding its indexes; null (with a
// line on standard error) when it cannot be opened.
engine::IsamTable* OpenForRebuild(const RepairLayout& layout);
// Closes a table opened by OpenForRebuild; false (with a line on standard
// error) on failure.
bool CloseAfterRebuild(engine::IsamTable* table);
// Empties the index file: row 0 with fresh key headers, no pages. A failure
// is said on standard error.
bool ResetIndexFile(const RepairLayout& layout);
// --host: the key headers of the file database when the stored ones are
// damaged, and a refusal when the table does not have the host's shape.
bool ApplyHostShape(RepairLayout* layout, std::ostream& out);
// --host: marks in `*live` every section of the chains that start at the
// records marked in `named` (a chain is followed while its links stay in
// range and do not loop).
bool MarkChainSections(const RepairLayout& layout, const std::vector<uint8_t>& named,
                       std::vector<uint8_t>* live);
// True when the table has the host's file database's shape (record length,
// index count and key lengths).
bool HasHostShape(const RepairLayout& layout);
// --host: decides which records are live and rebuilds from them.
//  - A first section begins with the record's own bytes (not the byte 1 of
//    a continuation) and no section names it as its next. A record that an
//    entry of an old tree names with the very key it builds is confirmed
//    live; confirmed records claim their sections first.
//  - A record is indexed when it is confirmed and its chain is sound
//    (within the table, not free, not shared, continuations beginning with
//    1, the record's length), or when it is not confirmed, some old tree
//    is damaged and the free chain is trusted.
//  - Other records are never published; each is printed as one line,
//      record N (area A, "NAME"): REASON; WHAT WAS DONE
//    Not confirmed while every old tree is intact: dropped (a change cut
//    short), its sections freed. A chain that cannot be rebuilt, a record
//    that no intact index names while the free chain cannot be trusted,
//    and one whose unique key another record holds: kept unindexed with
//    its sections, or, with a salvage file, written there and freed.
//  - Every section that no indexed or kept record holds goes to the free
//    chain.
//  - ALLFILES.QX is built anew from the indexed records with the keyword
//    rules, beside the table as NAME.$QX, and put in place when complete.
// Salvage file lines: NUMBER TAB AREA TAB NAME TAB REASON TAB HEX (the
// record bytes that could be read), CRLF.
bool RepairHostRecords(RepairLayout* layout, const std::vector<std::vector<RepairEntry>>& salvaged,
                       const std::vector<uint8_t>& named, bool all_intact,
                       const HostRepairOptions& options, RepairFigures* figures, Progress* progress,
                       std::ostream& out);
// Generic: opens the table and inserts the salvaged entries of live records.
bool StoreEntries(const RepairLayout& layout, const std::vector<std::vector<RepairEntry>>& entries,
                  RepairFigures* figures, std::ostream& out);

}  // namespace isamtool
