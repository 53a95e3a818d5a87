#include "platter/platter_report.h"

#include <memory>
#include <string>

namespace platter {

std::vector<platform::Text255> ReportLines(const DriveUsage& usage) {
  std::vector<platform::Text255> lines = {
      platform::Text255(),
      platform::Text255(),
      "      Drive   #Files    Total Size    Tot DL",
      "      -----   ------   ------------   ------",
  };
  for (int slot = kNoneSlot; slot < kSlotCount; ++slot) {
    if (usage.slot(slot).files == 0) continue;
    platform::Text255 line(slot == kNoneSlot ? "      " : "         ");
    line += SlotLabel(slot);
    line += "  ";
    line += ValueRow(usage.slot(slot));
    lines.push_back(line);
  }
  return lines;
}

bool WritePlatterReport(platform::Env& env, const std::vector<platform::Text255>& lines) {
  std::unique_ptr<platform::File> file;
  if (env.CreateFile(kReportName, &file) != platform::kDosOk) return false;
  std::string bytes;
  for (const platform::Text255& line : lines) bytes.append(line.view()).append("\r\n");
  std::size_t done = 0;
  file->WriteAt(0, bytes.data(), bytes.size(), &done);
  file->Close();
  return true;
}

}  // namespace platter
