// PLATTER.TXT in the current directory: two empty lines, the heading, the
// rule, then one line for "None" and for each drive letter that has files.
// Lines end in CR LF. The same lines are what line mode prints after the
// walk.
#pragma once

#include <string_view>
#include <vector>

#include "platform/env.h"
#include "platform/text.h"
#include "platter/drive_usage.h"

namespace platter {

inline constexpr std::string_view kReportName = "PLATTER.TXT";

std::vector<platform::Text255> ReportLines(const DriveUsage& usage);
// Replaces PLATTER.TXT with the lines: written under a temporary name and
// put in place of the old report only when complete (staged_file.h). False
// when it cannot be created, written whole or put in place; the previous
// report then stays as it was.
bool WritePlatterReport(platform::Env& env, const std::vector<platform::Text255>& lines);

}  // namespace platter
