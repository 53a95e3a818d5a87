/*
 * Starts and ends change units and rewrites records within them, each under an OperationGuard that
 * must be ok before the table's unit state is read.
 */
#include "engine/change_unit.h"

#include "engine/internal/change_unit_end.h"
#include "engine/internal/operation_guard.h"
#include "engine/internal/save_journal.h"
#include "engine/records.h"
#include "engine/status.h"

namespace engine {

void TableBeginChange(IsamTable* table) {
  OperationGuard guard(table, 0);
  if (!guard.ok() || table->unit.open) return;
  table->unit.open = true;
  table->unit.changed = false;
  if (table->save_mode) ResetJournalBook(*table);
}

void TableEndChange(IsamTable* table) {
  OperationGuard guard(table, 0);
  if (!guard.ok()) return;
  EndChangeUnit(*table);
}

void TableRewriteRecord(IsamTable* table, int32_t number, const void* buffer) {
  {
    // The inner block destroys this guard before RecordWrite is called below; on the journal path
    // it lives until the rewrite has returned.
    OperationGuard guard(table, kOpRecordChange);
    if (!guard.ok()) return;
    if (table->unit.open && table->save_mode && number != 0) {
      CommitJournalAndRewrite(*table, number, static_cast<const uint8_t*>(buffer),
                              kErrRolledBackChange);
      return;
    }
  }
  RecordWrite(table, number, buffer, false);
}

}  // namespace engine
