// The progress display of the walk: a bar of 45 cells on row 4 from column 18
// and a percentage in tenths at column 65.
//
// Both follow counted / expected exactly and stop at the full bar and 100.0%,
// whatever the number of expected entries (none, a handful, or millions), so
// no step can be zero and no figure passes the end. With an expected count
// that is a multiple of 1000 (and of 45 for the bar) the cells and texts are
// drawn at the same records as by stepping every expected/1000 records.
#pragma once

#include <cstdint>

#include "common/frame/text_screen.h"
#include "platform/text.h"

namespace tallyrep {

inline constexpr int kProgressRow = 4;
inline constexpr int kBarColumn = 18;  // first of the track's cells
inline constexpr int kBarCells = 45;
inline constexpr int kPercentColumn = 65;

// Cells of the bar that `counted` of `expected` fill, 0..45.
int BarCells(int64_t counted, int64_t expected);
// Tenths of a per cent that `counted` of `expected` make, 0..1000.
int PercentTenths(int64_t counted, int64_t expected);
// The percentage as shown: "###" (blank when 0), ".", one digit, "%"; so 1
// tenth is "   .1%" and 1000 tenths "100.0%".
platform::Text<8> PercentText(int tenths);

class ProgressDisplay {
 public:
  explicit ProgressDisplay(int64_t expected) : expected_(expected) {}
  // Draws what changed since the last call: each newly filled cell (dark
  // shade B2h) and the percentage when its tenths moved.
  void Show(int64_t counted, common::TextScreen& screen);

 private:
  int64_t expected_;
  int cells_shown_ = 0;
  int tenths_shown_ = 0;
};

}  // namespace tallyrep
