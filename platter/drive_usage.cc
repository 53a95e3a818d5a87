/*
 * Sorts files into 27 slots by the first character of their directory, adds each to its slot's
 * totals and formats the totals as one row. CountRecord gets the slot from DriveSlot, and
 * SlotLabel reverses that mapping for display.
 */
#include "platter/drive_usage.h"

#include "common/frame/report_line.h"
#include "common/text/text_format.h"
#include "common/text/upcase.h"

namespace platter {

int DriveSlot(std::string_view path) {
  if (path.empty()) return kNoneSlot;
  char letter = common::UpcaseChar(path[0]);
  if (letter < 'A' || letter > 'Z') return kNotCounted;
  // "c:\x" gives 'C' - 'A' + 1 = 3, and SlotLabel(3) gives "C:" again.
  return letter - 'A' + 1;
}

platform::Text<8> SlotLabel(int slot) {
  if (slot == kNoneSlot) return "None:";
  platform::Text<8> label;
  label += static_cast<char>('A' + slot - 1);
  label += ':';
  return label;
}

platform::Text255 ValueRow(const common::FileTotals& totals) {
  const common::ByteTotal& bytes = totals.bytes;
  platform::Text<40> size =
      bytes.billions > 99
          ? common::GroupedNumber(bytes.Whole())
          : common::FormatLargeNumber(bytes.billions, static_cast<uint32_t>(bytes.bytes), 14);
  common::ReportLine row;
  row.AppendField(common::PictureOrWhole("###,###", totals.files).view(), 7)
      .Append(" ")
      .AppendField(size.view(), 14)
      .AppendField(common::PictureOrWhole("#,###,###", totals.downloads).view(), 9);
  return row.text();
}

int DriveUsage::CountRecord(std::string_view path, int32_t size, uint16_t downloads) {
  int slot = DriveSlot(path);
  // kNotCounted is -1, so this test also keeps the index inside slots_.
  if (slot != kNotCounted) slots_[slot].Add(size, downloads);
  return slot;
}

}  // namespace platter
