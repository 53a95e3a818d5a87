// Platter's counts per drive: files, bytes and downloads for "None" (files in
// their area's directory) and for each drive letter A to Z of the files' own
// directories, and the row of values that the screen and PLATTER.TXT show.
//
// The counts are common::FileTotals, so a drive with any number of files is
// counted and listed correctly.
//
// The row of values, where every value fits its picture (31 characters):
//
//   characters  content
//   1-7         files, "###,###"
//   8           blank
//   9-22        size, FormatLargeNumber with width 14
//   23-31       downloads, "#,###,###"
//
// A value that outgrows its picture is printed whole with commas (the size
// once its billions part passes 99), and the row makes room for it as
// common::ReportLine describes; in particular the downloads get a blank
// before them when they would follow the size's last digit directly.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/frame/file_totals.h"
#include "platform/text.h"

namespace platter {

// Slot 0 is "None", slots 1 to 26 the letters A to Z.
inline constexpr int kNoneSlot = 0;
inline constexpr int kSlotCount = 27;
inline constexpr int kNotCounted = -1;

// The slot of a file with the own directory `path`: "None" when it is empty,
// the letter of its first character (upper-cased) when that is one, and
// kNotCounted for anything else (a backslash, a digit).
int DriveSlot(std::string_view path);

// The label of a slot: "None:" or the letter and ":".
platform::Text<8> SlotLabel(int slot);

platform::Text255 ValueRow(const common::FileTotals& totals);

class DriveUsage {
 public:
  // Counts one file; answers its slot, or kNotCounted.
  int CountRecord(std::string_view path, int32_t size, uint16_t downloads);
  const common::FileTotals& slot(int n) const { return slots_[n]; }

 private:
  std::array<common::FileTotals, kSlotCount> slots_{};
};

}  // namespace platter
