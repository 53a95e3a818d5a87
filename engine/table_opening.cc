#include "engine/internal/table_opening.h"

#include <algorithm>
#include <new>

#include "engine/file_services.h"
#include "engine/internal/engine_state.h"
#include "engine/internal/lock_protocol.h"
#include "engine/internal/save_journal.h"
#include "engine/internal/shared_layout.h"
#include "engine/internal/sharing_state.h"
#include "engine/status.h"
#include "platform/bytes.h"

namespace engine {
namespace {

// Reads every KeyHeader and lays out the rows.
bool LoadIndexes(IsamTable& table) {
  table.row_size = 0;
  table.row_count = 0;
  for (int i = 1; i <= table.key_count; ++i) {
    HeaderState& state = table.states[i];
    state.section_offset = table.row_size;
    if (!ReadKeyHeader(table, i)) return false;
    table.row_size += state.unit_size;
    table.row_count = std::max(table.row_count, state.highest);
    state.path_depth = 0;
    state.header_dirty = false;
    state.reused_free_slot = false;
    state.reposition = Settings().reposition_on_step;
    state.path_valid = false;
  }
  return true;
}

uint32_t ExpectedDialogSize(const IsamTable& table) {
  return SharedDialogSize(table.key_count, Engine().station_count);
}

}  // namespace

void RemoveFromOpenList(IsamTable* table) {
  auto& list = Engine().open_tables;
  list.erase(std::remove(list.begin(), list.end(), table), list.end());
}

TableOpening::TableOpening(std::string_view name, bool read_only, bool lock_free, bool save_mode,
                           bool shared)
    : name_(name),
      read_only_(read_only || lock_free),
      lock_free_(lock_free),
      save_mode_(save_mode && !read_only_),
      shared_(shared),
      shared_open_(Engine().network_mode != 0 && shared),
      dialog_needed_(shared ? !lock_free : save_mode_),
      open_lock_(shared_open_ && !lock_free) {}

TableOpening::~TableOpening() {
  if (table_ != nullptr) Undo();
}

void TableOpening::Undo() {
  IsamTable* table = table_;
  table_ = nullptr;
  WithStatusKept([&] {
    if (listed_) RemoveFromOpenList(table);
    delete table->net;
    table->net = nullptr;
    if (table->index_file.is_open()) CloseTableFile(table->index_file);
    if (table->data_file.is_open()) CloseTableFile(table->data_file);
    if (open_locked_) ReleaseOpenLock(*table);
    if (table->dialog_file.is_open()) CloseTableFile(table->dialog_file);
    // A shared dialog file stays unless there is no table: another station
    // may have opened it since, and would lock a file that no longer has a
    // name while the next station locks a new one. Its single byte is what
    // a new one holds.
    if (dialog_created_ && (!shared_open_ || no_table_)) DeleteTableFile(names_.dialog);
  });
  table->magic = 0;
  delete table;
  if (shared_open_ && EngineError() == kErrDosFailure) Fail(kErrOpenLock);
}

bool TableOpening::NameFiles() {
  return BuildTableFileNames(name_, &names_) || Fail(kErrDosPathNotFound);
}

bool TableOpening::NewHandle() {
  table_ = new (std::nothrow) IsamTable;
  if (table_ == nullptr) return Fail(kErrNoHeapOpen);
  table_->data_file.name = names_.data;
  table_->index_file.name = names_.index;
  table_->dialog_file.name = names_.dialog;
  return true;
}

// Stations that open a table at the same moment may all find the dialog
// file missing; only one creates it, the others open that one, so that
// every station locks the same file and no layout is emptied.
bool TableOpening::OpenOrCreateDialog() {
  FileBlock& dialog = table_->dialog_file;
  if (OpenTableFile(dialog, read_only_, shared_open_)) return true;
  if (EngineError() != kErrDosFileNotFound) return false;
  dialog_existed_ = false;
  ResetStatus();
  if (!dialog_needed_) return true;
  if (read_only_) return Fail(kErrReadOnlyDialog);
  bool taken = false;
  if (!CreateNewTableFile(dialog, &taken)) return false;
  dialog_created_ = !taken;
  dialog_existed_ = taken;
  const uint8_t one_byte = 0;
  bool ok = taken || (WriteAt(dialog, 0, &one_byte, 1) && CloseTableFile(dialog));
  return ok && OpenTableFile(dialog, false, shared_open_);
}

// Opening is serialised with writers.
bool TableOpening::LockOpening() {
  if (!open_lock_) return true;
  if (!TakeOpenLock(*table_)) return Fail(kErrOpenLock);
  open_locked_ = true;
  return true;
}

bool TableOpening::ReadData() {
  if (!OpenTableFile(table_->data_file, read_only_, shared_open_)) {
    no_table_ = EngineError() == kErrDosFileNotFound;
    return false;
  }
  if (!ReadDataHeader(table_->data_file, &header_)) return false;
  table_->key_count = static_cast<int8_t>(header_.key_count);
  HeaderState& data_state = table_->states[0];
  data_state.free_head = header_.free_head;
  data_state.free_count = header_.free_count;
  data_state.highest = header_.highest;
  data_state.unit_size = header_.record_length;
  data_state.header_dirty = false;
  data_state.reused_free_slot = false;
  return true;
}

bool TableOpening::ReadIndexes() {
  if (table_->key_count == 0) return true;
  if (!OpenTableFile(table_->index_file, read_only_, shared_open_)) {
    if (EngineError() != kErrDosTooManyFiles && EngineError() != kErrDriveNotReady) {
      FailDamaged(kErrIndexOpenOrInUse, DamageSite::kIndexFileUnopenable);
    }
    return false;
  }
  return LoadIndexes(*table_);
}

// A table whose last change was not closed properly must be repaired first.
bool TableOpening::RefuseUnclosed() {
  return header_.in_use == 0 || FailDamaged(kErrIndexOpenOrInUse, DamageSite::kDataHeaderInUse);
}

void TableOpening::Enlist() {
  table_->in_use_marked = false;
  Engine().open_tables.push_back(table_);
  listed_ = true;
}

bool TableOpening::ExamineDialog() {
  dialog_ = dialog_needed_ ? DialogContent::kEmptyJournal : DialogContent::kAbsent;
  if (!dialog_existed_) return true;
  FileBlock& dialog = table_->dialog_file;
  uint32_t size = 0;
  if (!FileSize(dialog, &size)) return false;
  if (size == 1) {
    dialog_ = DialogContent::kEmptyJournal;
  } else {
    dialog_ = DialogContent::kJournal;
    if (size == ExpectedDialogSize(*table_)) {
      uint8_t marker[2];
      if (!ReadAt(dialog, 1, marker, 2)) return false;
      if (platform::LoadU16(marker) == kSharedLayoutMarker) dialog_ = DialogContent::kSharedLayout;
    }
  }
  if (read_only_ && (dialog_needed_ || size != 1)) return Fail(kErrReadOnlyDialog);
  return true;
}

void TableOpening::TakeModes() {
  table_->read_only = read_only_;
  table_->save_mode = save_mode_;
}

bool TableOpening::AttachSharing() {
  if (!shared_) return true;
  table_->net = new (std::nothrow) SharingState(lock_free_);
  if (table_->net == nullptr) return Fail(kErrNoHeapNetState);
  table_->net->slot_area_length =
      static_cast<int32_t>(ExpectedDialogSize(*table_)) - static_cast<int32_t>(kSlotAreaOffset);
  table_->net->slot_size = SlotSizeFor(table_->key_count);
  // The station is taken once the files are known to be a table: a missing
  // or unclosed table is reported as such, whatever the station. Its slot
  // must lie inside the dialog file's slot area.
  const uint16_t station = open_lock_ ? StationNumber : 0;
  if (open_lock_ && station == 0) return Fail(kErrStationZero);
  if (open_lock_ && station > MaxStations) return Fail(kErrStationRange);
  table_->net->station = station;
  return true;
}

bool TableOpening::RecoverJournal() {
  if (dialog_ != DialogContent::kJournal) return true;
  table_->magic = kTableMagic;  // the replay writes through the table
  if (!ReplayJournal(*table_) || !TrimIndexRows(*table_)) return false;
  dialog_ = DialogContent::kEmptyJournal;
  return true;
}

// Every other station rereads everything; the marker makes the layout valid.
bool TableOpening::PublishLayout() {
  if (dialog_ != DialogContent::kEmptyJournal || table_->net == nullptr || lock_free_) return true;
  bool ok = PublishChangeSet(*table_, AllChangeBits(*table_));
  if (ok && save_mode_ && FlushesLocally(*table_)) ok = FlushFile(table_->dialog_file, false);
  return ok;
}

bool TableOpening::UnlockOpening() {
  if (!open_locked_) return true;
  open_locked_ = false;
  return ReleaseOpenLock(*table_) || Fail(kErrOpenUnlockFailed);
}

bool TableOpening::DropUnneededDialog() {
  if (dialog_needed_ || !table_->dialog_file.is_open()) return true;
  bool closed = CloseTableFile(table_->dialog_file);
  if (closed && !read_only_ && dialog_existed_) closed = DeleteTableFile(names_.dialog);
  return closed;
}

IsamTable* TableOpening::Keep() {
  IsamTable* table = table_;
  table_ = nullptr;
  table->magic = kTableMagic;
  return table;
}

}  // namespace engine
