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
// Replaces PLATTER.TXT with the lines. A file that cannot be created is
// skipped silently (false), as are failed writes.
bool WritePlatterReport(platform::Env& env, const std::vector<platform::Text255>& lines);

}  // namespace platter
