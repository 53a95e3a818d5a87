#include "engine/journal_hooks.h"

#include "engine/buffer_pool_hooks.h"
#include "engine/file_services.h"
#include "engine/status.h"
#include "engine/table_files.h"
#include "platform/bytes.h"

namespace engine {
namespace {

constexpr uint16_t kEndTag = 2000;

bool FlushesLocally(const IsamTable& table) {
  return table.net == nullptr || Engine().network_mode == 0;
}

}  // namespace

bool JournalHeaderEntry(IsamTable&, int, const HeaderState&, int32_t) { return true; }

bool FlushDialogFileForJournal(IsamTable& table) {
  if (!FlushesLocally(table) || !table.dialog_file.is_open()) return true;
  return FlushFile(table.dialog_file, false);
}

bool TruncateJournal(IsamTable& table) {
  if (!table.dialog_file.is_open()) return true;
  if (!TruncateFile(table.dialog_file, 1)) return false;
  if (FlushesLocally(table)) return FlushFile(table.dialog_file, false);
  return true;
}

bool ReplayJournal(IsamTable& table) {
  if (table.read_only) return Fail(kErrReplayReadOnly);
  DropTablePages(table);
  const uint8_t zero = 0;
  if (!WriteAt(table.dialog_file, 0, &zero, 1)) return Fail(kErrJournalReplay);
  uint32_t size = 0;
  if (!FileSize(table.dialog_file, &size)) return Fail(kErrJournalReplay);
  if (size >= 3) {
    uint8_t tag_bytes[2];
    if (!ReadAt(table.dialog_file, 1, tag_bytes, 2)) return Fail(kErrJournalReplay);
    if (platform::LoadU16(tag_bytes) != kEndTag) return Fail(kErrJournalReplay);
  }
  if (FlushesLocally(table)) {
    bool ok = true;
    if (table.states[0].header_dirty || !table.save_mode) ok = WriteDataHeader(table);
    if (ok) ok = FlushFile(table.data_file, false);
    if (ok && table.key_count > 0) ok = FlushFile(table.index_file, false);
    if (!ok) return Fail(kErrJournalReplay);
  }
  return TruncateJournal(table);
}

}  // namespace engine
