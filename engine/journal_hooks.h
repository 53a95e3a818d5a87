// The save journal's entry points as the table and record operations call
// them. The journal itself (page and header images, replay of entries) is
// not built yet: entries are not written, and a dialog file that holds
// entries is refused (10180) rather than guessed at, so that nothing of it
// is lost.
#pragma once

#include <cstdint>

#include "engine/table.h"

namespace engine {

inline constexpr int32_t kNoLinkRepair = -2;

// Appends a header image of `section` taken before a change. Not built yet:
// succeeds without writing.
bool JournalHeaderEntry(IsamTable& table, int section, const HeaderState& before,
                        int32_t link_repair);

// Commits the dialog file (after journal entries) when the table is not
// shared or the engine runs in network mode 0.
bool FlushDialogFileForJournal(IsamTable& table);

// Cuts the dialog file back to its 1-byte empty journal.
bool TruncateJournal(IsamTable& table);

// Replays the journal held in the dialog file. An empty journal (one byte, or
// a first tag of 2000, as a shared layout reads) finishes as a replay does:
// the DataHeader is written, the data and index files flushed and the journal
// truncated. A journal with entries fails with 10180 and stays in place.
bool ReplayJournal(IsamTable& table);

}  // namespace engine
