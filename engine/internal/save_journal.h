// The save journal: before-images of headers and index pages, kept in the
// dialog file during one change of a table opened in save mode, so that a
// change that fails, or a station that dies in the middle of one, can be
// undone by replaying them.
//
// Journal (the dialog file while it holds one):
//
//   offset  size  meaning
//   0       1     not significant
//   1       ...   entries, one after another, to the end of the file
//
// An empty journal is a file of exactly 1 byte. Each entry starts with a
// 16-bit tag:
//
//   tag      entry                 body after the tag
//   1..62    page image of n       index number (2); 2 bytes not significant;
//            items                 the n items in disk form (n x (k + 9));
//                                  page number (4); leftmost child (4).
//                                  Size with the tag 14 + n x (k + 9).
//   1000     header image          section (2: 0 the data file, i index i);
//                                  header image (26); link repair (4).
//                                  Size with the tag 34.
//   2000     end                   nothing (a shared layout's marker reads
//                                  as this tag)
//
// Header image (26 bytes): free head, free count, highest, unit size (4
// each); then for the data file the key count (4, low byte used) and for an
// index the root (4), the duplicates byte, one byte not significant and the
// entry count (4). Bytes beyond these are not significant.
//
// Link repair: -2 means none. Any other value v says that the section's
// free head at the time of the image was taken into use by the change and
// that v was the link stored in it; replay writes v back into that slot's
// first four bytes and puts the slot back at the head of the chain. A change
// that takes several slots from a free chain journals a header image with
// its link repair for each, each time followed by the image from before the
// change again, so that a replay restores the whole chain and ends with the
// state before the change.
//
// Change units: the host layer makes one change of the file database (a
// record with its keys) with several engine operations under one write
// lock. Between TableBeginChange and TableEndChange the journal is not cut
// after each operation: it collects the before-images of every header and
// page the unit touches, each once, and is cut when the unit ends, so that
// a replay undoes the whole unit. Pages and headers reach their files at
// the end of the unit (or when the page cache needs a buffer, after the
// dialog file was committed). Record bytes are not journalled: a unit only
// writes record slots that were free or new when its journal began, and a
// unit that would reuse a slot it freed cuts its journal first.
//
// Record rewrite: an update rewrites a record's first section in place,
// which no entry can undo. The journal of its unit then carries the new
// bytes at its end, behind an end tag that follows its entries:
//
//   offset  size  meaning
//   0       2     end tag (2000)
//   2       p     zeros: the journal ends at least one byte past the largest
//                 shared layout, so that it never reads as a layout
//   2 + p   4     "RRW1"
//   6 + p   4     record number
//   10 + p  4     checksum (32-bit FNV-1a of the record number's 4 bytes and
//                 the record bytes)
//   14 + p  l     the record's new bytes (l = the data file's record
//                 length); the last byte of the journal
//
// Once everything else the unit did is on disk, the tag of the first entry
// (offset 1) is overwritten with the end tag: the undo entries are void,
// and a station of this system that replays the journal writes the record
// bytes instead (a reader that stops at the first end tag replays nothing).
// Then the record is written and the journal cut. A kill before the tag is
// overwritten leaves the state before the unit, after it the state after.
//
// Write-ahead: a journalled page does not reach the index file before the
// dialog file has been committed (on a table without sharing or in network
// mode 0; over a network the engine does not commit).
#pragma once

#include <cstdint>

#include "engine/internal/engine_state.h"
#include "engine/internal/index_page.h"
#include "engine/internal/table.h"
#include "engine/status.h"

namespace engine {

inline constexpr int32_t kNoLinkRepair = -2;
inline constexpr uint16_t kJournalHeaderTag = 1000;
inline constexpr uint16_t kJournalEndTag = 2000;
inline constexpr int kHeaderImageBytes = 26;
inline constexpr int kHeaderEntryBytes = 34;

// The record rewrite entry: its magic, and its size up to the record bytes
// (magic, number, checksum).
inline constexpr uint8_t kRewriteMagic[4] = {'R', 'R', 'W', '1'};
inline constexpr uint32_t kRewriteHeadBytes = 12;
// The entry's checksum over the record number's 4 bytes and the record.
uint32_t RewriteChecksum(const uint8_t* number, const uint8_t* bytes, uint32_t count);

// Does the engine commit this table's files itself: a table without
// sharing, or any table in network mode 0 (over a network it does not)?
inline bool FlushesLocally(const IsamTable& table) {
  return table.net == nullptr || Engine().network_mode == 0;
}

// Journal bookkeeping before each operation. Outside a change unit the
// book starts empty; inside one it goes on, and a unit whose book is nearly
// full commits what it did so far and starts a new journal (false when
// that commit failed and was undone).
bool BeginJournalledChange(IsamTable& table);
// Forgets what the journal held (after it was cut or replayed).
void ResetJournalBook(IsamTable& table);

// Book pages in use above which a unit commits before its next operation:
// one operation journals at most two pages per level of a tree of eight
// levels and takes one new page per level.
inline constexpr int kUnitPageReserveLimit = JournalBook::kCapacity - 32;

// The error of a change unit that failed and was undone.
inline constexpr uint16_t kErrRolledBackChange = kErrRolledBackKeyInsert;

// Is the header image of `section` in the journal (since the last cut),
// and the image that was journalled.
bool HeaderJournalled(const IsamTable& table, int section);
const HeaderState& JournalledHeader(const IsamTable& table, int section);
// Journals `before` as the header image of `section` unless one is in the
// journal already.
bool JournalHeaderOnce(IsamTable& table, int section, const HeaderState& before,
                       int32_t link_repair);
// Notes that the journal holds `image` for `section` (written by the
// caller as the last image of a pair).
void NoteHeaderJournalled(IsamTable& table, int section, const HeaderState& image);
// After a slot `slot` of `section` was allocated: the header image from
// before the change when it is not in the journal yet, and the link repair
// when the slot came from the free chain (not for a page whose own image is
// in the journal). `before_allocation` is the header state just before the
// allocation. A page taken goes into the book, so that it gets no image.
bool JournalSlotTaken(IsamTable& table, int section, const HeaderState& before_change,
                      const HeaderState& before_allocation, int32_t slot);

// Makes everything the journal undoes durable and cuts it: the dialog file
// committed, dirty pages, key headers and the data header written, index
// and data files committed, the journal cut. A failure replays the journal
// and reports `rolled_back_error` (the replay's own error when it fails).
bool CommitJournal(IsamTable& table, uint16_t rolled_back_error);

// Like CommitJournal, then record `number` rewritten in place with `bytes`
// through the record rewrite entry. On a failure after the rest of the unit
// reached the files, the journal is replayed at once (to the state before or
// after, whichever it holds) and the failure reported.
bool CommitJournalAndRewrite(IsamTable& table, int32_t number, const uint8_t* bytes,
                             uint16_t rolled_back_error);

// Appends a header image of `section` taken before a change.
bool JournalHeaderEntry(IsamTable& table, int section, const HeaderState& before,
                        int32_t link_repair);

// For a further slot that one change takes from a free chain: appends, in
// one write, a header image from just before that allocation with its link
// repair, and the image from before the change without one.
bool JournalLinkRepairEntries(IsamTable& table, int section, const HeaderState& before_allocation,
                              int32_t link_repair, const HeaderState& before_change);

// Appends the image of page `page` of index `index` held in `buffer`
// (widened), unless this change journalled that page already. `*written`
// tells whether an entry was appended.
bool JournalPageEntry(IsamTable& table, int index, int32_t page, const WidePage& buffer,
                      bool* written);

// Save mode: the page's before-image goes to the journal once per
// operation, before its first change, and the buffer is marked journalled,
// so that its store commits the dialog file first (write-ahead).
bool JournalPageOnce(IsamTable& table, const WidePage* buffer);

// Commits the dialog file (after journal entries) when the table is not
// shared or the engine runs in network mode 0. EngineStart installs it as
// the page cache's write-ahead flush.
bool FlushDialogFileForJournal(IsamTable& table);

// Cuts the dialog file back to its 1-byte empty journal; on a table without
// sharing or in network mode 0 commits it and clears the pages' journalled
// marks.
bool TruncateJournal(IsamTable& table);

// True when the dialog file holds an empty journal (1 byte). After a failed
// TruncateJournal it tells whether the cut was made (only its commit
// failed: the change stands) or the journal is still there to undo it.
bool JournalIsEmpty(IsamTable& table);

// Restores every journalled header and page, then truncates the journal.
// 10430 on a read-only table; 10180 when the journal cannot be replayed (it
// then stays in place for a later try). An entry cut off by the end of the
// file is ignored.
bool ReplayJournal(IsamTable& table);

// Cuts rows off the end of the index file that no index uses (a change that
// was undone may have appended them). Needs every header as on disk.
bool TrimIndexRows(IsamTable& table);

// The end of a failed change in save mode: replays the journal, takes the
// headers from the file again (in memory they may hold the failed change's
// counters) and reports `rolled_back_error` (10001..10004). When the replay
// fails its error stands.
void RollBackChange(IsamTable& table, uint16_t rolled_back_error);

}  // namespace engine
