// Which check found a file's bytes wrong. Several checks report the same
// error number (a damaged page is a failed read, 10070; an unclosed table and
// an index file that does not open are both 10010), so the check that refused
// the file is recorded beside the number when it is raised, and cleared with
// the status. kNone for every failure that is not such a check.
#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

enum class DamageSite : uint8_t {
  kNone = 0,
  // The data file's header and size.
  kDataHeaderKeyCount,         // 10060
  kDataHeaderRecordLength,     // 10020
  kDataHeaderKeyCountChanged,  // 10060, a refresh while the table is open
  kDataHeaderInUse,            // 10010
  kDataFileShort,              // 10070
  // The index file and its headers.
  kIndexFileUnopenable,  // 10010
  kKeyHeaderPageSize,    // 10120
  kKeyHeaderKeyLength,   // 10121
  kIndexFileShort,       // 10070
  // Reads.
  kReadPastEnd,  // 10070
  // Free chains.
  kFreeChainHighest,  // 10170
  kFreeChainHead,     // 10170
  kFreeChainLink,     // 10170
  kFreeChainCount,    // 10170
  // Index pages and trees (10070).
  kPageNumber,
  kPageSize,
  kPageItemCount,
  kPageContent,
  kRootOutside,
  kTreeTooDeep,
  kPathItem,
  kKeyOrder,
  kTreeShape,
  // The save journal.
  kJournalEntry,  // 10180
};

// A few words on the check ("page item count beyond the page"); "" for kNone.
std::string_view DamageSiteText(DamageSite site);

}  // namespace engine
