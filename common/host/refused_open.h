// The line on standard error for an open that is refused again after its
// first retry. Linux answers DOS code 5 for a permission or directory
// problem as well as for another node's lock, and both are retried as a
// sharing conflict for about 40 s before a message about locking; the line
// says at once what the file system answers for each file involved, so
// that the sysop need not wait through the retries to learn which it is.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace common {

// "opening WHAT was refused (REFUSAL), retrying as a sharing conflict; the
// file system answers: " and, for each of `files` (DOS paths), what Linux
// answers now ("/srv/bbs/c/WC40/NODEINFO.DAT: not a regular file", or
// "...: opens now" for one that is not the problem), separated by "; ".
// Nothing when every file opens now: the refusal was another station's.
void ReportRetriedRefusal(std::string_view what, std::string_view refusal,
                          std::span<const std::string> files);

// The same for the table `table_name` (its data, index and dialog file),
// refused with the engine's current error.
void ReportRetriedTableRefusal(std::string_view table_name);

}  // namespace common
