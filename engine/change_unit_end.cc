/*
 * Finishes a change unit by committing its journal, or abandons it by rolling back. Both clear
 * unit.open before that work, so a repeated call does nothing.
 */
#include "engine/internal/change_unit_end.h"

#include "engine/internal/engine_state.h"
#include "engine/internal/save_journal.h"
#include "engine/status.h"

namespace engine {

bool EndChangeUnit(IsamTable& table) {
  if (!table.unit.open) return true;
  table.unit.open = false;
  if (!table.save_mode || table.read_only) return true;
  return CommitJournal(table, kErrRolledBackChange);
}

void AbandonChangeUnit(IsamTable& table) {
  if (!table.unit.open) return;
  table.unit.open = false;
  if (table.read_only) return;
  if (!table.save_mode) {
    // Without a journal there is nothing to replay, so the cut is only flagged, and only if
    // something had changed.
    if (table.unit.changed) table.change_cut_short = true;
    return;
  }
  // A replay that fails leaves the journal for the next station.
  WithStatusKept([&] {
    if (!JournalIsEmpty(table)) RollBackChange(table, kErrRolledBackChange);
  });
}

}  // namespace engine
