// Tallyrep's work between start-up and the end of the program: the frame,
// opening the file database, the walk with its progress display, the report
// files, and putting the screen state back.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/host/record_walk.h"
#include "platform/env.h"
#include "tallyrep/tally_report.h"

namespace tallyrep {

inline constexpr std::string_view kTitle = " Tallyrep 4.00";
// The output window starts below the separator bar on row 7.
inline constexpr int kFirstOutputRow = 8;
// The fewest rows the screen can use: the fixed lines, one row of output
// window and the status row.
inline constexpr int kFewestRows = kFirstOutputRow + 1;

// TallyHost on the program's console, the host's area catalogue (HomeDir,
// FileAreaCount) and the entry count of the file database.
class ConsoleTallyHost : public TallyHost {
 public:
  ConsoleTallyHost(platform::Env& env, common::WalkedDatabase& database)
      : env_(env), database_(database) {}

  void PutText(std::string_view text, int row, int column, uint8_t attribute) override;
  uint8_t ColorOrMono(uint8_t color, uint8_t mono) override;
  void LineOutput(std::string_view line) override;
  void PaintAttribute(int count, int row, int column, uint8_t attribute) override;
  int32_t EntryCount() override { return database_.EntryCount(2); }
  bool LookupAreaName(int16_t area, platform::Text<30>* name) override;

 private:
  platform::Env& env_;
  common::WalkedDatabase& database_;
};

enum class ReportResult {
  kDone,          // the report was written, or the database was empty
  kNoDatabase,    // "Unable to initialize File Database." was shown
  kCreateFailed,  // "Unable to Create ..." was shown (a report file could not be
                  // created or written); the program ends at once
};

// Runs the report; the cursor and `saved_attribute` are put back on every
// path. The caller stops the host and ends the program (exit code 1 for
// the failures).
ReportResult RunReport(common::WalkedDatabase& database, platform::Env& env,
                       uint8_t saved_attribute);

}  // namespace tallyrep
