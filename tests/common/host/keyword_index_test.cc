/*
 * Tests the keyword index down to the bytes of its file. A word's hash picks one of 4096 slots,
 * which leads to a binary tree of nodes; a node links to smaller and larger words, stores its
 * newest reference and points to a chain of packed older ones. New data goes to the end of the
 * file before anything links to it, and the failure tests rest on that order. Further groups cover
 * opening, the lock with its retries, and damaged files, where a walk must end and an insertion
 * must leave the file as it was.
 */
#include "common/host/keyword_index.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/host/keyword_index_format.h"
#include "platform/bytes.h"
#include "tests/common/host/file_lock_hooks.h"
#include "tests/support/hex_text.h"
#include "tests/support/memory_env.h"

namespace common {
namespace {

constexpr const char* kQx = "C:\\WC40\\ALLFILES.QX";

using testing_support::Hex;

class KeywordIndexTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(index_.Open(kQx), platform::kDosOk); }
  std::vector<uint8_t>& File() { return env_.Bytes(kQx); }
  // Reads a little-endian link or position straight from the file, past the index's own code.
  uint32_t U32At(std::size_t offset) { return platform::LoadU32(&File()[offset]); }

  testing_support::MemoryEnv env_;
  KeywordIndex index_{env_};
};

TEST(KeywordFormatTest, HashValues) {
  // ZIP and ZIPPER share a hash, and the tests below use this to get two nodes into one tree.
  const std::pair<const char*, uint16_t> cases[] = {
      {"A", 433}, {"DOS", 2959}, {"GAMES", 1522}, {"ZIP", 3699}, {"ZIPPER", 3699},
  };
  for (const auto& [word, hash] : cases) EXPECT_EQ(KeywordHash(word), hash) << word;
}

TEST(KeywordFormatTest, RefEntryBytes) {
  struct Case {
    uint32_t reference, distance;
    std::string bytes;
  };
  // Read as a little-endian number, A3 07 00 04 is 040007A3h. Its low five bits give 3, the length
  // of the reference; the next three hold 5; four more hold 7; and the distance 16384 starts at
  // bit 12.
  const Case cases[] = {
      {1, 1, "21 04"},
      {5, 16384, "A3 07 00 04"},
  };
  for (const auto& c : cases) {
    uint8_t bytes[kRefEntryMaxSize];
    std::size_t n = EncodeRefEntry({c.reference, c.distance}, bytes);
    EXPECT_EQ(Hex(bytes, n), c.bytes);
  }
}

TEST(KeywordFormatTest, RefEntryRoundTripAndLimits) {
  // Holds values on both sides of a change in bit length, such as 7 and 8 or 255 and 256, up to
  // the largest allowed, 7FFFFFFFh.
  const uint32_t values[] = {1, 2, 3, 7, 8, 255, 256, 16384, 65535, 1u << 20, 0x7FFFFFFF};
  for (uint32_t r : values) {
    for (uint32_t d : values) {
      uint8_t bytes[kRefEntryMaxSize];
      std::size_t n = EncodeRefEntry({r, d}, bytes);
      ASSERT_GT(n, 0u);
      RefEntry entry;
      EXPECT_EQ(DecodeRefEntry(bytes, n, &entry), n);
      EXPECT_EQ(entry.reference, r);
      EXPECT_EQ(entry.distance, d);
      EXPECT_EQ(DecodeRefEntry(bytes, n - 1, &entry), 0u) << "a cut entry is no entry";
    }
  }
  uint8_t bytes[kRefEntryMaxSize];
  // A size of 0 means refused. Zero is valid neither as a reference nor as a distance, and
  // 80000000h is one above the limit.
  EXPECT_EQ(EncodeRefEntry({0, 1}, bytes), 0u);
  EXPECT_EQ(EncodeRefEntry({1, 0}, bytes), 0u);
  EXPECT_EQ(EncodeRefEntry({0x80000000u, 1}, bytes), 0u);
  // The low five bits give the reference a length of 0, which no encoded entry has.
  const uint8_t zero_length[2] = {0, 0};
  RefEntry entry;
  EXPECT_EQ(DecodeRefEntry(zero_length, 2, &entry), 0u);
}

TEST_F(KeywordIndexTest, NewFileIsAnEmptyBucketTable) {
  EXPECT_EQ(File(), std::vector<uint8_t>(16384, 0));
}

TEST_F(KeywordIndexTest, ZipAndZipperNodes) {
  index_.AddKeyword("ZIP", 7);
  ASSERT_EQ(File().size(), 16404u);
  EXPECT_EQ(U32At(4 * 3699), 16384u);  // bytes 14796..14799
  // Four 32-bit fields (smaller word, larger word, newest reference, latest older entry), then a
  // byte with the shared length in its high nibble and the suffix length in its low one, then the
  // suffix: 16 + 1 + 3 = 20 bytes.
  EXPECT_EQ(Hex(&File()[16384], 20), "00 00 00 00 00 00 00 00 07 00 00 00 00 00 00 00 03 5A 49 50");

  index_.AddKeyword("ZIPPER", 8);
  ASSERT_EQ(File().size(), 16424u);
  EXPECT_EQ(U32At(16388), 16404u);  // the first node's second field
  // 33h means that 3 characters come from ZIP, the parent, and 3 are stored here: PER.
  EXPECT_EQ(Hex(&File()[16404], 20), "00 00 00 00 00 00 00 00 08 00 00 00 00 00 00 00 33 50 45 52");
  EXPECT_EQ(index_.References("ZIPPER"), std::vector<int32_t>{8});
}

TEST_F(KeywordIndexTest, SameWordAgain) {
  index_.AddKeyword("ZIP", 7);
  auto before = File();
  index_.AddKeyword("ZIP", 7);
  EXPECT_EQ(File(), before) << "the newest reference again adds nothing";

  // A RefEntry of reference 7 at distance 16404 (the word's first entry).
  index_.AddKeyword("ZIP", 9);
  ASSERT_EQ(File().size(), 16404u + 4);
  EXPECT_EQ(Hex(&File()[16404], 4), "E3 47 01 04");
  // The new reference takes the place of 7 in the node at offset 8, and offset 12 now points to
  // the entry that 7 was moved to.
  EXPECT_EQ(platform::LoadI32(&File()[16392]), 9);
  EXPECT_EQ(U32At(16396), 16404u);
  EXPECT_EQ(index_.References("ZIP"), (std::vector<int32_t>{9, 7}));

  // Only the newest is compared: 7 is stored again.
  index_.AddKeyword("ZIP", 7);
  EXPECT_EQ(index_.References("ZIP"), (std::vector<int32_t>{7, 9, 7}));
}

TEST_F(KeywordIndexTest, FailedWritesNeverLinkAnIncompleteNode) {
  index_.AddKeyword("ZIP", 7);
  // The argument is the number of writes that still succeed before the failures start.
  env_.FailWritesAfter(0);  // the new node cannot be written
  index_.AddKeyword("ZIPPER", 8);
  EXPECT_EQ(U32At(16388), 0u);
  env_.FailWritesAfter(1);  // the node is written, the link to it is not
  index_.AddKeyword("ZIPPER", 8);
  // The node's bytes may be in the file, but without the link no walk reaches them. Writing the
  // link first would leave it pointing at missing data.
  EXPECT_EQ(U32At(16388), 0u);
  EXPECT_TRUE(index_.References("ZIPPER").empty());
  env_.FailWritesAfter(1);  // the entry is written, the node's fields are not
  index_.AddKeyword("ZIP", 9);
  // The node still holds 7 and no older entry, so the entry written for the move is not seen.
  EXPECT_EQ(index_.References("ZIP"), std::vector<int32_t>{7});
  // Turns the failures off; the same calls must now work in spite of what the failed ones left
  // behind.
  env_.FailWritesAfter(-1);
  index_.AddKeyword("ZIPPER", 8);
  index_.AddKeyword("ZIP", 9);
  EXPECT_EQ(index_.References("ZIPPER"), std::vector<int32_t>{8});
  EXPECT_EQ(index_.References("ZIP"), (std::vector<int32_t>{9, 7}));
}

TEST_F(KeywordIndexTest, LongWordsAreCutAndEmptyOnesIgnored) {
  index_.AddKeyword("ABCDEFGHIJKLMNOPQRST", 1);
  // The suffix length has only four bits, so a word is cut to 15 characters and the byte is 0Fh.
  EXPECT_EQ(File()[16384 + 16], 15);  // p 0, s 15
  EXPECT_EQ(index_.References("ABCDEFGHIJKLMNO"), std::vector<int32_t>{1});
  auto size = File().size();
  index_.AddKeyword("", 1);
  // Reference 0 is ignored like an empty word; the packed entries could not store it later.
  index_.AddKeyword("WORD", 0);
  EXPECT_EQ(File().size(), size);
}

TEST_F(KeywordIndexTest, ManyWordsKeepEveryReference) {
  std::mt19937 random(12345);
  std::map<std::string, std::vector<int32_t>> model;  // newest first
  const char letters[] = "ABCZ019!";
  for (int i = 0; i < 3000; ++i) {
    std::string word;
    int length = 1 + static_cast<int>(random() % 7);
    // The array also holds the closing NUL, so % 8 keeps to the eight characters before it.
    for (int k = 0; k < length; ++k) word += letters[random() % 8];
    int32_t reference = 1 + static_cast<int32_t>(random() % 50);
    index_.AddKeyword(word, reference);
    auto& refs = model[word];
    // The same rule as in the index: a reference is dropped only if it equals the newest, so an
    // older one can occur twice in the list.
    if (refs.empty() || refs.front() != reference) refs.insert(refs.begin(), reference);
  }
  for (const auto& [word, refs] : model) EXPECT_EQ(index_.References(word), refs) << word;
  EXPECT_TRUE(index_.References("NOT-THERE").empty());
}

TEST_F(KeywordIndexTest, LastBucketOfAFreshFileIsUsable) {
  // Find a word of the last bucket, whose slot ends exactly at the table's end.
  std::string word;
  // The empty-word test in each loop head ends all three loops at the first hit.
  for (int a = 'A'; a <= 'Z' && word.empty(); ++a) {
    for (int b = 'A'; b <= 'Z' && word.empty(); ++b) {
      for (int c = 0; c < 256 && word.empty(); ++c) {
        std::string w = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
        if (KeywordHash(w) == 4095) word = w;
      }
    }
  }
  // Without a hit the rest of the test would prove nothing.
  ASSERT_FALSE(word.empty());
  index_.AddKeyword(word, 3);
  // Slot 4095 covers bytes 16380 to 16383, and the first node follows directly at 16384.
  EXPECT_EQ(U32At(16380), 16384u);
  EXPECT_EQ(index_.References(word), std::vector<int32_t>{3});
}

TEST(KeywordIndexOpenTest, ExistingFileIsKeptAsItIs) {
  testing_support::MemoryEnv env;
  std::vector<uint8_t> bytes(16384 + 40, 0);
  // A mark inside the bucket table: an Open that set the table up again would wipe it out.
  bytes[100] = 0xAB;
  env.Put(kQx, bytes);
  KeywordIndex index(env);
  ASSERT_EQ(index.Open(kQx), platform::kDosOk);
  EXPECT_EQ(env.Bytes(kQx), bytes);
}

TEST(KeywordIndexOpenTest, FileThatCannotBeOpenedIsNeverCreatedOver) {
  testing_support::MemoryEnv env;
  std::vector<uint8_t> bytes(20000, 0x11);
  env.Put(kQx, bytes);
  // Access denied is not the same as a missing file. Creating the file on any error would empty an
  // index that is merely in use.
  env.FailOpen(kQx, platform::kDosAccessDenied);
  KeywordIndex index(env);
  EXPECT_EQ(index.Open(kQx), platform::kDosAccessDenied);
  EXPECT_FALSE(index.is_open());
  EXPECT_EQ(env.Bytes(kQx), bytes);
  index.AddKeyword("WORD", 1);  // no file: nothing happens
}

TEST(KeywordIndexOpenTest, ShortFileGetsTheRestOfItsTable) {
  testing_support::MemoryEnv env;
  env.Put(kQx, std::vector<uint8_t>(1000, 0));
  KeywordIndex index(env);
  ASSERT_EQ(index.Open(kQx), platform::kDosOk);
  EXPECT_EQ(env.Bytes(kQx), std::vector<uint8_t>(16384, 0));
}

TEST(KeywordIndexOpenTest, FailedTableWriteFailsTheOpen) {
  testing_support::MemoryEnv env;
  // Three writes succeed, so the failure comes when part of the table is already in the file.
  env.FailWritesAfter(3);
  KeywordIndex index(env);
  EXPECT_NE(index.Open(kQx), platform::kDosOk);
  EXPECT_FALSE(index.is_open());
}

// A lock hook that refuses the first `refusals` attempts.
struct RefusingLock {
  // The argument is the number of refusals before the lock is granted.
  explicit RefusingLock(int n) : refusals(n) {}
  int refusals;
  int attempts = 0;
  std::vector<std::string> shown;
  // The hooks keep a pointer to this object, so it must outlive the index that uses them; the
  // tests declare it first.
  KeywordLockHooks Hooks() {
    KeywordLockHooks hooks;
    hooks.lock = [this](platform::File&, uint32_t offset, uint32_t length, uint32_t timeout,
                        uint32_t delay) {
      // EXPECT rather than ASSERT, since ASSERT returns without a value and the hook has to return
      // a bool.
      EXPECT_EQ(offset, 0u);
      EXPECT_EQ(length, 1u);
      EXPECT_EQ(timeout, 768u);
      EXPECT_EQ(delay, 64u);
      // With refusals = 2, attempts 1 and 2 fail and the third succeeds.
      return ++attempts > refusals;
    };
    hooks.unlock = [](platform::File&, uint32_t, uint32_t) {};
    hooks.show_status = [this](std::string_view text) { shown.emplace_back(text); };
    return hooks;
  }
};

TEST(KeywordIndexLockTest, RetriesShowTheCounterAndEraseIt) {
  testing_support::MemoryEnv env;
  RefusingLock lock(2);
  KeywordIndex index(env, lock.Hooks());
  ASSERT_EQ(index.Open(kQx), platform::kDosOk);
  index.AddKeyword("ZIP", 7);
  // The last text is 14 blanks, the width of "Lock retry #50", so it erases a counter of one or
  // two digits.
  EXPECT_EQ(lock.shown,
            (std::vector<std::string>{"Lock retry #1", "Lock retry #2", std::string(14, ' ')}));
  EXPECT_EQ(env.sleeps(), 2);
  // Each wait stays below 200 ms on average.
  EXPECT_LT(env.slept_ms(), 2u * 200);
  EXPECT_EQ(index.References("ZIP"), std::vector<int32_t>{7});
}

TEST(KeywordIndexLockTest, GivesUpAfterFiftyRetries) {
  testing_support::MemoryEnv env;
  RefusingLock lock(51);
  KeywordIndex index(env, lock.Hooks());
  ASSERT_EQ(index.Open(kQx), platform::kDosOk);
  index.AddKeyword("ZIP", 7);
  // The first try and 50 retries. The hook would have granted attempt 52, which must not come.
  EXPECT_EQ(lock.attempts, 51);
  ASSERT_EQ(lock.shown.size(), 50u);
  // After giving up, the last counter stays on display; no blanks follow it.
  EXPECT_EQ(lock.shown.back(), "Lock retry #50");
  EXPECT_EQ(env.Bytes(kQx).size(), 16384u) << "the word is not indexed";
}

TEST(KeywordIndexLockTest, LockHeldByAnotherHandle) {
  testing_support::MemoryEnv env;
  KeywordIndex index(env, FileLockHooks());
  ASSERT_EQ(index.Open(kQx), platform::kDosOk);
  std::unique_ptr<platform::File> other;
  ASSERT_EQ(env.OpenFile(kQx, platform::OpenAccess::kReadWrite, &other), platform::kDosOk);
  // Holds the same single byte at offset 0 that the index asks for.
  ASSERT_EQ(other->Lock(0, 1), platform::kDosOk);
  EXPECT_FALSE(index.Lock());
  other->Unlock(0, 1);
  EXPECT_TRUE(index.Lock());
  // Released before AddKeyword, which takes and releases the lock by itself.
  index.Unlock();
  index.AddKeyword("ZIP", 7);
  EXPECT_EQ(other->Lock(0, 1), platform::kDosOk) << "AddKeyword released its lock";
}

// Damaged files: the insertion of the word ends without a change.
class DamagedKeywordIndexTest : public KeywordIndexTest {
 protected:
  // Appends a node with the given shared prefix length, suffix and child
  // links; answers its position.
  uint32_t PlantNode(std::string_view word, uint8_t shared, uint32_t before, uint32_t after) {
    // The shared length is stored unchecked, so a test can plant a node that does not fit its
    // parent.
    KeywordNode node;
    node.before = before;
    node.after = after;
    node.reference = 1;
    node.shared = shared;
    node.suffix = KeywordText(word);
    auto position = static_cast<uint32_t>(File().size());
    // Resized before the address is taken, because growing the vector can move its bytes.
    File().resize(position + node.EncodedSize());
    EncodeKeywordNode(node, &File()[position]);
    return position;
  }
  void Link(std::size_t slot, uint32_t position) { platform::StoreU32(&File()[slot], position); }
  void ExpectUnchangedBy(std::string_view word) {
    auto before = File();
    // Planted nodes hold reference 1. Adding 2 would have to change the file, so an unchanged one
    // cannot come from the rule that skips a repeated reference.
    index_.AddKeyword(word, 2);
    EXPECT_EQ(File(), before) << word;
    index_.References(word);  // must end as well
  }
};

TEST_F(DamagedKeywordIndexTest, ChildLinksThatLoop) {
  // ZIP's node points back at itself for larger words.
  uint32_t zip = PlantNode("ZIP", 0, 0, 0);
  Link(4 * 3699, zip);
  // Offset 4 is the link to larger words. ZIPPER is larger than ZIP, so the walk would come back
  // to the same node for ever.
  Link(zip + 4, zip);
  ExpectUnchangedBy("ZIPPER");
  // Two nodes pointing at each other: ZIP -> ZIPPER -> ZIP ...
  uint32_t zipper = PlantNode("PER", 3, 0, 0);
  Link(zip + 4, zipper);
  Link(zipper + 4, zip);
  // ZIPPERS is larger than both words, so it follows the larger link of each and goes round the
  // loop.
  ExpectUnchangedBy("ZIPPERS");
}

TEST_F(DamagedKeywordIndexTest, PrefixBeyondTheParentWord) {
  uint32_t zip = PlantNode("ZIP", 0, 0, 0);
  Link(4 * 3699, zip);
  uint32_t child = PlantNode("X", 9, 0, 0);  // shares 9 characters with the 3 of ZIP
  Link(zip + 4, child);
  ExpectUnchangedBy("ZIPZ");
  // A bucket's first node cannot share anything.
  uint32_t root = PlantNode("OS", 1, 0, 0);
  Link(4 * KeywordHash("DOS"), root);
  ExpectUnchangedBy("DOS");
}

TEST_F(DamagedKeywordIndexTest, PositionsOutOfRange) {
  // So close to 2^32 that adding the 17 fixed bytes of a node in 32 bits wraps to 1 and would look
  // like a valid end.
  Link(4 * 3699, 0xFFFFFFF0u);  // beyond the end
  ExpectUnchangedBy("ZIP");
  Link(4 * 3699, 100);  // inside the bucket table
  ExpectUnchangedBy("ZIP");
  uint32_t zip = PlantNode("ZIP", 0, 0, 0);
  Link(4 * 3699, zip);
  // Leaves 10 of the node's 20 bytes, so it starts inside the file but ends beyond it.
  File().resize(zip + 10);  // the node is cut short
  ExpectUnchangedBy("ZIP");
}

TEST_F(DamagedKeywordIndexTest, DamagedReferenceFields) {
  uint32_t zip = PlantNode("ZIP", 0, 0, 0);
  Link(4 * 3699, zip);
  // Adding 2 has to move reference 1 into a new entry chained to this position, so the position is
  // checked even though ZIP itself is found.
  platform::StoreU32(&File()[zip + 12], 0x7FFFFFFF);  // entry beyond the end
  ExpectUnchangedBy("ZIP");
  // Repairs the first damage so that the next check depends on the zero reference alone.
  platform::StoreU32(&File()[zip + 12], 0);
  platform::StoreI32(&File()[zip + 8], 0);  // no valid newest reference to move
  ExpectUnchangedBy("ZIP");
}

TEST_F(DamagedKeywordIndexTest, RandomBytesNeverHang) {
  // A fixed seed gives the same files on each run, so a hang can be repeated.
  std::mt19937 random(99);
  for (int round = 0; round < 20; ++round) {
    File().assign(16384, 0);
    std::vector<uint8_t> tail(2000);
    for (auto& b : tail) b = static_cast<uint8_t>(random());
    // Links pointing into the random area, so that walks go through it.
    for (std::size_t i = 0; i + 4 <= tail.size(); i += 4 + random() % 16) {
      // The targets reach up to 2099 bytes past the table, but the tail has only 2000, so a few
      // links also lead beyond the end.
      platform::StoreU32(&tail[i], 16384 + random() % 2100);
    }
    File().insert(File().end(), tail.begin(), tail.end());
    for (std::size_t b = 0; b < 4096; ++b)
      platform::StoreU32(&File()[4 * b], 16384 + random() % 2100);
    for (const char* word : {"ZIP", "ZIPPER", "A", "DOS", "GAMES", "B", "C1", "C2"}) {
      // Nothing is expected of the results, as random bytes can form usable nodes. The test passes
      // if the calls return.
      index_.AddKeyword(word, 5);
      index_.References(word);
    }
  }
}

}  // namespace
}  // namespace common
