// Save mode: a change that fails anywhere is undone from the journal, and a
// journal left behind by a change that never finished is replayed by the
// next open and by the next station that locks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/locking_fixture.h"
#include "tests/support/fault_env.h"
#include "tests/support/hex_text.h"
#include "tests/support/station_process.h"

namespace locking_testing {
namespace {

using namespace engine;
using testing_support::FaultEnv;
using testing_support::FaultOp;
using testing_support::FaultRule;

constexpr int kKeyLength = 10;
constexpr std::size_t kPageSize = 62 * kKeyLength + 564;  // also the row size: one index

std::string KeyName(int i) {
  std::string digits = std::to_string(1000 + i);
  return "K" + digits.substr(1);
}

int32_t I32(const std::string& bytes, std::size_t offset) {
  return platform::LoadI32(reinterpret_cast<const uint8_t*>(bytes.data()) + offset);
}

// Pages in the free chain of the one index of an index file.
std::set<int32_t> FreePages(const std::string& ix) {
  std::set<int32_t> pages;
  for (int32_t page = I32(ix, 0); page > 0 && pages.size() < 1000;) {
    pages.insert(page);
    std::size_t offset = static_cast<std::size_t>(page) * kPageSize;
    if (offset + 4 > ix.size()) break;
    page = I32(ix, offset);
  }
  return pages;
}

// `after` holds `before` where it matters: row 0 (the key header) and the
// part of every page that carries data (6 + n x (k + 9) bytes of a page of
// n items; the chain link of a free page). The rest of a page place is
// never read. Rows a failed change appended lie beyond every restored
// highest page and are not compared.
::testing::AssertionResult SameIndexFile(const std::string& before, const std::string& after) {
  if (after.size() < before.size()) return ::testing::AssertionFailure() << "the file shrank";
  const std::set<int32_t> free_pages = FreePages(before);
  for (std::size_t start = 0; start < before.size(); start += kPageSize) {
    const int32_t page = static_cast<int32_t>(start / kPageSize);
    std::size_t used = kPageSize;
    if (free_pages.count(page) != 0) {
      used = 4;
    } else if (page > 0) {
      const int n = platform::LoadU16(reinterpret_cast<const uint8_t*>(before.data()) + start);
      used = 6 + static_cast<std::size_t>(n) * (kKeyLength + 9);
    }
    used = std::min(used, before.size() - start);
    if (after.compare(start, used, before, start, used) != 0) {
      return ::testing::AssertionFailure() << "page " << page << " differs";
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameTable(const TableBytes& before, const TableBytes& after) {
  const std::string& dat = after.at("DAT");
  if (dat.compare(0, before.at("DAT").size(), before.at("DAT")) != 0) {
    return ::testing::AssertionFailure() << "the data file differs";
  }
  if (after.at("DIA").size() != 1) {
    return ::testing::AssertionFailure()
           << "the journal holds " << after.at("DIA").size() << " bytes";
  }
  return SameIndexFile(before.at("IX"), after.at("IX"));
}

class SaveJournalTest : public LockingTest {
 public:
  void SetUp() override { StartEngine(0); }

  IsamTable* OpenSave() {
    IsamTable* table = nullptr;
    TableOpen(&table, Name(), false, false, /*save_mode=*/true, false);
    EXPECT_TRUE(EngineOk()) << EngineError();
    return table;
  }

  // A table of one index holding `keys` entries K000.., in save mode.
  void Fill(int keys, int records = 0) {
    Create("T", 30, {{kKeyLength, 0}});
    IsamTable* table = OpenSave();
    ASSERT_NE(table, nullptr);
    for (int i = 0; i < keys; ++i) {
      KeyInsert(table, 1, i + 1, Key(KeyName(i)));
      ASSERT_TRUE(EngineOk()) << EngineError();
    }
    uint8_t bytes[30] = {'d'};
    for (int i = 0; i < records; ++i) {
      int32_t number = 0;
      RecordInsert(table, &number, bytes);
      ASSERT_TRUE(EngineOk()) << EngineError();
    }
    TableClose(&table);
    ASSERT_TRUE(EngineOk()) << EngineError();
  }

  std::vector<std::string> Violations() {
    IsamTable* table = nullptr;
    TableOpen(&table, Name(), true, false, false, false);
    if (!EngineOk()) return {"open failed: " + std::to_string(EngineError())};
    std::vector<std::string> found = TableCheck(table);
    TableClose(&table);
    return found;
  }
};

struct ChangeCase {
  const char* name;
  std::function<void(SaveJournalTest*)> prepare;
  std::function<void(IsamTable*)> change;
  uint16_t rolled_back;
};

const std::vector<ChangeCase>& ChangeCases() {
  static const std::vector<ChangeCase> cases = {
      // 62 entries fill the root: the 63rd splits it under a new root.
      {"key insert splitting the root", [](SaveJournalTest* t) { t->Fill(62); },
       [](IsamTable* table) { KeyInsert(table, 1, 99, Key("K030A")); }, kErrRolledBackKeyInsert},
      // 63 entries are a root over two leaves of 31: a removal merges them
      // and the merged leaf becomes the root.
      {"key remove merging into the root", [](SaveJournalTest* t) { t->Fill(63); },
       [](IsamTable* table) { KeyRemove(table, 1, 1, Key(KeyName(0))); }, kErrRolledBackKeyRemove},
      // After that merge two pages are free: a split under a new root takes
      // both from the free chain.
      {"key insert reusing two free pages",
       [](SaveJournalTest* t) {
         t->Fill(63);
         IsamTable* table = t->OpenSave();
         KeyRemove(table, 1, 1, Key(KeyName(0)));
         ASSERT_TRUE(EngineOk()) << EngineError();
         TableClose(&table);
       },
       [](IsamTable* table) { KeyInsert(table, 1, 1, Key(KeyName(0))); }, kErrRolledBackKeyInsert},
      {"record insert", [](SaveJournalTest* t) { t->Fill(3, 3); },
       [](IsamTable* table) {
         uint8_t bytes[30] = {'n', 'e', 'w'};
         int32_t number = 0;
         RecordInsert(table, &number, bytes);
       },
       kErrRolledBackRecordInsert},
      // The removed record's first four bytes take the chain link; undone,
      // they are the owner's again.
      {"record remove", [](SaveJournalTest* t) { t->Fill(3, 3); },
       [](IsamTable* table) { RecordRemove(table, 2); }, kErrRolledBackRecordRemove},
  };
  return cases;
}

// Fails every write, commit and truncation of each change in turn: the
// change reports that it was rolled back, the files are as before, and the
// same handle can make the change afterwards.
TEST_F(SaveJournalTest, AFailureAnywhereInAChangeLeavesTheTableAsItWas) {
  for (const ChangeCase& c : ChangeCases()) {
    SCOPED_TRACE(c.name);
    c.prepare(this);
    const TableBytes before = Snapshot();
    if (std::string(c.name).find("reusing") != std::string::npos) {
      ASSERT_EQ(FreePages(before.at("IX")).size(), 2u);
    }
    // Count the calls of a successful change.
    std::map<FaultOp, uint64_t> calls;
    {
      FaultEnv counter;
      platform::SetCurrentEnv(&counter);
      IsamTable* table = OpenSave();
      std::map<FaultOp, uint64_t> at_open;
      for (FaultOp op : {FaultOp::kWrite, FaultOp::kSync, FaultOp::kTruncate}) {
        at_open[op] = counter.Calls(op);
      }
      c.change(table);
      ASSERT_TRUE(EngineOk()) << EngineError();
      for (FaultOp op : {FaultOp::kWrite, FaultOp::kSync, FaultOp::kTruncate}) {
        calls[op] = counter.Calls(op) - at_open[op];
      }
      TableClose(&table);
      platform::SetCurrentEnv(nullptr);
    }
    ASSERT_GE(calls[FaultOp::kWrite], 3u);
    ASSERT_GE(calls[FaultOp::kSync], 1u);
    for (FaultOp op : {FaultOp::kWrite, FaultOp::kSync, FaultOp::kTruncate}) {
      for (uint64_t n = 1; n <= calls[op]; ++n) {
        SCOPED_TRACE("failing call " + std::to_string(n) + " of kind " +
                     std::to_string(static_cast<int>(op)));
        Restore(before);
        FaultEnv faults;
        platform::SetCurrentEnv(&faults);
        IsamTable* table = OpenSave();
        ASSERT_NE(table, nullptr);
        faults.AddFault({.op = op, .name_pattern = "*", .nth = static_cast<uint32_t>(n)});
        c.change(table);
        if (op == FaultOp::kSync && n == calls[op]) {
          // The last commit is the emptied journal's: the change stands,
          // and the failure is reported as what it is.
          EXPECT_EQ(EngineError(), kErrDosFailure);
          EXPECT_EQ(Bytes("T.DIA").size(), 1u);
        } else {
          EXPECT_EQ(EngineError(), c.rolled_back);
          EXPECT_EQ(EngineErrorClass(), ErrorClass::kRolledBack);
          EXPECT_TRUE(SameTable(before, Snapshot()));
          EXPECT_TRUE(TableCheck(table).empty());
          c.change(table);
          EXPECT_TRUE(EngineOk()) << "retry: " << EngineError();
        }
        TableClose(&table);
        platform::SetCurrentEnv(nullptr);
        EXPECT_EQ(Violations(), std::vector<std::string>());
      }
    }
  }
}

// A change whose own replay failed too (the index file lost for good) leaves
// its journal behind, as a station that died in the middle would.
class LeftJournalTest : public SaveJournalTest {
 protected:
  void SetUp() override {
    SaveJournalTest::SetUp();
    Fill(62);
    before_ = Snapshot();
    // The split's last write to the index file is the key header; from
    // there on the index file is gone.
    uint32_t index_writes = 0;
    {
      FaultEnv counter;
      platform::SetCurrentEnv(&counter);
      IsamTable* table = OpenSave();
      KeyInsert(table, 1, 99, Key("K030A"));
      index_writes = static_cast<uint32_t>(counter.Calls(FaultOp::kWrite, "*.IX"));
      TableClose(&table);
      platform::SetCurrentEnv(nullptr);
      Restore(before_);
    }
    FaultEnv faults;
    platform::SetCurrentEnv(&faults);
    IsamTable* table = OpenSave();
    faults.AddFault(
        {.op = FaultOp::kWrite, .name_pattern = "*.IX", .nth = index_writes, .sticky = true});
    KeyInsert(table, 1, 99, Key("K030A"));
    EXPECT_EQ(EngineError(), kErrJournalReplay);
    TableClose(&table);
    platform::SetCurrentEnv(nullptr);
    interrupted_ = Snapshot();
    ASSERT_GT(interrupted_.at("DIA").size(), 1u);
    ASSERT_FALSE(SameIndexFile(before_.at("IX"), interrupted_.at("IX")));
    Restore(before_);
  }

  TableBytes before_;
  TableBytes interrupted_;
};

TEST_F(LeftJournalTest, TheNextOpenReplaysIt) {
  Restore(interrupted_);
  IsamTable* table = nullptr;
  TableOpen(&table, Name(), false, false, false, false);
  ASSERT_TRUE(EngineOk()) << EngineError();
  EXPECT_EQ(KeyTotal(table, 1), 62);
  TableClose(&table);
  EXPECT_TRUE(SameIndexFile(before_.at("IX"), Bytes("T.IX")));
  EXPECT_EQ(Bytes("T.DIA"), "") << "an unshared open without save mode deletes the dialog file";
  EXPECT_EQ(Violations(), std::vector<std::string>());
}

TEST_F(LeftJournalTest, TheNextStationThatLocksReplaysIt) {
  struct Case {
    const char* name;
    std::function<void(IsamTable*)> take_lock;
  };
  const Case cases[] = {
      {"write lock", [](IsamTable* table) { TableWriteLock(table); }},
      {"read lock", [](IsamTable* table) { TableReadLock(table); }},
      {"temporary read lock", [](IsamTable* table) { KeyTotal(table, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartEngine(2);
    Restore(before_);
    IsamTable* other = OpenStation(1);
    IsamTable* station = OpenStation(2);
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(KeyTotal(other, 1), 62);
    // Station 3 died in the middle of a change.
    dir_.WriteFile("T.IX", interrupted_.at("IX"));
    dir_.WriteFile("T.DIA", interrupted_.at("DIA"));

    c.take_lock(station);
    ASSERT_TRUE(EngineOk()) << EngineError();
    EXPECT_TRUE(SameIndexFile(before_.at("IX"), Bytes("T.IX")));
    EXPECT_EQ(Bytes("T.DIA").size(), 254u) << "the shared layout is back";
    EXPECT_EQ(DialogByte(3 + 1), 0x07) << "every station rereads everything";
    TableUnlock(station);
    ASSERT_TRUE(EngineOk()) << EngineError();
    EXPECT_EQ(KeyTotal(other, 1), 62);
    EXPECT_TRUE(TableCheck(other).empty());
    TableCloseAll();
  }
}

TEST_F(SaveJournalTest, ACutOffEntryIsIgnoredAndAnUnknownTagRefused) {
  Fill(3);
  const TableBytes before = Snapshot();
  // A header entry of index 1 cut off after its tag and section.
  Restore(before);
  dir_.WriteFile("T.DIA", std::string("\0\xE8\x03\x01\x00\x05", 6));
  IsamTable* table = OpenSave();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(KeyTotal(table, 1), 3);
  TableClose(&table);
  EXPECT_EQ(Bytes("T.DIA").size(), 1u);
  EXPECT_EQ(Snapshot().at("IX"), before.at("IX"));

  const std::string unknown("\0\x07\x00\x09\x00", 5);  // a page image of index 9
  dir_.WriteFile("T.DIA", unknown);
  TableOpen(&table, Name(), false, false, true, false);
  EXPECT_EQ(EngineError(), kErrJournalReplay);
  EXPECT_EQ(Bytes("T.DIA"), unknown) << "kept for a later try";
  TableOpen(&table, Name(), true, false, false, false);
  EXPECT_EQ(EngineError(), kErrReadOnlyDialog);
}

// A walking station, and another station (a process of its own) that grew
// the index by new pages and then died in save mode in the middle of its
// next change: the walker replays the journal left behind, although it
// names pages that the walker has not seen yet, and its walk goes on to
// the last entry.
TEST_F(LockingTest, AWalkerReplaysTheJournalOfAStationThatDiedAfterGrowingTheIndex) {
  Create("T", 30, {{kKeyLength, 0}});
  IsamTable* walker = OpenStation(1, /*save_mode=*/true);
  ASSERT_NE(walker, nullptr);
  TableWriteLock(walker);
  for (int i = 0; i < 100; ++i) KeyInsert(walker, 1, i + 1, Key(KeyName(i)));
  TableUnlock(walker);
  ASSERT_TRUE(EngineOk()) << EngineError();
  KeyRewind(walker, 1);
  int32_t record = 0;
  KeyText key;
  std::vector<std::string> walked;
  for (int i = 0; i < 50; ++i) {
    KeyStepForward(walker, 1, &record, &key);
    ASSERT_TRUE(EngineOk()) << EngineError();
    walked.push_back(key.str());
  }
  const int32_t seen_highest = walker->states[1].highest;

  testing_support::StationProcess other(Name(),
                                        {"--network-mode", "2", "--station", "3", "--save"});
  ASSERT_EQ(other.Do("lock-write"), "ok");
  for (int i = 0; i < 200; ++i) {
    const std::string name = "Z" + KeyName(i).substr(1);
    ASSERT_EQ(other.Do("key-insert 1 " + std::to_string(200 + i) + " " +
                       testing_support::HexDigits(name)),
              "ok");
  }
  ASSERT_EQ(other.Do("unlock"), "ok");
  // The next change journals the last page before it dies.
  ASSERT_EQ(other.Do("lock-write"), "ok");
  const std::string ix = Bytes("T.IX");
  const auto row = static_cast<std::size_t>(walker->row_size);
  const int32_t last_page = static_cast<int32_t>(ix.size() / row) - 1;
  ASSERT_GT(last_page, seen_highest);
  const std::string page = ix.substr(static_cast<std::size_t>(last_page) * row, row);
  const int n = platform::LoadU16(reinterpret_cast<const uint8_t*>(page.data()));
  ASSERT_GE(n, 1);
  std::string entry(6, '\0');
  platform::StoreU16(reinterpret_cast<uint8_t*>(entry.data()), static_cast<uint16_t>(n));
  platform::StoreU16(reinterpret_cast<uint8_t*>(entry.data()) + 2, 1);
  entry += page.substr(6, static_cast<std::size_t>(n) * (kKeyLength + 9));
  std::string tail(8, '\0');
  platform::StoreI32(reinterpret_cast<uint8_t*>(tail.data()), last_page);
  tail.replace(4, 4, page.substr(2, 4));
  ASSERT_EQ(Bytes("T.DIA").size(), 1u) << "the journal of the change under way";
  dir_.WriteFile("T.DIA", Bytes("T.DIA") + entry + tail);
  other.Kill();

  for (;;) {
    KeyStepForward(walker, 1, &record, &key);
    if (!EngineOk()) break;
    walked.push_back(key.str());
  }
  EXPECT_EQ(EngineError(), kErrStepPastEnd);
  ASSERT_EQ(walked.size(), 300u);
  EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end()));
  EXPECT_EQ(std::set<std::string>(walked.begin(), walked.end()).size(), 300u);
  EXPECT_EQ(Bytes("T.DIA").size(), 254u) << "the shared layout is back";
  EXPECT_EQ(TableCheck(walker), std::vector<std::string>());
}

}  // namespace
}  // namespace locking_testing
