// Inputs found by fuzzing the table files: a key header claiming some two
// billion pages over an index file of less than one row, or over an index
// that is not the first. The checker sized its page map by the header and
// walked it for minutes; it now goes by the rows the file holds.
#include <gtest/gtest.h>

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

class CheckerBoundsTest : public BtreeTest {
 protected:
  static void PutI32(std::string& b, std::size_t offset, int32_t v) {
    platform::StoreI32(reinterpret_cast<uint8_t*>(b.data()) + offset, v);
  }
  static bool Reported(const std::vector<std::string>& violations, const std::string& part) {
    for (const std::string& v : violations) {
      if (v.find(part) != std::string::npos) return true;
    }
    return false;
  }
};

TEST_F(CheckerBoundsTest, IndexFileShorterThanOneRow) {
  CreateAndOpen({{4, 0}});
  Close();
  std::string bytes = Bytes();
  bytes.resize(100);  // the key header, nothing of row 0 beyond it
  PutI32(bytes, 8, INT32_MAX - 1);
  PutBytes(bytes);
  Reopen();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(Reported(Check(), "lies past the 0 rows of the index file"));
}

TEST_F(CheckerBoundsTest, MeasuringAnIndexAfterTheFirst) {
  CreateAndOpen({{4, 0}, {6, 1}});
  Insert(2, "ABC", 1);
  Close();
  std::string bytes = Bytes();
  PutI32(bytes, PageSizeForKey(4) + 8, INT32_MAX - 1);  // index 2's highest page
  PutBytes(bytes);
  Reopen();
  if (HasFatalFailure()) return;
  IndexFigures figures;
  ASSERT_TRUE(MeasureIndex(table_, 2, &figures)) << EngineError();
  EXPECT_EQ(figures.entries, 1);
  // The index file's size against its rows, and the highest page past them
  // (before, the header's highest stood and only the lost pages showed).
  EXPECT_GE(figures.violations, 2);
}

}  // namespace
}  // namespace engine
