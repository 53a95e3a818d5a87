// Journals a replay must not apply: entries naming a page or a free slot past
// the end of the file (a header image in the same journal made the index's
// highest page huge first). Applying them grew the index file by up to 4 GB;
// the replay now refuses the journal (10180) and leaves it in place.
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
using btree_testing::NumberedKey;

class JournalPastEndTest : public BtreeTest {
 protected:
  static void AddU16(std::vector<uint8_t>& b, uint16_t v) {
    b.resize(b.size() + 2);
    platform::StoreU16(b.data() + b.size() - 2, v);
  }
  static void AddI32(std::vector<uint8_t>& b, int32_t v) {
    b.resize(b.size() + 4);
    platform::StoreI32(b.data() + b.size() - 4, v);
  }
  // A header image of index 1 (key length 10) with `highest` and `free_head`.
  static void AddHeader(std::vector<uint8_t>& b, int32_t free_head, int32_t highest,
                        int32_t link_repair) {
    AddU16(b, kJournalHeaderTag);
    AddU16(b, 1);
    AddI32(b, free_head);
    AddI32(b, free_head == -1 ? 0 : 1);
    AddI32(b, highest);
    AddI32(b, PageSizeForKey(10));
    AddI32(b, 1);  // root
    b.push_back(0);
    b.push_back(0);
    AddI32(b, 5);  // entries
    AddI32(b, link_repair);
  }
  // A page image of one item for page `page` of index 1.
  static void AddPage(std::vector<uint8_t>& b, int32_t page) {
    AddU16(b, 1);
    AddU16(b, 1);
    AddU16(b, 0);
    b.resize(b.size() + DiskItemBytes(10), 0);
    AddI32(b, page);
    AddI32(b, 0);
  }
};

TEST_F(JournalPastEndTest, EntriesPastTheEndOfTheFileAreNotReplayed) {
  struct Case {
    const char* name;
    bool page_image;
  };
  const Case cases[] = {{"page image past the end", true},
                        {"free slot to repair past the end", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CreateAndOpen({{10, 0}});
    for (int n = 1; n <= 5; ++n) Insert(1, NumberedKey(n), n);
    Close();
    std::vector<uint8_t> journal(1, 0);
    if (c.page_image) {
      AddHeader(journal, -1, 1'000'000, kNoLinkRepair);
      AddPage(journal, 999'999);
    } else {
      AddHeader(journal, 900'000, 1'000'000, 7);
    }
    AddU16(journal, kJournalEndTag);
    dir_.WriteFile("T.DIA", std::string(journal.begin(), journal.end()));
    const std::size_t size = Bytes().size();
    TableOpen(&table_, Name(), false, false, false, false);
    EXPECT_EQ(EngineError(), kErrJournalReplay);
    EXPECT_EQ(table_, nullptr);
    EXPECT_EQ(Bytes().size(), size);
    EXPECT_EQ(dir_.ReadFile("T.DIA").size(), journal.size());
    table_ = nullptr;
  }
}

}  // namespace
}  // namespace engine
