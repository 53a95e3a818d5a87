/*
 * Walks a table's data free chain and each index's tree and free chain, collecting one text per
 * inconsistency instead of stopping at the first. TableCheck and MeasureIndex enter through an
 * OperationGuard, run a fresh Checker and reset the status afterwards. For an index the tree is
 * walked first; the pages it marks in `seen` then go to the free-chain walk, and pages neither
 * walk marked are counted as lost. Where the file's size is known, it caps the highest number a
 * header claims, so the walks and their bit vectors stay in proportion to the file.
 */
#include "engine/table_check.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "engine/file_services.h"
#include "engine/internal/engine_state.h"
#include "engine/internal/index_page.h"
#include "engine/internal/operation_guard.h"
#include "engine/internal/page_cache.h"
#include "engine/internal/slot_allocation.h"
#include "engine/internal/table_files.h"
#include "engine/key_search.h"
#include "engine/status.h"
#include "platform/bytes.h"

namespace engine {
namespace {

// snprintf cuts a text at 255 characters and still terminates it. Arguments pass through C
// varargs, so a std::string goes in as c_str() and a 64-bit count is cast to long long to match
// %lld.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

class Checker {
 public:
  explicit Checker(IsamTable& table) : table_(table) {}

  std::vector<std::string> Run() {
    CheckData();
    for (int i = 1; i <= table_.key_count; ++i) CheckIndex(i);
    // The list is moved out, so a Checker serves for one Run.
    return std::move(violations_);
  }

  // When CheckIndex refuses the key header at once, the figures stay zero and only the violation
  // is counted. The count also includes a wrong index file size, because the first CheckIndex
  // examines that too.
  IndexFigures Measure(int index) {
    CheckIndex(index);
    figures_.violations = static_cast<int64_t>(violations_.size());
    return figures_;
  }

 private:
  void Report(std::string text) { violations_.push_back(std::move(text)); }

  // The error of a failed read, as a text, and the status cleared so that
  // the check goes on.
  std::string TakeError() {
    // The text is built before the reset, which would wipe the number it quotes.
    std::string text = Format("error %u", static_cast<unsigned>(EngineError()));
    ResetStatus();
    return text;
  }

  // A free slot keeps the number of the next free slot in its first four bytes. Section 0 is the
  // data file, 1 and up are the indexes. `*link` stays unchanged when the read fails.
  bool ReadLink(FileBlock& file, int section, int32_t number, int32_t* link) {
    uint32_t offset = 0;
    uint8_t bytes[4];
    if (!SlotOffset(table_, section, number, &offset) || !ReadAt(file, offset, bytes, 4)) {
      return false;
    }
    *link = platform::LoadI32(bytes);
    return true;
  }

  // Walks a free chain from `head`; marks its slots in `seen` and reports
  // links out of 1..bound, loops and slots already used (`used`, may be
  // empty). Returns the chain's length up to the first fault.
  int64_t WalkFreeChain(const std::string& what, FileBlock& file, int section, int32_t head,
                        int32_t bound, std::vector<bool>& seen, const std::vector<bool>* used) {
    int64_t length = 0;
    int32_t at = head;
    // -1 ends a chain; 0 does not and is reported as out of range. With head 7, slot 7 linking to
    // 3 and slot 3 holding -1, the length is 2. Each pass marks a new slot, so there are at most
    // `bound` full passes.
    while (at != -1) {
      // Must come before `seen` is subscripted, since that vector has just bound + 1 elements.
      if (at < 1 || at > bound) {
        Report(Format("%s: free chain link %d is outside 1..%d", what.c_str(), at, bound));
        return length;
      }
      if (seen[static_cast<std::size_t>(at)]) {
        if (used != nullptr && (*used)[static_cast<std::size_t>(at)]) {
          Report(Format("%s: free page %d is also in the tree", what.c_str(), at));
        } else {
          Report(Format("%s: free chain loops at %d", what.c_str(), at));
        }
        return length;
      }
      seen[static_cast<std::size_t>(at)] = true;
      ++length;
      int32_t link = 0;
      if (!ReadLink(file, section, at, &link)) {
        Report(
            Format("%s: free slot %d cannot be read (%s)", what.c_str(), at, TakeError().c_str()));
        return length;
      }
      at = link;
    }
    return length;
  }

  void CheckData() {
    const HeaderState& s = table_.states[0];
    // The record length is the divisor for the file size below, so a length that is too small ends
    // the data check here.
    if (s.unit_size < kMinRecordLength) {
      Report(Format("data: record length %d is below %d", s.unit_size, kMinRecordLength));
      return;
    }
    if (s.highest < 0 || s.free_count < 0 || s.free_count > s.highest) {
      Report(Format("data: counters out of range (highest %d, free %d)", s.highest, s.free_count));
    }
    uint32_t size = 0;
    if (!FileSize(table_.data_file, &size)) {
      Report("data: file size unknown (" + TakeError() + ")");
      return;
    }
    // Slot 0 holds the header and is taken off: 1000 bytes with records of 100 give 1000 / 100 - 1
    // = 9 records. A file shorter than one slot gives -1, which is raised to 0 below.
    const int64_t records_in_file = static_cast<int64_t>(size) / s.unit_size - 1;
    int32_t bound = s.highest < 0 ? 0 : s.highest;
    if (records_in_file < bound) {
      Report(Format("data: file holds %lld records, header says highest %d",
                    static_cast<long long>(records_in_file < 0 ? 0 : records_in_file), s.highest));
      bound = static_cast<int32_t>(records_in_file < 0 ? 0 : records_in_file);
    }
    std::vector<bool> seen(static_cast<std::size_t>(bound) + 1, false);
    int64_t length = WalkFreeChain("data", table_.data_file, 0, s.free_head, bound, seen, nullptr);
    // A walk that stopped at a fault returns a shortened length, so one bad link can be reported
    // here a second time as a count mismatch.
    if (length != s.free_count) {
      Report(Format("data: free chain holds %lld records, header says %d",
                    static_cast<long long>(length), s.free_count));
    }
  }

  // One page on the path from the root to the current position. `next` is the step to take next,
  // 0..count; once it exceeds `count` the page is finished.
  struct Frame {
    int32_t page = 0;
    int depth = 0;
    int count = 0;
    int next = 0;
    bool leaf = false;
    WidePage p;
  };

  void CheckIndex(int index) {
    const HeaderState& s = table_.states[index];
    const std::string what = Format("index %d", index);
    const int k = s.key_length;
    if (k < 1 || k > kMaxKeyLength || s.unit_size != PageSizeForKey(k)) {
      Report(Format("%s: page size %d does not fit key length %d", what.c_str(), s.unit_size, k));
      return;
    }
    if (s.highest < 0 || s.free_count < 0 || s.key_count < 0) {
      Report(Format("%s: counters out of range (highest %d, free %d, entries %d)", what.c_str(),
                    s.highest, s.free_count, s.key_count));
    }
    int32_t bound = s.highest < 0 ? 0 : s.highest;
    // Once per check, whichever index comes first: every walk below is
    // bounded by the rows the file holds, not by what a header claims.
    if (!index_file_sized_) CheckIndexFileSize();
    // -1 means the file's size or the row size was unusable; the header's highest page then stays
    // the bound.
    if (rows_in_file_ >= 0 && rows_in_file_ < bound) {
      Report(Format("%s: highest page %d lies past the %lld rows of the index file", what.c_str(),
                    s.highest, static_cast<long long>(rows_in_file_)));
      bound = static_cast<int32_t>(rows_in_file_);
    }
    std::vector<bool> seen(static_cast<std::size_t>(bound) + 1, false);
    figures_ = IndexFigures{};
    WalkTree(index, what, bound, seen, &figures_.tree_pages);
    // Copied between the two walks, so that the chain walk can tell a page the tree owns from one
    // the chain itself has already passed.
    std::vector<bool> in_tree = seen;
    int64_t free_pages =
        WalkFreeChain(what, table_.index_file, index, s.free_head, bound, seen, &in_tree);
    figures_.free_pages = free_pages;
    if (free_pages != s.free_count) {
      Report(Format("%s: free chain holds %lld pages, header says %d", what.c_str(),
                    static_cast<long long>(free_pages), s.free_count));
    }
    // With bound 10, six pages in the tree and three in the chain, one page is lost. Pages below a
    // subtree the walk had to skip count as lost too, unless the chain holds them.
    int64_t lost = 0;
    for (int32_t page = 1; page <= bound; ++page) {
      if (!seen[static_cast<std::size_t>(page)]) ++lost;
    }
    if (lost > 0) {
      Report(Format("%s: %lld pages are neither in the tree nor in the free chain", what.c_str(),
                    static_cast<long long>(lost)));
    }
  }

  void CheckIndexFileSize() {
    // Set before the size is read, so that a failure is reported once and not again for each
    // index.
    index_file_sized_ = true;
    uint32_t size = 0;
    if (!FileSize(table_.index_file, &size)) {
      Report("index file: size unknown (" + TakeError() + ")");
      return;
    }
    if (table_.row_size <= 0) return;
    // A file shorter than row 0 holds no pages at all.
    rows_in_file_ = std::max<int64_t>(0, static_cast<int64_t>(size) / table_.row_size - 1);
    // Row 0 comes on top of row_count: 4 rows of 2000 bytes make (4 + 1) * 2000 = 10000 bytes,
    // from which the line above gets back 10000 / 2000 - 1 = 4.
    const int64_t expected = (static_cast<int64_t>(table_.row_count) + 1) * table_.row_size;
    if (size != expected) {
      Report(Format("index file: %u bytes, %lld expected for %d rows of %d bytes", size,
                    static_cast<long long>(expected), table_.row_count, table_.row_size));
    }
  }

  // In-order walk of the tree with an explicit stack of at most 8 pages.
  void WalkTree(int index, const std::string& what, int32_t bound, std::vector<bool>& seen,
                int64_t* pages) {
    const HeaderState& s = table_.states[index];
    const int k = s.key_length;
    if (s.root < 0 || s.root > bound) {
      Report(Format("%s: root %d is outside 0..%d", what.c_str(), s.root, bound));
      return;
    }
    // An empty index has root 0 and no entries; either one without the other is a contradiction.
    // The walk still goes on and counts what is there.
    if ((s.root == 0) != (s.key_count == 0)) {
      Report(Format("%s: root %d with %d entries", what.c_str(), s.root, s.key_count));
    }
    int64_t entries = 0;
    int leaf_depth = 0;
    bool have_previous = false;
    WideItem previous;
    std::vector<Frame> stack;
    // The stack holds one frame per level, and `push` refuses levels beyond kMaxSearchDepth, so
    // this reservation is enough.
    stack.reserve(kMaxSearchDepth);

    // Examines a page before it joins the stack. A refused page is reported and its subtree
    // skipped, while the walk goes on with the parent's next step.
    auto push = [&](int32_t page, int depth, int32_t parent) {
      if (page < 1 || page > bound) {
        Report(Format("%s: page %d points to page %d outside 1..%d", what.c_str(), parent, page,
                      bound));
        return;
      }
      // This also ends cycles: a child pointing back to an ancestor finds that page already
      // marked.
      if (seen[static_cast<std::size_t>(page)]) {
        Report(Format("%s: page %d is reached twice", what.c_str(), page));
        return;
      }
      if (depth > kMaxSearchDepth) {
        Report(
            Format("%s: page %d lies deeper than %d levels", what.c_str(), page, kMaxSearchDepth));
        return;
      }
      // Marked before the read, so an unreadable page counts as part of the tree and not as lost.
      seen[static_cast<std::size_t>(page)] = true;
      ++*pages;
      Frame f;
      f.page = page;
      f.depth = depth;
      if (!PeekPage(table_, index, page, &f.p)) {
        Report(Format("%s: page %d cannot be read (%s)", what.c_str(), page, TakeError().c_str()));
        return;
      }
      f.count = f.p.count();
      // The root may hold a single item; pages below it need at least kPageMinItems. A page with
      // too few items is still walked, but one with too many is dropped, because its item numbers
      // would run past the page.
      const int low = depth == 1 ? 1 : kPageMinItems;
      if (f.count < low || f.count > kPageMaxItems) {
        Report(Format("%s: page %d holds %d items (%d to %d allowed)", what.c_str(), page, f.count,
                      low, kPageMaxItems));
        if (f.count > kPageMaxItems) return;
      }
      // Child 0 decides whether the page is a leaf, and the other children must agree with it. The
      // loop stops at the first that differs, giving one text per page.
      f.leaf = f.p.child(0) == 0;
      for (int j = f.leaf ? 0 : 1; j <= f.count; ++j) {
        if ((f.p.child(j) == 0) != f.leaf) {
          Report(Format("%s: page %d mixes leaf and interior children", what.c_str(), page));
          break;
        }
      }
      if (f.leaf) {
        // The leftmost leaf sets the depth that later leaves are measured against.
        if (leaf_depth == 0) leaf_depth = depth;
        if (depth != leaf_depth) {
          Report(Format("%s: leaf page %d at depth %d, others at %d", what.c_str(), page, depth,
                        leaf_depth));
        }
      }
      stack.push_back(f);
    };

    if (s.root != 0) push(s.root, 1, 0);
    while (!stack.empty()) {
      Frame& f = stack.back();
      if (f.next > f.count) {
        stack.pop_back();
        continue;
      }
      // Step j takes item j and then child j, which yields key order: a page with 2 items goes
      // child 0, item 1, child 1, item 2, child 2.
      const int j = f.next++;
      const int32_t page = f.page;
      const int depth = f.depth;
      const bool leaf = f.leaf;
      const int32_t child = f.p.child(j);
      if (j >= 1) {
        WideItem item = f.p.GetItem(j);
        if (item.key_field()[0] > k) {
          Report(Format("%s: page %d item %d has a key of %d characters (at most %d)", what.c_str(),
                        page, j, item.key_field()[0], k));
          // Cuts the length to k, so that the comparison here, and the next one with this item as
          // `previous`, uses at most k characters.
          item.bytes[8] = static_cast<uint8_t>(k);
        }
        if (have_previous &&
            CompareEntry(item.key_field() + 1, item.key_field()[0], item.record(),
                         previous.key_field(), previous.record(), s.duplicates) <= 0) {
          Report(Format("%s: page %d item %d is not above the entry before it", what.c_str(), page,
                        j));
        }
        // Replaced even after a violation, so one misplaced entry does not condemn all that
        // follow: in A, Z, B, C only B is reported.
        previous = item;
        have_previous = true;
        ++entries;
      }
      if (!leaf && child != 0) push(child, depth + 1, page);  // may move `f`
    }
    figures_.entries = entries;
    figures_.depth = leaf_depth;
    if (entries != s.key_count) {
      Report(Format("%s: tree holds %lld entries, header says %d", what.c_str(),
                    static_cast<long long>(entries), s.key_count));
    }
  }

  IsamTable& table_;
  std::vector<std::string> violations_;
  bool index_file_sized_ = false;
  int64_t rows_in_file_ = -1;  // unknown until the index file's size is read
  IndexFigures figures_;
};

}  // namespace

std::vector<std::string> TableCheck(IsamTable* table) {
  OperationGuard guard(table, kOpRefresh);
  if (!guard.ok()) {
    return {Format("table cannot be checked (error %u)", static_cast<unsigned>(EngineError()))};
  }
  std::vector<std::string> violations = Checker(*table).Run();
  ResetStatus();
  return violations;
}

// Measure subscripts the table's states with `index` unchecked, so it may run only after the guard
// has accepted the call. On refusal `*figures` is left as it was.
bool MeasureIndex(IsamTable* table, int index, IndexFigures* figures) {
  OperationGuard guard(table, KeyReadFlags(IndexFlagByte(index)));
  if (!guard.ok()) return false;
  *figures = Checker(*table).Measure(index);
  ResetStatus();
  return true;
}

}  // namespace engine
