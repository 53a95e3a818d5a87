// Inputs found by fuzzing the save journal: a replayed page image made an
// interior page its own child, so that a walk went down into the same page
// at every level and practically never ended. A walk now ends with an error
// at the first entry that is not above the one before it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/file_services.h"
#include "engine/internal/change_unit_end.h"
#include "engine/internal/index_page.h"
#include "engine/internal/lock_protocol.h"
#include "engine/internal/network_modes.h"
#include "engine/internal/operation_guard.h"
#include "engine/internal/page_cache.h"
#include "engine/internal/page_pool.h"
#include "engine/internal/save_journal.h"
#include "engine/internal/shared_layout.h"
#include "engine/internal/sharing_state.h"
#include "engine/internal/slot_allocation.h"
#include "engine/internal/table.h"
#include "engine/internal/table_files.h"
#include "engine/internal/table_opening.h"
#include "platform/bytes.h"
#include "tests/engine/btree_fixture.h"

namespace engine {
namespace {

using btree_testing::BtreeTest;
using btree_testing::NumberedKey;

constexpr std::size_t kPage = 62 * 10 + 564;  // key length 10, the only index

class WalkLoopTest : public BtreeTest {
 protected:
  static void PutI32(std::string& b, std::size_t offset, int32_t v) {
    platform::StoreI32(reinterpret_cast<uint8_t*>(b.data()) + offset, v);
  }
  // Offset of the child pointer of item j (0: the leftmost child).
  static std::size_t Child(int32_t page, int j) {
    return j == 0 ? page * kPage + 2 : page * kPage + 6 + (j - 1) * 19 + 4;
  }
};

TEST_F(WalkLoopTest, WalkThroughPagesReachedAgainEnds) {
  struct Case {
    const char* name;
    std::function<void(std::string&, int32_t root, int children)> damage;
  };
  const Case cases[] = {
      {"every child of the root is the root",
       [](std::string& b, int32_t root, int children) {
         for (int j = 0; j < children; ++j) PutI32(b, Child(root, j), root);
       }},
      {"every child of the root is its first leaf",
       [](std::string& b, int32_t root, int children) {
         int32_t leaf =
             platform::LoadI32(reinterpret_cast<const uint8_t*>(b.data()) + Child(root, 0));
         for (int j = 1; j < children; ++j) PutI32(b, Child(root, j), leaf);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CreateAndOpen({{10, 0}});
    for (int n = 1; n <= 200; ++n) Insert(1, NumberedKey(n), n);
    const int32_t root = State(1).root;
    const int children = Page(1, root).count() + 1;
    Close();
    std::string bytes = Bytes();
    c.damage(bytes, root, children);
    PutBytes(bytes);
    Reopen();
    if (HasFatalFailure()) return;
    std::vector<btree_testing::Entry> walked = Walk(1, kErrDamagedPage);
    EXPECT_LE(walked.size(), 200u);
    // A walk started again after the error ends the same way.
    EXPECT_LE(Walk(1, kErrDamagedPage).size(), 200u);
    EXPECT_FALSE(Check().empty());
    Close();
  }
}

TEST_F(WalkLoopTest, SteppingOnAfterTheEndStartsAgainWithoutAnError) {
  CreateAndOpen({{10, 1}});
  for (int n = 1; n <= 100; ++n) Insert(1, NumberedKey(n % 7), n);
  EXPECT_EQ(Walk(1).size(), 100u);
  // Past the end the position is before the first entry again.
  int32_t record = 0;
  KeyText key;
  KeyStepForward(table_, 1, &record, &key);
  EXPECT_TRUE(EngineOk()) << EngineError();
  EXPECT_EQ(key.str(), NumberedKey(0));
  // A lookup moves the position back; the steps from there go on.
  KeyLookup(table_, 1, &record, NumberedKey(3));
  ASSERT_TRUE(EngineOk()) << EngineError();
  KeyStepForward(table_, 1, &record, &key);
  EXPECT_TRUE(EngineOk()) << EngineError();
}

}  // namespace
}  // namespace engine
