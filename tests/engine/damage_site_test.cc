// The check that refused a damaged file is recorded beside the error number,
// which stays what it always was, and goes away with the status.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/internal/page_cache.h"
#include "engine/internal/table.h"
#include "platform/bytes.h"
#include "tests/engine/btree_fixture.h"

namespace engine {
namespace {

using btree_testing::BtreeTest;
using btree_testing::NumberedKey;

// 1184 bytes: 6 bytes ahead of the items plus 62 items of 19 bytes (the key length and 9 more). A
// different key length in Build changes this and the 19 in Item.
constexpr std::size_t kPage = 62 * 10 + 564;  // key length 10, the only index: row size
// Must equal the default record length of CreateAndOpen, since Build relies on that default and
// the free-link case computes a file offset from it.
constexpr std::size_t kRecord = 32;

// Page numbers noted while the table is still open; the damage functions turn them into offsets in
// the closed file.
struct Layout {
  int32_t root = 0;
  int32_t highest = 0;
  int32_t leaf = 0;  // the root's leftmost child
};

// The damaged files and what an operation then reports.
enum class Operation { kOpen, kWalk, kLookup, kRecordInsert };

// Whole files held in memory between reading and writing back. An empty index string stands for a
// file to be removed.
struct Files {
  std::string data;
  std::string index;
};

// Each case goes through Build, a patch of the closed files, Run and Discard. Run makes no
// expectations of its own, so that the test can examine the status it leaves.
class DamageSiteTest : public BtreeTest {
 protected:
  // 200 entries in index 1 (a root over leaves) and data records 1..4 with
  // 2 and 3 removed (free chain 3 -> 2 -> end).
  Layout Build() {
    CreateAndOpen({{10, 0}});
    for (int n = 1; n <= 200; ++n) Insert(1, NumberedKey(n), n);
    std::vector<uint8_t> record(kRecord, 0);
    // The data records are independent of the index entries: the 200 entries carry record numbers
    // up to 200, while only 4 records are stored.
    for (int n = 1; n <= 4; ++n) {
      int32_t number = 0;
      RecordInsert(table_, &number, record.data());
    }
    // The order matters: the record removed last heads the chain, so record 3 holds the link to 2
    // and is the first one an insert takes.
    RecordRemove(table_, 2);
    RecordRemove(table_, 3);
    EXPECT_TRUE(EngineOk()) << EngineError();
    Layout l;
    // State and Page need the open table, so the layout is read before Close.
    l.root = State(1).root;
    l.highest = State(1).highest;
    l.leaf = Page(1, l.root).child(0);
    Close();
    return l;
  }

  // Runs `op` on the table as damaged; the status it leaves.
  void Run(Operation op) {
    TableOpen(&table_, Name(), false, false, false, false);
    // A refused open ends here with its status intact; going on would use a table that is not
    // open.
    if (op == Operation::kOpen || !EngineOk()) return;
    switch (op) {
      // Already handled by the return above; listed so that the switch names every Operation.
      case Operation::kOpen:
        break;
      case Operation::kWalk: {
        KeyRewind(table_, 1);
        int32_t record = 0;
        KeyText key;
        // Up to 201 steps: 200 for the entries and one past the last. Damage that goes unnoticed
        // therefore ends in the past-the-end error, not the expected one, and a cycle in the pages
        // cannot run forever.
        for (int steps = 0; steps <= 200 && EngineOk(); ++steps) {
          KeyStepForward(table_, 1, &record, &key);
        }
        break;
      }
      case Operation::kLookup: {
        int32_t record = 0;
        KeyLookup(table_, 1, &record, NumberedKey(150));
        break;
      }
      case Operation::kRecordInsert: {
        std::vector<uint8_t> record(kRecord, 0);
        int32_t number = 0;
        RecordInsert(table_, &number, record.data());
        break;
      }
    }
  }

  // Damaged tables are not written back: the next case starts afresh.
  void Discard() {
    // Nothing is held when the open was refused.
    if (table_ == nullptr) return;
    // Cached pages, header flags and the in-use mark are cleared before TableClose, which would
    // otherwise find changes to write.
    DropTablePages(*table_);
    for (HeaderState& state : table_->states) state.header_dirty = false;
    table_->in_use_marked = false;
    TableClose(&table_);
    // TearDown closes any table that is not null, so the pointer must not survive.
    table_ = nullptr;
  }

  // Overwrites four bytes in place without growing the string, so offset + 4 must lie within it.
  static void PutI32(std::string& b, std::size_t offset, int32_t v) {
    platform::StoreI32(reinterpret_cast<uint8_t*>(b.data()) + offset, v);
  }
  static void PutU16(std::string& b, std::size_t offset, uint16_t v) {
    platform::StoreU16(reinterpret_cast<uint8_t*>(b.data()) + offset, v);
  }
  // File offset of item j, counted from 1, on a page. Row 0 holds the key header, so page numbers
  // serve directly as row numbers. Item 3 of page 2 is at 2 * 1184 + 6 + 2 * 19 = 2412.
  static std::size_t Item(int32_t page, int j) { return page * kPage + 6 + (j - 1) * 19; }
};

TEST_F(DamageSiteTest, EachCheckIsNamedBesideItsUnchangedNumber) {
  // One kind of damage, the operation that should run into it, and the error number and site
  // expected. Several sites share a number, such as kErrDamagedPage, so only the site tells those
  // checks apart.
  struct Case {
    const char* name;
    std::function<void(Files&, const Layout&)> damage;
    Operation op;
    uint16_t error;
    DamageSite site;
  };
  const Case cases[] = {
      // The data header (offsets: free head 0, free count 4, highest 8,
      // record length 12, key count 16, InUseFlag 20).
      {"key count above 10", [](Files& f, const Layout&) { f.data[16] = 11; }, Operation::kOpen,
       kErrHeaderKeyCount, DamageSite::kDataHeaderKeyCount},
      {"record length too small", [](Files& f, const Layout&) { PutI32(f.data, 12, 20); },
       Operation::kOpen, kErrRecordLengthTooSmall, DamageSite::kDataHeaderRecordLength},
      {"InUseFlag set", [](Files& f, const Layout&) { f.data[20] = 1; }, Operation::kOpen,
       kErrIndexOpenOrInUse, DamageSite::kDataHeaderInUse},
      {"index file missing", [](Files& f, const Layout&) { f.index.clear(); }, Operation::kOpen,
       kErrIndexOpenOrInUse, DamageSite::kIndexFileUnopenable},
      // The key header (page size at 12).
      {"page size not rows of 62", [](Files& f, const Layout&) { PutI32(f.index, 12, 100); },
       Operation::kOpen, kErrPageSizeNotRows, DamageSite::kKeyHeaderPageSize},
      {"page size gives key length 41",
       [](Files& f, const Layout&) { PutI32(f.index, 12, 6 + 62 * 50); }, Operation::kOpen,
       kErrPageSizeKeyLength, DamageSite::kKeyHeaderKeyLength},
      // Index pages: all of them are 10070.
      {"item count above 62",
       [](Files& f, const Layout& l) { PutU16(f.index, l.leaf * kPage, 70); }, Operation::kWalk,
       kErrDamagedPage, DamageSite::kPageItemCount},
      {"child past the highest page",
       [](Files& f, const Layout& l) { PutI32(f.index, Item(l.root, 1) + 4, l.highest + 5); },
       Operation::kWalk, kErrDamagedPage, DamageSite::kPageContent},
      {"root past the highest page",
       [](Files& f, const Layout& l) { PutI32(f.index, 16, l.highest + 1); }, Operation::kLookup,
       kErrDamagedPage, DamageSite::kRootOutside},
      {"root past the highest page, walked",
       [](Files& f, const Layout& l) { PutI32(f.index, 16, l.highest + 1); }, Operation::kWalk,
       kErrDamagedPage, DamageSite::kPageNumber},
      {"entries out of order",
       [](Files& f, const Layout& l) {
         // Whole items of 19 bytes change places, so the count, record numbers and key lengths
         // stay valid and only the order is wrong.
         for (std::size_t i = 0; i < 19; ++i) {
           std::swap(f.index[Item(l.leaf, 1) + i], f.index[Item(l.leaf, 2) + i]);
         }
       },
       Operation::kWalk, kErrDamagedPage, DamageSite::kKeyOrder},
      {"index file cut short",
       [](Files& f, const Layout& l) { f.index.resize(l.highest * kPage + 100); }, Operation::kWalk,
       kErrShortRead, DamageSite::kReadPastEnd},
      // The data file's free chain and size.
      {"free head past the highest record", [](Files& f, const Layout&) { PutI32(f.data, 0, 999); },
       Operation::kRecordInsert, kErrFreeChain, DamageSite::kFreeChainHead},
      {"free link past the highest record",
       [](Files& f, const Layout&) { PutI32(f.data, 3 * kRecord, 999); }, Operation::kRecordInsert,
       kErrFreeChain, DamageSite::kFreeChainLink},
      {"free chain longer than its count", [](Files& f, const Layout&) { PutI32(f.data, 4, 0); },
       Operation::kRecordInsert, kErrFreeChain, DamageSite::kFreeChainCount},
      {"highest record below zero",
       [](Files& f, const Layout&) {
         // Head -1 with count 0 is an empty free chain. The insert then gets past the chain checks
         // and has to rely on the highest record number.
         PutI32(f.data, 0, -1);
         PutI32(f.data, 4, 0);
         PutI32(f.data, 8, -1);
       },
       Operation::kRecordInsert, kErrFreeChain, DamageSite::kFreeChainHighest},
      {"highest record past the file's end",
       [](Files& f, const Layout&) {
         // The chain is emptied again, so the insert goes by the highest record, 10, while the
         // file ends after record 4.
         PutI32(f.data, 0, -1);
         PutI32(f.data, 4, 0);
         PutI32(f.data, 8, 10);
       },
       Operation::kRecordInsert, kErrShortRead, DamageSite::kDataFileShort},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table is created anew for each case, so no damage carries over from the one before.
    const Layout l = Build();
    Files files{dir_.ReadFile("T.DAT"), Bytes()};
    c.damage(files, l);
    dir_.WriteFile("T.DAT", files.data);
    // Writing an empty file would leave something to open; this case needs the file to be gone.
    if (files.index.empty()) {
      std::filesystem::remove(dir_.Join(IndexFile()));
    } else {
      PutBytes(files.index);
    }
    Run(c.op);
    // EXPECT instead of ASSERT lets a failing case still reach Discard and the remaining cases
    // run.
    EXPECT_FALSE(EngineOk());
    EXPECT_EQ(EngineError(), c.error);
    EXPECT_EQ(LastDamageSite(), c.site) << DamageSiteText(LastDamageSite());
    EXPECT_NE(DamageSiteText(c.site), "");
    // Must come before the next TableOpen, which reuses table_.
    Discard();
    // The site belongs to that failure: the next operation, failing for
    // another reason, does not carry it.
    TableOpen(&table_, dir_.Join("MISSING"), false, false, false, false);
    EXPECT_EQ(EngineError(), kErrDosFileNotFound);
    EXPECT_EQ(LastDamageSite(), DamageSite::kNone);
  }
}

// Clean-up that keeps a failure keeps its site too.
TEST_F(DamageSiteTest, KeptFailuresKeepTheirSite) {
  TableOpen(&table_, dir_.Join("MISSING"), false, false, false, false);  // 9903, no site
  // Reporting the number directly names no site: the site comes from the check that failed, not
  // from the error number.
  ReportError(kErrDamagedPage);
  EXPECT_EQ(LastDamageSite(), DamageSite::kNone);

  const Layout l = Build();
  std::string index = Bytes();
  // 70 is above the 62 items a page can hold, so the walk stops when it reaches the leftmost leaf.
  PutU16(index, l.leaf * kPage, 70);
  PutBytes(index);
  Run(Operation::kWalk);
  ASSERT_EQ(LastDamageSite(), DamageSite::kPageItemCount);
  // The clean-up wipes the status on purpose. With kEarlierStands, both the number and the site
  // from before the call must be back afterwards.
  KeepFailureThrough(WhenBothFail::kEarlierStands, [] { ClearStatus(); });
  EXPECT_EQ(EngineError(), kErrDamagedPage);
  EXPECT_EQ(LastDamageSite(), DamageSite::kPageItemCount);
  ClearStatus();
  EXPECT_EQ(LastDamageSite(), DamageSite::kNone);
  Discard();
}

}  // namespace
}  // namespace engine
