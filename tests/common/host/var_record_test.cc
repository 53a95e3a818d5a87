/*
 * Stores records of varying length as chains of 316-byte sections and checks them on two levels:
 * through the calls that add, read, update and delete, and in the raw bytes of the data file. The
 * fixture opens a new table for each test and closes it afterwards. Adding a record yields a
 * reference, the number of its first section, and the other calls and the raw walk of the chain
 * all start from it. The engine's own counters, the highest section and the free chain, show
 * whether sections were reused or the file grew. Tests that patch the file or count its reads also
 * reopen the table.
 */
#include "common/host/var_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tests/support/delegating_env.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/fault_env.h"

namespace common {
namespace {

// The section length: 310 bytes of data, a 2-byte count at offset 310 and the 4-byte number of the
// next section at 312. A continuation gives its byte 0 to a leading 1, so it holds 309 bytes of
// data.
constexpr int32_t kL = 316;

// The record bytes 0, 1, 2, ... (mod 251, so sections never line up with the
// pattern by accident).
std::vector<uint8_t> Pattern(std::size_t length, uint8_t salt = 0) {
  std::vector<uint8_t> bytes(length);
  // The salt shifts the start: with salt 3 the bytes run 3, 4, 5, so two records of different salt
  // (below 251) differ at every position and a mix-up of their sections shows.
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>((i + salt) % 251);
  return bytes;
}

class VarRecordTest : public engine_testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Create("T", kL);
    table_ = Open("T");
    ASSERT_NE(table_, nullptr);
  }
  void TearDown() override {
    // The table is closed before the base fixture is torn down; the null test covers a SetUp that
    // failed before it had opened one.
    if (table_ != nullptr) engine::TableClose(&table_);
    EngineTest::TearDown();
  }
  // A failed ASSERT in here returns from this helper only, and the calling test runs on.
  void Reopen() {
    engine::TableClose(&table_);
    ASSERT_TRUE(engine::EngineOk()) << engine::EngineError();
    table_ = Open("T");
    ASSERT_NE(table_, nullptr);
  }

  int32_t Add(const std::vector<uint8_t>& bytes) {
    int32_t reference = 0;
    // The length goes in as 16 bits, so a pattern must stay below 65536 bytes.
    AddVarRecord(table_, &reference, bytes.data(), static_cast<uint16_t>(bytes.size()));
    EXPECT_TRUE(engine::EngineOk()) << engine::EngineError();
    return reference;
  }
  std::vector<uint8_t> Read(int32_t reference, uint16_t capacity = 1511) {
    std::vector<uint8_t> buffer(capacity);
    // The length works both ways: the capacity goes in, the number of bytes read comes out. A
    // failed read sets it to 0, so the caller gets an empty vector.
    uint16_t length = capacity;
    ReadVarRecord(table_, reference, buffer.data(), &length);
    buffer.resize(length);
    return buffer;
  }

  // The sections of the chain as stored in the data file: number, count,
  // leading byte.
  struct Section {
    int32_t number;
    int count;
    // In a first section this is the record's own first byte, in a continuation the marker 1.
    uint8_t lead;
  };
  std::vector<Section> Chain(int32_t reference) {
    std::string data = Bytes("T.DAT");
    std::vector<Section> chain;
    // Number 0 ends a chain, and the limit of 20 sections ends the walk of one that loops.
    for (int32_t n = reference; n != 0 && chain.size() < 20;) {
      // Section n starts at byte n * 316, section 2 at 632 for example; the first 316 bytes of the
      // file belong to no record.
      std::size_t at = static_cast<std::size_t>(n) * kL;
      if (data.size() < at + kL) break;
      const auto* section = reinterpret_cast<const uint8_t*>(data.data()) + at;
      chain.push_back({n, platform::LoadU16(section + kL - 6), section[0]});
      n = platform::LoadI32(section + kL - 4);
    }
    return chain;
  }
  std::vector<int> Counts(int32_t reference) {
    std::vector<int> counts;
    for (const Section& s : Chain(reference)) counts.push_back(s.count);
    return counts;
  }
  std::size_t SectionOffset(int32_t number, int field) const {
    return static_cast<std::size_t>(number) * kL + static_cast<std::size_t>(field);
  }
  // The data file's counters as the engine holds them.
  engine::RecordFigures Figures() {
    engine::RecordFigures figures;
    EXPECT_TRUE(engine::GetRecordFigures(table_, &figures));
    return figures;
  }

  engine::IsamTable* table_ = nullptr;
};

TEST_F(VarRecordTest, RecordsAreSplitIntoSectionsAndReadBackWhole) {
  struct Case {
    std::size_t length;
    std::vector<int> counts;
  };
  // The lengths sit on the section borders: 310 fills the first section and 311 spills one byte,
  // 619 (310 + 309) fills two and 620 opens a third. An empty record still takes one section, with
  // count 0. 1511 is 310 + 3 * 309 + 274.
  const Case cases[] = {
      {0, {0}},
      {1, {1}},
      {310, {310}},
      {311, {310, 1}},
      {619, {310, 309}},
      {620, {310, 309, 1}},
      {1511, {310, 309, 309, 309, 274}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::vector<uint8_t> bytes = Pattern(c.length);
    int32_t reference = Add(bytes);
    EXPECT_EQ(Counts(reference), c.counts);
    EXPECT_EQ(SectionsForLength(kL, static_cast<int32_t>(c.length)),
              static_cast<int32_t>(c.counts.size()));
    std::vector<Section> chain = Chain(reference);
    // The loop starts at 1 because the first section has no marker; its byte 0 is data.
    for (std::size_t i = 1; i < chain.size(); ++i) EXPECT_EQ(chain[i].lead, 1) << i;
    EXPECT_EQ(Read(reference), bytes);
  }
}

TEST_F(VarRecordTest, FirstSectionHoldsTheRecordsOwnFirstBytes) {
  std::vector<uint8_t> bytes = Pattern(311, 7);
  int32_t reference = Add(bytes);
  std::string data = Bytes("T.DAT");
  EXPECT_EQ(data.substr(SectionOffset(reference, 0), 310),
            std::string(bytes.begin(), bytes.begin() + 310));
  int32_t second = Chain(reference)[1].number;
  // The continuation's byte 0 is the marker, so the record's byte 310, here (310 + 7) % 251 = 66,
  // lies at its byte 1.
  EXPECT_EQ(static_cast<uint8_t>(data[SectionOffset(second, 1)]), bytes[310]);
  EXPECT_EQ(I32At("T.DAT", SectionOffset(second, kL - 4)), 0);
}

TEST_F(VarRecordTest, UpdateShrinksAChainInPlace) {
  int32_t reference = Add(Pattern(500));
  // 500 bytes are 310 + 190, so there is one continuation. The 200 bytes fit the first section,
  // and the continuation must become the head of the free chain while the reference stays valid.
  int32_t continuation = Chain(reference)[1].number;
  std::vector<uint8_t> shorter = Pattern(200, 3);
  UpdateVarRecord(table_, reference, shorter.data(), 200);
  ASSERT_TRUE(engine::EngineOk()) << engine::EngineError();
  EXPECT_EQ(Counts(reference), std::vector<int>{200});
  EXPECT_EQ(Read(reference), shorter);
  EXPECT_EQ(Figures().free_count, 1);
  EXPECT_EQ(Figures().free_head, continuation);
}

TEST_F(VarRecordTest, UpdateGrowsAChainInPlace) {
  // Neighbours on both sides would show a grown record that ran over into the next section.
  int32_t before = Add(Pattern(50));
  int32_t reference = Add(Pattern(200));
  int32_t after = Add(Pattern(60));
  std::vector<uint8_t> longer = Pattern(700, 9);
  UpdateVarRecord(table_, reference, longer.data(), 700);
  ASSERT_TRUE(engine::EngineOk()) << engine::EngineError();
  EXPECT_EQ(Counts(reference), (std::vector<int>{310, 309, 81}));
  Reopen();
  EXPECT_EQ(Read(reference), longer);
  EXPECT_EQ(Read(before), Pattern(50));
  EXPECT_EQ(Read(after), Pattern(60));
}

TEST_F(VarRecordTest, UpdateReplacesALongTailWithAnotherOne) {
  int32_t reference = Add(Pattern(1511));
  // 900 bytes need three sections: 310, 309 and 281.
  std::vector<uint8_t> replacement = Pattern(900, 5);
  UpdateVarRecord(table_, reference, replacement.data(), 900);
  ASSERT_TRUE(engine::EngineOk()) << engine::EngineError();
  EXPECT_EQ(Read(reference), replacement);
  // Two new continuation sections were stored, then the four old ones freed.
  EXPECT_EQ(Figures().highest, 7);
  // The old tail is freed only after the new one is stored, so none of its four sections is
  // reused: the highest number rises from 5 to 7 and all four stay free.
  EXPECT_EQ(Figures().free_count, 4);
}

TEST_F(VarRecordTest, ReadStopsAtTheCapacityAfterTheFirstSection) {
  std::vector<uint8_t> bytes = Pattern(1511);
  int32_t reference = Add(bytes);
  int32_t second = Chain(reference)[1].number;
  Reopen();
  // A second section that could not be read would fail the read: it is not.
  PatchI32("T.DAT", SectionOffset(second, kL - 6), 0x7FFFFFFF);
  // The patch begins at the count, which becomes 65535, far above the 309 a continuation can hold.
  // Capacities 100 and 310 end inside the first section and never meet it; 311 needs one byte more
  // and gets the error and no data at all.
  EXPECT_EQ(Read(reference, 100), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100));
  EXPECT_TRUE(engine::EngineOk());
  EXPECT_EQ(Read(reference, 310), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 310));
  EXPECT_TRUE(engine::EngineOk());
  EXPECT_TRUE(Read(reference, 311).empty());
  EXPECT_EQ(engine::EngineError(), kErrDamagedChain);
}

// The read takes the sections just below a record's first section in the
// same request; whatever those sections hold, only the chain's own sections
// are used, wherever they lie.
TEST_F(VarRecordTest, ChainsReadBackWholeWhereverTheirSectionsLie) {
  int32_t small_before = Add(Pattern(40, 1));
  int32_t grown = Add(Pattern(200, 2));
  int32_t single = Add(Pattern(300, 3));
  int32_t moved = Add(Pattern(1511, 4));
  int32_t small_after = Add(Pattern(10, 5));
  // A tail stored after its first section, and one rebuilt from freed
  // sections in another order.
  std::vector<uint8_t> grown_bytes = Pattern(1000, 6);
  UpdateVarRecord(table_, grown, grown_bytes.data(), 1000);
  ASSERT_TRUE(engine::EngineOk()) << engine::EngineError();
  std::vector<uint8_t> moved_bytes = Pattern(1300, 7);
  UpdateVarRecord(table_, moved, moved_bytes.data(), 1300);
  ASSERT_TRUE(engine::EngineOk()) << engine::EngineError();
  // Makes sure the layout is the one meant, a tail above its first section; otherwise the reads
  // below would prove less than they seem to.
  ASSERT_GT(Chain(grown)[1].number, grown);
  Reopen();
  EXPECT_EQ(Read(small_before), Pattern(40, 1));
  EXPECT_EQ(Read(grown), grown_bytes);
  EXPECT_EQ(Read(single), Pattern(300, 3));
  EXPECT_EQ(Read(moved), moved_bytes);
  EXPECT_EQ(Read(small_after), Pattern(10, 5));
  // A capacity of 700 ends inside the third of five sections: 310 + 309 + 81.
  EXPECT_EQ(Read(moved, 700), std::vector<uint8_t>(moved_bytes.begin(), moved_bytes.begin() + 700));
}

TEST_F(VarRecordTest, AChainStoredInOneGoIsReadWithOneRequest) {
  testing_support::FaultEnv counting;
  testing_support::ScopedEnv scoped(&counting);
  Add(Pattern(20));
  int32_t whole = Add(Pattern(1511));
  int32_t grown = Add(Pattern(100));
  Add(Pattern(20));
  std::vector<uint8_t> grown_bytes = Pattern(700, 1);
  UpdateVarRecord(table_, grown, grown_bytes.data(), 700);
  ASSERT_TRUE(engine::EngineOk()) << engine::EngineError();
  // The table was opened before the counting Env was installed, so it is opened again under it
  // before any read is counted.
  Reopen();
  struct Case {
    int32_t reference;
    std::vector<uint8_t> bytes;
    uint64_t requests;
  };
  // The grown record's tail lies above its first section: one request for
  // the first section (with the sections below it), one per tail section.
  const Case cases[] = {{whole, Pattern(1511), 1}, {grown, grown_bytes, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    // The counter runs on through the test, so each case takes the difference. The 700 bytes of
    // the grown record are 310 + 309 + 81, hence one request plus two.
    uint64_t before = counting.Calls(testing_support::FaultOp::kRead, "*.DAT");
    EXPECT_EQ(Read(c.reference), c.bytes);
    EXPECT_EQ(counting.Calls(testing_support::FaultOp::kRead, "*.DAT") - before, c.requests);
  }
}

TEST_F(VarRecordTest, DeletePutsEverySectionIntoTheFreeChain) {
  int32_t keep = Add(Pattern(20));
  int32_t reference = Add(Pattern(1511));
  std::vector<Section> chain = Chain(reference);
  ASSERT_EQ(chain.size(), 5u);
  DeleteVarRecord(table_, reference);
  ASSERT_TRUE(engine::EngineOk()) << engine::EngineError();
  EXPECT_EQ(Figures().free_count, 5);
  EXPECT_EQ(Figures().highest, 6);
  // The freed sections come back one by one before the file grows.
  std::vector<int32_t> reused;
  for (int i = 0; i < 5; ++i) reused.push_back(Add(Pattern(10)));
  // Both lists are sorted because the order in which the free chain gives its sections back is not
  // what is tested.
  std::sort(reused.begin(), reused.end());
  std::vector<int32_t> freed;
  for (const Section& s : chain) freed.push_back(s.number);
  std::sort(freed.begin(), freed.end());
  EXPECT_EQ(reused, freed);
  EXPECT_EQ(Figures().highest, 6);
  EXPECT_EQ(Read(keep), Pattern(20));
}

TEST_F(VarRecordTest, RemovingAChainReadsEachNextNumberOnce) {
  testing_support::FaultEnv counting;
  testing_support::ScopedEnv scoped(&counting);
  Reopen();
  int32_t deleted = Add(Pattern(1511));
  int32_t updated = Add(Pattern(1511, 1));
  struct Case {
    const char* what;
    std::function<void()> change;
    uint64_t reads;  // of the data file
  };
  std::vector<uint8_t> shorter = Pattern(100, 2);
  // A five-section chain costs five reads either way; following it once to check it and again to
  // free it would show as more.
  const Case cases[] = {
      {"delete", [&] { DeleteVarRecord(table_, deleted); }, 5},
      // The first section's next number, then the four of the old tail.
      {"update", [&] { UpdateVarRecord(table_, updated, shorter.data(), 100); }, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint64_t before = counting.Calls(testing_support::FaultOp::kRead, "*.DAT");
    c.change();
    ASSERT_TRUE(engine::EngineOk()) << engine::EngineError();
    EXPECT_EQ(counting.Calls(testing_support::FaultOp::kRead, "*.DAT") - before, c.reads);
  }
  // Five sections from the deletion and four from the old tail; the updated record keeps its first
  // section.
  EXPECT_EQ(Figures().free_count, 9);
  EXPECT_EQ(Read(updated), shorter);
}

// Damaged chains end the read with an error, within the buffers, and a
// deletion or update over them changes nothing.
TEST_F(VarRecordTest, DamagedChainsEndWithAnError) {
  struct Case {
    const char* what;
    int section;  // which section of a five-section chain to damage
    int field;    // offset in the section
    int32_t value;
    // A count is patched as two bytes, so that the next number right behind it stays intact.
    bool as_u16;
    bool read_fails = true;  // false: the whole record lies before the damage
  };
  // A loop in the last section does not fail the read, which has its 1511 bytes by then and needs
  // no next section. A deletion follows the chain to its end and does meet it.
  const Case cases[] = {
      {"fourth section loops back to the second", 3, kL - 4, -2, false},  // -2: chain[1]
      {"last section loops back to the second", 4, kL - 4, -2, false, false},
      {"section points at itself", 2, kL - 4, -3, false},  // -3: itself
      {"first section count above 310", 0, kL - 6, 311, true},
      {"continuation count above 309", 3, kL - 6, 310, true},
      {"next past the highest record", 1, kL - 4, 1000, false},
      {"negative next", 1, kL - 4, -7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new table, so the damage of one cannot reach the next.
    TearDown();
    SetUp();
    int32_t reference = Add(Pattern(1511));
    std::vector<Section> chain = Chain(reference);
    ASSERT_EQ(chain.size(), 5u);
    // The file is patched while the table is closed, so the table opened next starts from the
    // damaged bytes.
    engine::TableClose(&table_);
    int32_t value = c.value == -2   ? chain[1].number
                    : c.value == -3 ? chain[c.section].number
                                    : c.value;
    std::size_t at = SectionOffset(chain[c.section].number, c.field);
    if (c.as_u16) {
      // Low byte first: 311 is stored as 0x37, 0x01.
      Patch("T.DAT", at, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
    } else {
      PatchI32("T.DAT", at, value);
    }
    std::string stored = Bytes("T.DAT");
    table_ = Open("T");
    ASSERT_NE(table_, nullptr);

    std::vector<uint8_t> buffer(1511, 0xEE);
    uint16_t length = 1511;
    ReadVarRecord(table_, reference, buffer.data(), &length);
    if (c.read_fails) {
      EXPECT_FALSE(engine::EngineOk());
      EXPECT_EQ(engine::EngineError(), kErrDamagedChain);
      // The sections before the damage were sound, yet the caller is given no part of the record.
      EXPECT_EQ(length, 0);
    } else {
      EXPECT_TRUE(engine::EngineOk());
      EXPECT_EQ(buffer, Pattern(1511));
    }

    if (!c.as_u16) {  // counts do not matter to a deletion
      DeleteVarRecord(table_, reference);
      EXPECT_EQ(engine::EngineError(), kErrDamagedChain);
      std::vector<uint8_t> shorter = Pattern(100);
      UpdateVarRecord(table_, reference, shorter.data(), 100);
      EXPECT_EQ(engine::EngineError(), kErrDamagedChain);
      // Even with the damage in the last section, none of the four before it may be freed.
      EXPECT_EQ(Figures().free_count, 0);
      engine::TableClose(&table_);
      // Compared after the close, so that anything written by closing counts too. The first
      // section must also be unchanged, although the 100 new bytes would fit it.
      EXPECT_EQ(Bytes("T.DAT"), stored);
      table_ = Open("T");
    }
  }
}

TEST_F(VarRecordTest, ReferencesOutsideTheTableAreRefused) {
  Add(Pattern(10));
  // The table holds section 1 only: 0 is the end mark of a chain, and 2 is the first number past
  // the highest.
  for (int32_t reference : {0, -1, 2, 1000}) {
    SCOPED_TRACE(reference);
    EXPECT_TRUE(Read(reference).empty());
    EXPECT_EQ(engine::EngineError(), kErrDamagedChain);
    DeleteVarRecord(table_, reference);
    EXPECT_EQ(engine::EngineError(), kErrDamagedChain);
  }
  std::vector<uint8_t> bytes(10);
  uint16_t length = 10;
  // Reference 1 is valid in the open table, so the missing table alone causes this error, which
  // differs from that of a damaged chain.
  ReadVarRecord(nullptr, 1, bytes.data(), &length);
  EXPECT_EQ(engine::EngineError(), engine::kErrBadTable);
}

}  // namespace
}  // namespace common
