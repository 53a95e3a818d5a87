/*
 * Runs the index checker over sound and deliberately damaged keyword files held in memory. A sound
 * index is built through AddKeyword and must be reported clean, with each word and its references
 * handed to the visitor. The damage tests overwrite single fields of the raw file and look for the
 * matching problem text. Their offsets follow from the layout: 4096 bucket slots of 4 bytes, then
 * the nodes from 16384 on.
 */
#include "common/host/keyword_index_check.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/host/keyword_index.h"
#include "common/host/keyword_index_format.h"
#include "platform/bytes.h"
#include "tests/support/memory_env.h"

namespace common {
namespace {

constexpr const char* kQx = "ALLFILES.QX";

class KeywordIndexCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(index_.Open(kQx), platform::kDosOk); }
  std::vector<uint8_t>& File() { return env_.Bytes(kQx); }
  KeywordIndexReport Check() { return CheckKeywordIndex(*index_.file()); }
  // Searches for a part of a line, so further problems caused by the same damage do not disturb a
  // test.
  bool Mentions(const KeywordIndexReport& report, std::string_view what) {
    for (const auto& line : report.problems) {
      if (line.find(what) != std::string::npos) return true;
    }
    return false;
  }

  testing_support::MemoryEnv env_;
  KeywordIndex index_{env_};
};

TEST_F(KeywordIndexCheckTest, SoundIndexPassesAndIsVisitedWhole) {
  std::mt19937 random(7);
  std::map<std::string, std::vector<int32_t>> model;
  for (int i = 0; i < 2000; ++i) {
    std::string word;
    for (int k = 0, n = 1 + static_cast<int>(random() % 6); k < n; ++k) {
      word += "ABYZ09"[random() % 6];
    }
    int32_t reference = 1 + static_cast<int32_t>(random() % 40);
    index_.AddKeyword(word, reference);
    auto& refs = model[word];
    // Mirrors AddKeyword: the newest reference stands first, and only a repeat of that newest one
    // is dropped.
    if (refs.empty() || refs.front() != reference) refs.insert(refs.begin(), reference);
  }
  std::map<std::string, std::vector<int32_t>> seen;
  KeywordIndexReport report = CheckKeywordIndex(
      *index_.file(), [&](std::string_view word, const std::vector<int32_t>& refs) {
        seen[std::string(word)] = refs;
      });
  // The message is built only on failure, so front() is not called on the empty list of a sound
  // index.
  EXPECT_TRUE(report.ok()) << report.problems.front();
  EXPECT_EQ(seen, model);
  EXPECT_EQ(report.words, model.size());
}

TEST_F(KeywordIndexCheckTest, FindsDamage) {
  index_.AddKeyword("ZIP", 1);
  index_.AddKeyword("ZIPPER", 2);
  index_.AddKeyword("ZIP", 3);
  ASSERT_TRUE(Check().ok());
  // A copy, not a reference; each case below starts again from it.
  const auto sound = File();

  // ZIPPER (after ZIP) moved to ZIP's "before" side: out of order.
  platform::StoreU32(&File()[16384], platform::LoadU32(&File()[16388]));
  // Clears the old link, or ZIPPER would hang under ZIP twice.
  platform::StoreU32(&File()[16388], 0);
  EXPECT_TRUE(Mentions(Check(), "out of order"));

  File() = sound;
  platform::StoreU32(&File()[16404 + 4], 16384);  // ZIPPER links back to ZIP
  EXPECT_TRUE(Mentions(Check(), "reached twice"));

  File() = sound;
  // Offset 12 of a node holds the position of its latest reference entry.
  platform::StoreU32(&File()[16384 + 12], 99999);  // reference entry beyond the end
  EXPECT_TRUE(Mentions(Check(), "out of range"));

  File() = sound;
  platform::StoreU32(&File()[4 * KeywordHash("DOS")], 16384);  // ZIP hung in DOS's bucket
  // Empties ZIP's own bucket, so that its nodes are reached by one path only and the wrong bucket
  // is the fault found.
  platform::StoreU32(&File()[4 * 3699], 0);
  EXPECT_TRUE(Mentions(Check(), "hangs in bucket"));

  File() = sound;
  // The high nibble is the number of shared characters and the low one the length of the suffix:
  // 33h becomes 93h, but ZIP has just 3 characters to share.
  File()[16404 + 16] = 0x93;  // ZIPPER shares 9 characters with ZIP
  EXPECT_TRUE(Mentions(Check(), "shares more"));

  File().resize(1000);
  EXPECT_TRUE(Mentions(Check(), "shorter than its bucket table"));
}

TEST_F(KeywordIndexCheckTest, KeepsAtMostAHundredProblems) {
  // Position 5 lies inside the bucket table, so 4096 slots are bad and the list must stop at its
  // limit.
  for (uint32_t bucket = 0; bucket < 4096; ++bucket) platform::StoreU32(&File()[4 * bucket], 5);
  KeywordIndexReport report = Check();
  EXPECT_EQ(report.problems.size(), KeywordIndexReport::kMaxProblems);
  EXPECT_TRUE(report.truncated);
}

}  // namespace
}  // namespace common
