/*
 * Builds the report's lines from the counts, then writes a list of lines out through a staged
 * file. The two steps are separate, so the caller can also print the same lines.
 */
#include "platter/platter_report.h"

#include <string>

#include "common/frame/staged_file.h"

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
    // "None:" has five characters and "C:" two, so six and nine blanks both end the label at
    // column 11.
    platform::Text255 line(slot == kNoneSlot ? "      " : "         ");
    line += SlotLabel(slot);
    line += "  ";
    line += ValueRow(usage.slot(slot));
    lines.push_back(line);
  }
  return lines;
}

bool WritePlatterReport(platform::Env& env, const std::vector<platform::Text255>& lines) {
  common::StagedFile file;
  if (file.Create(env, kReportName) != platform::kDosOk) return false;
  std::string bytes;
  for (const platform::Text255& line : lines) bytes.append(line.view()).append("\r\n");
  // The chain stops at the first failure, so an incomplete file never reaches Publish.
  return file.Write(bytes) && file.Finish() && file.Publish();
}

}  // namespace platter
