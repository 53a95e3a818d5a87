// One TableOpen in progress, in its phases. Each phase returns false with
// the status set when the open fails there; TableOpen runs them in order and
// stops at the first failure:
//
//   NameFiles, NewHandle        the file names and the table handle
//   OpenOrCreateDialog          the dialog file (created when needed)
//   LockOpening                 the open lock of a shared open
//   ReadData, ReadIndexes       the data file, the index file, their headers
//   RefuseUnclosed              InUseFlag set: the table needs a repair
//   Enlist                      into the open-tables list
//   ExamineDialog, TakeModes    what the dialog file holds
//   AttachSharing               the sharing state and the station
//   RecoverJournal              a journal left behind is replayed
//   PublishLayout               the shared layout, every bit set
//   UnlockOpening               the open lock released
//   DropUnneededDialog          a dialog file the open does not use goes
//
// Unless Keep() hands the table out, the destructor undoes what the phases
// did, in the order: list, sharing state, index, data, open lock, dialog
// file (deleted when this open created it, unless another station may use
// it), the handle.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/internal/table.h"
#include "engine/internal/table_files.h"
#include "engine/table_names.h"

namespace engine {

class TableOpening {
 public:
  TableOpening(std::string_view name, bool read_only, bool lock_free, bool save_mode, bool shared);
  ~TableOpening();
  TableOpening(const TableOpening&) = delete;
  TableOpening& operator=(const TableOpening&) = delete;

  bool NameFiles();
  bool NewHandle();
  bool OpenOrCreateDialog();
  bool LockOpening();
  bool ReadData();
  bool ReadIndexes();
  bool RefuseUnclosed();
  void Enlist();
  bool ExamineDialog();
  void TakeModes();
  bool AttachSharing();
  bool RecoverJournal();
  bool PublishLayout();
  bool UnlockOpening();
  bool DropUnneededDialog();
  // The open commits: the table is handed out and nothing is undone.
  IsamTable* Keep();

 private:
  // What the dialog file holds, once examined.
  enum class DialogContent : uint8_t {
    kAbsent,        // none, and none needed
    kSharedLayout,  // a valid shared layout: nothing to do
    kEmptyJournal,  // one byte: the shared layout is to be written
    kJournal,       // anything else: a journal to replay first
  };

  void Undo();

  // The request, normalised: lock-free is read-only, read-only has no save
  // mode.
  std::string_view name_;
  bool read_only_;
  bool lock_free_;
  bool save_mode_;
  bool shared_;
  bool shared_open_;    // shared in a network mode (the files opened shared)
  bool dialog_needed_;  // the open uses the dialog file
  bool open_lock_;      // the open takes the open lock

  TableFileNames names_;
  DataHeaderImage header_;
  IsamTable* table_ = nullptr;  // owned until Keep()
  bool dialog_existed_ = true;
  DialogContent dialog_ = DialogContent::kAbsent;

  // What the undo takes back.
  bool dialog_created_ = false;
  bool listed_ = false;
  bool open_locked_ = false;
  bool no_table_ = false;  // the data file is not there
};

// Takes `table` out of the open-tables list.
void RemoveFromOpenList(IsamTable* table);

}  // namespace engine
