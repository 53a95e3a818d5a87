// The drive table on screen and the walk that fills it.
//
//   row  column  text (header attribute 1E / 07)
//   5    2, 42   "Drive  #Files    Total Size    Tot DL"
//   6    2, 42   "-----  ------   ------------   ------"
//   7    2       "None:"           values at column 8
//   8-20 5       "A:" to "M:"      values at column 8 (row 7 + letter)
//   7-19 45      "N:" to "Z:"      values at column 48 (row letter - 7)
//
// Values are drawn in 1F / 0F. A row that outgrew its 31 characters keeps
// clear of the right half's labels (left half, up to column 43) and of the
// screen's edge (right half) by giving up blanks: first its leading ones,
// then blanks between fields, always keeping one between two figures. Where
// even that is not enough (a drive with millions of files and tens of
// millions of downloads in the right half), the figures that do not fit are
// shown as asterisks; PLATTER.TXT always holds the whole row.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/frame/program_services.h"
#include "common/frame/text_screen.h"
#include "platform/text.h"
#include "platter/drive_usage.h"

namespace platter {

struct ScreenPosition {
  int row;
  int column;
};

// The fewest rows the screen can use: the drive table and the status row
// below it.
int FewestScreenRows();

// Where the values of a slot start.
ScreenPosition ValuePosition(int slot);
// Characters available to a slot's values on its row.
int ValueRoom(int slot);
// The row's text made to fit `room`, as described above.
platform::Text255 FitToRoom(std::string_view row, std::size_t room);

// Paints the headings and the labels.
void PaintDriveScreen(common::TextScreen& screen);
// Redraws the values of one slot.
void ShowSlot(const DriveUsage& usage, int slot, common::TextScreen& screen);

// Walks the file database (until the services ask to cancel), counting each
// record and redrawing its row.
void RunPlatterWalk(common::ProgramServices& services, DriveUsage& usage);

}  // namespace platter
