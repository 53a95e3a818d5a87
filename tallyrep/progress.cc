/*
 * Turns a count of entries into bar cells and tenths of a per cent, and draws only what moved
 * since the last call. Both figures come from one proportion, and the display remembers what it
 * last drew.
 */
#include "tallyrep/progress.h"

#include "common/text/text_format.h"

namespace tallyrep {
namespace {

// counted * scale / expected, at most `scale`; full when nothing is expected
// (the database grew during the walk, or its count could not be read).
int Proportion(int64_t counted, int64_t expected, int scale) {
  // Tested before the expected count, so 0 of 0 shows an empty bar, not a full one.
  if (counted <= 0) return 0;
  if (expected <= 0 || counted >= expected) return scale;
  // Multiplying first keeps the fraction, and the division rounds down: 999 of 1000 gives 44 cells
  // and 999 tenths.
  return static_cast<int>(counted * scale / expected);
}

}  // namespace

int BarCells(int64_t counted, int64_t expected) { return Proportion(counted, expected, kBarCells); }

int PercentTenths(int64_t counted, int64_t expected) { return Proportion(counted, expected, 1000); }

platform::Text<8> PercentText(int tenths) {
  platform::Text<8> text(common::FormatPicture("###", tenths / 10, true).view());
  text += '.';
  text += common::FormatPicture("#", tenths % 10, false).view();
  text += '%';
  return text;
}

void ProgressDisplay::Show(int64_t counted, common::TextScreen& screen) {
  int cells = BarCells(counted, expected_);
  int tenths = PercentTenths(counted, expected_);
  if (cells <= cells_shown_ && tenths == tenths_shown_) return;
  uint8_t attribute = screen.ColorOrMono(0x1F, 0x0F);
  for (int cell = cells_shown_ + 1; cell <= cells; ++cell) {
    // Cells count from 1, so cell 1 lands on column 18 and cell 45 on column 62.
    screen.PutText("\xB2", kProgressRow, kBarColumn - 1 + cell, attribute);
  }
  if (cells > cells_shown_) cells_shown_ = cells;
  if (tenths != tenths_shown_) {
    screen.PutText(PercentText(tenths).view(), kProgressRow, kPercentColumn, attribute);
    tenths_shown_ = tenths;
  }
}

}  // namespace tallyrep
