// Add, Update, Delete and the walks of the file database against a model of
// what it should hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/host/file_database.h"
#include "common/host/file_record.h"
#include "engine/engine.h"
#include "engine/table_check.h"
#include "tests/support/delegating_env.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fatal_capture.h"

namespace common {
namespace {

using hostdb_testing::FatalCapture;
using Entry = std::pair<std::string, int32_t>;  // key text, reference

// A small deterministic generator (the same records on every run).
class Generator {
 public:
  explicit Generator(uint32_t seed) : state_(seed) {}
  // A linear congruential step; the unsigned product wraps at 32 bits, which is defined. The low
  // eight bits are dropped because in such a generator they repeat after short cycles. The
  // remaining 24 bits reach 16777215, well above the largest bound used here, 5000000. `bound`
  // must not be 0, and the result lies in 0 to bound - 1.
  uint32_t Next(uint32_t bound) {
    state_ = state_ * 1103515245u + 12345u;
    return (state_ >> 8) % bound;
  }

 private:
  uint32_t state_;
};

// Draws nine numbers from `g` for each record, each in its own statement so that their order is
// fixed. A draw added, removed or moved here changes the later fields of this record and all
// records made after it from the same generator.
FileRecord MakeRecord(Generator& g, int serial) {
  FileRecord r;
  char name[16];
  // Serial 7 gives "F00007.ZIP" or "F00007.arj", ten characters and the terminator. Different
  // serials give different names, so generated records never meet on key 1. The lower-case ending
  // makes the case handling of names and words matter.
  std::snprintf(name, sizeof name, "F%05d.%s", serial, g.Next(2) ? "ZIP" : "arj");
  r.SetName(name);
  r.SetArea(static_cast<int16_t>(1 + g.Next(6)));
  r.SetSize(static_cast<int32_t>(g.Next(5000000)));
  r.SetDate(static_cast<uint16_t>(34000 + g.Next(3000)));
  r.SetTime(static_cast<int32_t>(g.Next(86400)));
  // The choices include no sort text at all and two spellings of one word that differ only in
  // case.
  static const char* const kSorts[] = {"", "GAMES", "utilities", "Games", "TEXT FILES"};
  r.SetSortText(kSorts[g.Next(5)]);
  r.SetSortNumber(static_cast<int32_t>(g.Next(4)));
  r.SetText("Serial " + std::to_string(serial) + " shareware release");
  r.SetDownloads(static_cast<uint16_t>(g.Next(60000)));
  // Serials 17 apart share a keyword: 3 and 20 both get "KW3", so one word leads to several
  // records.
  r.SetKeyword(0, "KW" + std::to_string(serial % 17));
  // Long texts of every chain length, from none to the largest.
  static const std::size_t kLongTexts[] = {0, 0, 1, 100, 309, 310, 700, 1201};
  std::vector<uint8_t> long_text(kLongTexts[g.Next(8)]);
  for (std::size_t i = 0; i < long_text.size(); ++i) {
    // The alphabet starts at a letter given by the serial: serial 1 begins "bcd", serial 2 "cde".
    // Bytes taken from a neighbouring record's text therefore differ at each position.
    long_text[i] = static_cast<uint8_t>('a' + (i + static_cast<std::size_t>(serial)) % 26);
  }
  r.SetLongText(long_text);
  return r;
}

class LockedOperationsTest : public engine_testing::EngineTest {
 protected:
  // A failed ASSERT inside Open counts as a fatal failure of SetUp, and gtest then does not run
  // the test body, so Db() is not reached without a database.
  void SetUp() override {
    EngineTest::SetUp();
    Open();
  }
  // The database is closed before the base fixture is taken down. This also runs after tests that
  // have closed the fixture's database themselves and worked with one of their own.
  void TearDown() override {
    CloseFileDatabase();
    EngineTest::TearDown();
  }
  void Open() {
    FileDatabaseSettings settings;
    settings.file_db_path = dir_.path() + "/";
    ASSERT_TRUE(OpenFileDatabase(settings));
  }
  void Reopen() {
    CloseFileDatabase();
    Open();
  }
  // Asks for the current database at each call, so that no reference to it is kept across a
  // Reopen.
  FileDatabase& Db() { return *CurrentFileDatabase(); }

  // Adds a record that must be new and returns its reference, which the tests use as the key of
  // the model. The checks are EXPECT because gtest's ASSERT can only be used in functions that
  // return void.
  int32_t Add(const FileRecord& record) {
    int32_t reference = 0;
    EXPECT_TRUE(Db().Add(&reference, record.data()));
    EXPECT_TRUE(engine::EngineOk()) << engine::EngineError();
    return reference;
  }

  // Every entry of index `n`, in the order of the walk.
  std::vector<Entry> Walk(int n) {
    std::vector<Entry> entries;
    // NextEntry goes on from where the index stands, so without the rewind a second walk would not
    // begin at the first entry.
    Db().RewindIndex(n);
    int32_t reference = 0;
    KeyText key;
    while (Db().NextEntry(n, &reference, &key)) entries.emplace_back(key.str(), reference);
    return entries;
  }

  // The indexes, the records and the table's structure match the model.
  void ExpectHolds(const std::map<int32_t, FileRecord>& model) {
    for (int n = 1; n <= 4; ++n) {
      SCOPED_TRACE("index " + std::to_string(n));
      std::vector<Entry> expected;
      for (const auto& [reference, record] : model) {
        // The expected key text is built from the model's record, not read from the table, so an
        // entry left over from before an update shows up as a difference.
        expected.emplace_back(BuildFileKey(record, n).str(), reference);
      }
      std::vector<Entry> walked = Walk(n);
      // The order is judged on the key text alone and before the sorts below, which would hide a
      // wrong order. Entries with equal text may come in either order.
      EXPECT_TRUE(std::is_sorted(walked.begin(), walked.end(),
                                 [](const Entry& a, const Entry& b) { return a.first < b.first; }));
      // Both lists are sorted by text and then by reference, so that entries with equal text line
      // up whatever order the walk gave them.
      std::sort(expected.begin(), expected.end());
      std::sort(walked.begin(), walked.end());
      EXPECT_EQ(walked, expected);
      EXPECT_EQ(Db().EntryCount(n), static_cast<int32_t>(model.size()));
    }
    for (const auto& [reference, record] : model) {
      FileRecord back;
      Db().ReadRecord(reference, back.data());
      ASSERT_TRUE(engine::EngineOk()) << reference;
      // Only the bytes the record uses are compared; what lies behind them in the buffer does not
      // count.
      std::size_t length = record.RecordLength();
      EXPECT_EQ(std::memcmp(back.data(), record.data(), length), 0) << reference;
      // The name is itself a word of the keyword index and is looked up in upper case:
      // "F00001.arj" is found as "F00001.ARJ".
      std::string word = record.Name().str();
      std::transform(word.begin(), word.end(), word.begin(),
                     [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
      std::vector<int32_t> references = Db().keyword_file().References(word);
      EXPECT_NE(std::find(references.begin(), references.end(), reference), references.end())
          << word;
    }
    // TableCheck returns a list of what it found, so an empty list is the good outcome. The depth
    // of 0 shows that the operations before released the table lock as often as they took it.
    EXPECT_EQ(engine::TableCheck(Db().table()), std::vector<std::string>{});
    EXPECT_EQ(Db().lock_depth(), 0);
    EXPECT_TRUE(FatalCapture::reports().empty());
  }

  FatalCapture fatal_;
};

TEST_F(LockedOperationsTest, RoundTripOfGeneratedRecordsKeepsTheIndexesInStep) {
  Generator g(20261222);
  std::map<int32_t, FileRecord> model;
  for (int serial = 0; serial < 300; ++serial) {
    FileRecord record = MakeRecord(g, serial);
    int32_t reference = Add(record);
    // A reference handed out twice would overwrite an entry of the model, and the lost record
    // would go unnoticed.
    ASSERT_EQ(model.count(reference), 0u);
    model[reference] = record;
  }
  ExpectHolds(model);

  // Updates of every kind: size only, date and time, name, long text (chains
  // grow and shrink), sort text.
  int step = 0;
  // The walk goes by rising reference and the five kinds take turns, so each is applied to 60 of
  // the 300 records. `record` refers to the model's own entry.
  for (auto& [reference, record] : model) {
    FileRecord changed = record;
    switch (step++ % 5) {
      case 0:
        changed.SetSize(changed.Size() + 1);
        break;
      case 1:
        changed.SetDate(static_cast<uint16_t>(changed.Date() + 1));
        break;
      case 2:
        // "F00002.ZIP" becomes "N00002.ZIP": the digits keep it unique, and no other name begins
        // with N.
        changed.SetName("N" + record.Name().str().substr(1));
        break;
      case 3:
        // A wholly new record except for name and area, which are put back so that key 1 stays the
        // same. `step` has already been raised here, so the fourth record gets serial 1004.
        changed = MakeRecord(g, 1000 + step);
        changed.SetName(record.Name().view());
        changed.SetArea(record.Area());
        break;
      case 4:
        changed.SetSortText("ZZ TOP");
        break;
    }
    Db().Update(reference, record.data(), changed.data());
    ASSERT_TRUE(engine::EngineOk()) << engine::EngineError();
    // The model takes the new record only now, because Update needs the old one to know what is
    // stored.
    record = changed;
  }
  ExpectHolds(model);

  // Delete every third record.
  for (auto it = model.begin(); it != model.end();) {
    if (it->first % 3 == 0) {
      // Delete is given the record as it is stored, since the keys to remove are built from it.
      // The last test shows what a differing record leads to.
      Db().Delete(it->first, it->second.data());
      ASSERT_TRUE(engine::EngineOk()) << engine::EngineError();
      it = model.erase(it);
    } else {
      ++it;
    }
  }
  ExpectHolds(model);
  // The same checks once more after closing and opening, so that they rest on the files and not on
  // what was held in memory.
  Reopen();
  ExpectHolds(model);
}

TEST_F(LockedOperationsTest, AddOfAPresentPrimaryKeyChangesNothing) {
  Generator g(7);
  FileRecord first = MakeRecord(g, 1);
  int32_t stored = Add(first);
  // The table is closed and opened once before its bytes are taken, so that anything a plain
  // opening and closing settles is already in them.
  Reopen();
  CloseFileDatabase();
  const std::string files[] = {"ALLFILES.DAT", "ALLFILES.IX", "ALLFILES.QX"};
  std::vector<std::string> before;
  // Read while the database is closed, when no change is still waiting to be written.
  for (const auto& f : files) before.push_back(Bytes(f));
  Open();

  FileRecord twin = MakeRecord(g, 2);  // other words, other keys 3 and 4
  // Area and name make up key 1, so the twin collides there although its other fields differ.
  twin.SetName(first.Name().view());
  twin.SetArea(first.Area());
  int32_t reference = 0;
  EXPECT_FALSE(Db().Add(&reference, twin.data()));
  // A refused addition still tells the caller which record holds the key.
  EXPECT_EQ(reference, stored);
  EXPECT_EQ(Db().lock_depth(), 0);
  CloseFileDatabase();
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(Bytes(files[i]), before[i]) << files[i];
  EXPECT_TRUE(FatalCapture::reports().empty());
}

TEST_F(LockedOperationsTest, WalkOverAnEmptyTableEndsAtOnce) {
  int32_t reference = -5;
  KeyText key;
  Db().RewindIndex(1);
  // The end of the walk is an ordinary outcome: NextEntry returns false and nothing fatal is
  // reported.
  EXPECT_FALSE(Db().NextEntry(1, &reference, &key));
  EXPECT_EQ(Db().EntryCount(2), 0);
  EXPECT_TRUE(FatalCapture::reports().empty());
}

TEST_F(LockedOperationsTest, SeekFindsTheFirstEntryAtOrAfterTheKey) {
  Generator g(3);
  FileRecord a = MakeRecord(g, 10);
  a.SetName("ALPHA.ZIP");
  a.SetArea(2);
  FileRecord b = MakeRecord(g, 11);
  b.SetName("BETA.ZIP");
  b.SetArea(1);
  Add(a);
  int32_t beta = Add(b);
  int32_t reference = 0;
  // "B" with area 0 sorts after "ALPHA.ZIP" and before "BETA.ZIP", so the seek lands on the second
  // record and replaces `key` with the key found there.
  KeyText key = NameAreaKey("B", 0);
  Db().SeekEntry(2, &reference, &key);
  ASSERT_TRUE(engine::EngineOk());
  EXPECT_EQ(reference, beta);
  EXPECT_EQ(key, NameAreaKey(b));
  // "C" lies behind both names. The seek then has no entry to give, which shows in the engine's
  // status and not as a fatal report.
  key = NameAreaKey("C", 0);
  Db().SeekEntry(2, &reference, &key);
  EXPECT_FALSE(engine::EngineOk());
  EXPECT_TRUE(FatalCapture::reports().empty());
}

TEST_F(LockedOperationsTest, UpdateByPrimaryKeyComparesWithTheStoredRecord) {
  Generator g(11);
  FileRecord stored = MakeRecord(g, 1);
  int32_t reference = Add(stored);

  // The caller's old buffer is stale: only its key 1 (area and name) counts.
  FileRecord old_buffer;
  old_buffer.SetName(stored.Name().view());
  old_buffer.SetArea(stored.Area());
  FileRecord changed = stored;
  changed.SetDate(static_cast<uint16_t>(stored.Date() + 3));
  changed.SetTime(5);
  Db().UpdateByPrimaryKey(old_buffer.data(), changed.data());
  ASSERT_TRUE(engine::EngineOk()) << engine::EngineError();
  // The call has filled the caller's old buffer with the stored record, so the buffer is an output
  // as well as an input.
  EXPECT_EQ(std::memcmp(old_buffer.data(), stored.data(), stored.RecordLength()), 0);
  ExpectHolds({{reference, changed}});

  FileRecord missing;
  missing.SetName("NOSUCH.ZIP");
  missing.SetArea(1);
  FileRecord other = missing;
  other.SetSize(99);
  // With no record under key 1 the update ends with the engine's error status, the lock released
  // and the table as it was.
  Db().UpdateByPrimaryKey(missing.data(), other.data());
  EXPECT_FALSE(engine::EngineOk());
  EXPECT_EQ(Db().lock_depth(), 0);
  ExpectHolds({{reference, changed}});
}

TEST_F(LockedOperationsTest, UpdateAddsOnlyTheNewWords) {
  Generator g(5);
  FileRecord record = MakeRecord(g, 1);
  record.SetText("old words only");
  int32_t reference = Add(record);
  FileRecord changed = record;
  changed.SetText("old words and SPARKLING new ones");
  Db().Update(reference, record.data(), changed.data());
  auto& index = Db().keyword_file();
  // Comparing with a list of one element also fails when the same reference is listed twice.
  EXPECT_EQ(index.References("SPARKLING"), std::vector<int32_t>{reference});
  EXPECT_EQ(index.References("OLD"), std::vector<int32_t>{reference});  // not added twice
}

// Records which byte ranges of the index file are written.
class WriteRecordingEnv : public testing_support::DelegatingEnv {
 public:
  struct Write {
    uint64_t offset;
    std::size_t count;
  };
  // Kept in the environment and not in the file object, so that the list can still be read after
  // the database has closed its files.
  std::vector<Write> index_writes;

  uint16_t OpenFile(std::string_view dos_path, platform::OpenAccess access,
                    std::unique_ptr<platform::File>* file) override {
    // The real file is opened first. Only a successful opening of a name ending in ".IX" is
    // wrapped; a failure and the table's other files pass through unchanged.
    uint16_t result = DelegatingEnv::OpenFile(dos_path, access, file);
    if (result == 0 && dos_path.ends_with(".IX")) {
      *file = std::make_unique<RecordingFile>(std::move(*file), &index_writes);
    }
    return result;
  }

 private:
  class RecordingFile : public platform::File {
   public:
    // Takes over the inner file but only borrows the list, so the environment must outlive the
    // files opened through it.
    RecordingFile(std::unique_ptr<platform::File> inner, std::vector<Write>* writes)
        : inner_(std::move(inner)), writes_(writes) {}
    uint16_t ReadAt(uint64_t offset, void* buffer, std::size_t count, std::size_t* done) override {
      return inner_->ReadAt(offset, buffer, count, done);
    }
    uint16_t WriteAt(uint64_t offset, const void* buffer, std::size_t count,
                     std::size_t* done) override {
      // Noted before the write is made, so an attempt counts even if it fails.
      writes_->push_back({offset, count});
      return inner_->WriteAt(offset, buffer, count, done);
    }
    uint16_t Size(uint64_t* size) override { return inner_->Size(size); }
    uint16_t Truncate(uint64_t size) override { return inner_->Truncate(size); }
    uint16_t Sync() override { return inner_->Sync(); }
    uint16_t Lock(uint64_t offset, uint64_t length) override {
      return inner_->Lock(offset, length);
    }
    uint16_t Unlock(uint64_t offset, uint64_t length) override {
      return inner_->Unlock(offset, length);
    }
    uint16_t Close() override { return inner_->Close(); }
    const std::string& Name() const override { return inner_->Name(); }

   private:
    std::unique_ptr<platform::File> inner_;
    std::vector<Write>* writes_;
  };
};

TEST_F(LockedOperationsTest, UpdateTouchesOnlyTheKeysWhoseTextChanged) {
  Generator g(9);
  std::map<int32_t, FileRecord> model;
  for (int serial = 0; serial < 40; ++serial) {
    FileRecord record = MakeRecord(g, serial);
    model[Add(record)] = record;
  }
  // Closed here so that each case below opens the files anew through its own recording
  // environment.
  CloseFileDatabase();

  struct Case {
    const char* what;
    void (*change)(FileRecord&);
    std::vector<int> touched;  // indexes whose pages or headers are written
  };
  const Case cases[] = {
      {"size", [](FileRecord& r) { r.SetSize(r.Size() + 100); }, {}},
      {"downloads and long text",
       [](FileRecord& r) {
         r.SetDownloads(1);
         r.SetLongText(std::vector<uint8_t>(900, 'z'));
       },
       {}},
      {"date", [](FileRecord& r) { r.SetDate(static_cast<uint16_t>(r.Date() + 1)); }, {3}},
      {"sort text", [](FileRecord& r) { r.SetSortText("NEW SORT"); }, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteRecordingEnv env;
    testing_support::ScopedEnv scoped(&env);
    Open();
    // The 18th record by reference, the same one in each case. Its changes add up because the
    // model's entry is replaced after each update.
    auto& [reference, record] = *std::next(model.begin(), 17);
    FileRecord changed = record;
    c.change(changed);
    Db().Update(reference, record.data(), changed.data());
    ASSERT_TRUE(engine::EngineOk());
    record = changed;
    // The layout can only be asked for while the table is open, so it is copied out before the
    // close.
    engine::TableShape shape;
    ASSERT_TRUE(engine::GetTableShape(Db().table(), &shape));
    std::vector<int> section_offsets;
    for (int n = 1; n <= 4; ++n) section_offsets.push_back(shape.index[n].section_offset);
    const int32_t row_size = shape.row_size;
    // Closed before the writes are looked at, so those made at closing count too. An empty
    // `touched` therefore means no write to the index file from opening to closing.
    CloseFileDatabase();

    std::vector<int> touched;
    for (const auto& w : env.index_writes) {
      // The file is a run of rows, each with one section per index in the order 1 to 4. With
      // sections at 0, 100, 200 and 300 and rows of 400 bytes, a write at 650 falls at 250 in its
      // row; the loop goes from 4 down to 3 and stops, as 250 is not below 200. Only the start of
      // a write is looked at.
      auto in_row = static_cast<int32_t>(w.offset % static_cast<uint64_t>(row_size));
      int n = 4;
      while (n > 1 && in_row < section_offsets[static_cast<std::size_t>(n - 1)]) --n;
      if (std::find(touched.begin(), touched.end(), n) == touched.end()) touched.push_back(n);
    }
    std::sort(touched.begin(), touched.end());
    EXPECT_EQ(touched, c.touched);
  }
  // Opened without the recording environment, to check that the sparing updates still left all
  // four indexes right.
  Open();
  ExpectHolds(model);
}

// A database whose key 4 is empty for records without a sort text.
class SparseKeyDatabase : public FileDatabase {
 public:
  KeyText BuildKey(const uint8_t* record, int key_number) override {
    // The view covers 1511 bytes, so `record` must point to a buffer at least that long. An empty
    // KeyText stands for "no entry in this index".
    FileRecord view = FileRecord::FromBytes(std::span<const uint8_t>(record, 1511));
    if (key_number == 4 && view.SortText().empty()) return KeyText();
    return FileDatabase::BuildKey(record, key_number);
  }
};

TEST_F(LockedOperationsTest, EmptyKeyTextGetsNoEntryAndNoRemoval) {
  // The fixture's plain database gives way to one with its own BuildKey over the same directory.
  CloseFileDatabase();
  SparseKeyDatabase db;
  FileDatabaseSettings settings;
  settings.file_db_path = dir_.path() + "/";
  ASSERT_TRUE(db.Init(settings));
  Generator g(1);
  FileRecord record = MakeRecord(g, 1);
  record.SetSortText("");
  int32_t reference = 0;
  ASSERT_TRUE(db.Add(&reference, record.data()));
  EXPECT_EQ(db.EntryCount(1), 1);
  EXPECT_EQ(db.EntryCount(4), 0);
  FileRecord changed = record;
  changed.SetSize(1);
  // Key 4 is empty before and after, so Update has nothing to remove or add there. Delete must
  // likewise pass over it: looking for an entry that was never made would end in a fatal report.
  db.Update(reference, record.data(), changed.data());
  db.Delete(reference, changed.data());
  EXPECT_TRUE(engine::EngineOk()) << engine::EngineError();
  EXPECT_EQ(db.EntryCount(1), 0);
  EXPECT_TRUE(FatalCapture::reports().empty());
}

// Outcomes that the retry check accepts but a compound change cannot go on
// with end in the change's own fatal report.
TEST_F(LockedOperationsTest, KeysThatCannotBeChangedAreFatalWithTheChangesOwnWords) {
  Generator g(21);
  FileRecord first = MakeRecord(g, 1);
  first.SetName("SAME.ZIP");
  first.SetArea(1);
  int32_t first_reference = Add(first);

  // Adding a record whose key 1 is new but whose key 2 is taken: the record
  // and key 1 are stored, key 2 cannot be.
  {
    class SameKeyTwo : public FileDatabase {
     public:
      KeyText BuildKey(const uint8_t* record, int key_number) override {
        // The first record added through this class takes the text in index 2; the next has a free
        // key 1 but meets a duplicate at key 2.
        if (key_number == 2) return KeyText("ALWAYS THE SAME");
        return FileDatabase::BuildKey(record, key_number);
      }
    };
    CloseFileDatabase();
    SameKeyTwo db;
    FileDatabaseSettings settings;
    settings.file_db_path = dir_.path() + "/";
    ASSERT_TRUE(db.Init(settings));
    FileRecord a = MakeRecord(g, 2);
    FileRecord b = MakeRecord(g, 3);
    int32_t reference = 0;
    ASSERT_TRUE(db.Add(&reference, a.data()));
    EXPECT_TRUE(FatalCapture::reports().empty());
    // The result is not judged: in a program the fatal report would have ended the run, while the
    // capture lets the call return.
    db.Add(&reference, b.data());
    ASSERT_EQ(FatalCapture::reports().size(), 1u);
    EXPECT_EQ(FatalCapture::reports()[0].message, "FILE DATABASE : Unable to add key to index!");
    EXPECT_EQ(FatalCapture::reports()[0].code, static_cast<int16_t>(engine::kErrDuplicateEntry));
  }
  // The addition stopped after its record and key 1: outside save mode the
  // table keeps InUseFlag set, and the next open asks for a repair.
  EXPECT_EQ(dir_.ReadFile("ALLFILES.DAT").at(20), '\1');
  FileDatabaseSettings settings;
  settings.file_db_path = dir_.path() + "/";
  EXPECT_FALSE(OpenFileDatabase(settings));
  // Emptied so that the count further down covers the deletion alone.
  FatalCapture::reports().clear();

  // Deleting with a record whose keys are not all in the indexes (a table
  // of its own).
  dir_.WriteFile("OTHER/MARK", "");
  settings.file_db_path = dir_.Join("OTHER") + "/";
  ASSERT_TRUE(OpenFileDatabase(settings));
  // The new table hands out its own references, so the earlier one must not be used here.
  first_reference = Add(first);
  FileRecord wrong = first;
  wrong.SetDate(static_cast<uint16_t>(first.Date() + 1));  // key 3 differs from the stored one
  // The keys to remove come from the record passed in, so the shifted date asks index 3 for an
  // entry it does not hold.
  Db().Delete(first_reference, wrong.data());
  ASSERT_EQ(FatalCapture::reports().size(), 1u);
  EXPECT_EQ(FatalCapture::reports()[0].message, "FILE DATABASE : Unable to delete key from index!");
  EXPECT_EQ(FatalCapture::reports()[0].code, static_cast<int16_t>(engine::kErrRemoveNoEntry));
}

}  // namespace
}  // namespace common
