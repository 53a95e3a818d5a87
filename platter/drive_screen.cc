#include "platter/drive_screen.h"

#include <algorithm>
#include <string>

namespace platter {
namespace {

constexpr std::string_view kHeading = "Drive  #Files    Total Size    Tot DL";
constexpr std::string_view kRule = "-----  ------   ------------   ------";
constexpr int kLeftRoomEnd = 43;  // one blank before the right half's labels at 45
constexpr int kScreenWidth = 80;

bool InLeftHalf(int slot) { return slot <= 13; }  // None and A to M

}  // namespace

ScreenPosition ValuePosition(int slot) {
  if (slot == kNoneSlot) return {7, 8};
  if (InLeftHalf(slot)) return {7 + slot, 8};
  return {slot - 7, 48};
}

int ValueRoom(int slot) {
  ScreenPosition at = ValuePosition(slot);
  return (InLeftHalf(slot) ? kLeftRoomEnd : kScreenWidth) - at.column + 1;
}

platform::Text255 FitToRoom(std::string_view row, std::size_t room) {
  platform::Text255 text(row);
  // Leading blanks first.
  std::size_t lead = 0;
  while (text.size() - lead > room && lead < text.size() && text[lead] == ' ') ++lead;
  text = platform::Text255(text.view().substr(lead));
  // Then one blank at a time from the longest run between figures.
  while (text.size() > room) {
    std::size_t best = 0, best_length = 0;
    for (std::size_t i = 0; i < text.size();) {
      if (text[i] != ' ') {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < text.size() && text[j] == ' ') ++j;
      if (j - i > best_length) {
        best = i;
        best_length = j - i;
      }
      i = j;
    }
    if (best_length < 2) break;
    std::string s = text.str();
    s.erase(best, 1);
    text = platform::Text255(s);
  }
  if (text.size() <= room) return text;
  // Still too wide: the figures that do not fit are shown as asterisks, the
  // overflow mark of the byte totals, never as digits cut short.
  std::string s = text.str();
  while (s.size() > room) {
    std::size_t blank = s.find_last_of(' ');
    if (blank == std::string::npos) {
      s.assign(room, '*');
    } else if (blank >= room) {
      s.erase(blank);
    } else {
      s = s.substr(0, blank + 1) + std::string(room - blank - 1, '*');
    }
  }
  return platform::Text255(s);
}

int FewestScreenRows() {
  int last_table_row = 0;
  for (int slot = kNoneSlot; slot < kSlotCount; ++slot)
    last_table_row = std::max(last_table_row, ValuePosition(slot).row);
  return last_table_row + 1;
}

void PaintDriveScreen(common::TextScreen& screen) {
  uint8_t header = screen.ColorOrMono(0x1E, 0x07);
  for (int column : {2, 42}) {
    screen.PutText(kHeading, 5, column, header);
    screen.PutText(kRule, 6, column, header);
  }
  screen.PutText(SlotLabel(kNoneSlot).view(), 7, 2, header);
  for (int slot = 1; slot < kSlotCount; ++slot) {
    ScreenPosition at = ValuePosition(slot);
    screen.PutText(SlotLabel(slot).view(), at.row, InLeftHalf(slot) ? 5 : 45, header);
  }
}

void ShowSlot(const DriveUsage& usage, int slot, common::TextScreen& screen) {
  ScreenPosition at = ValuePosition(slot);
  platform::Text255 row = FitToRoom(ValueRow(usage.slot(slot)).view(), ValueRoom(slot));
  screen.PutText(row.view(), at.row, at.column, screen.ColorOrMono(0x1F, 0x0F));
}

void RunPlatterWalk(common::ProgramServices& services, DriveUsage& usage) {
  // In line mode the table is never seen; its rows are not formatted for it.
  const bool shown = services.Shown();
  common::WalkFileDatabase(services, [&](const common::FileRecord& record) {
    int slot = usage.CountRecord(record.Path().view(), record.Size(), record.Downloads());
    if (shown && slot != kNotCounted) ShowSlot(usage, slot, services);
    return true;
  });
}

}  // namespace platter
