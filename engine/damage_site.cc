/*
 * Turns a DamageSite into a short English phrase through one switch. The phrases are string
 * literals, so the returned views stay valid for the whole run, and the engine's status is neither
 * read nor changed.
 */
#include "engine/damage_site.h"

namespace engine {

std::string_view DamageSiteText(DamageSite site) {
  // There is no default label, so a compiler that checks enum switches can point out a new site
  // that has no phrase.
  switch (site) {
    case DamageSite::kNone:
      return "";
    case DamageSite::kDataHeaderKeyCount:
      return "data header key count above 10";
    case DamageSite::kDataHeaderRecordLength:
      return "data header record length outside what a record may have";
    case DamageSite::kDataHeaderKeyCountChanged:
      return "data header key count differs from the open table's";
    case DamageSite::kDataHeaderInUse:
      return "data header marks a change that was not closed (InUseFlag)";
    case DamageSite::kDataFileShort:
      return "data file shorter than its highest record";
    case DamageSite::kIndexFileUnopenable:
      return "index file does not open";
    case DamageSite::kKeyHeaderPageSize:
      // A page size of 630 belongs here: 630 - 6 = 624, which leaves a remainder of 4 when divided
      // by 62.
      return "index header page size not 6 plus rows of 62 items";
    case DamageSite::kKeyHeaderKeyLength:
      // A page size of 564 does divide into whole rows, (564 - 6) / 62 = 9, but the 9 fixed bytes
      // of an item then leave 0 for the key.
      return "index header page size gives a key length outside 1..35";
    case DamageSite::kIndexFileShort:
      return "index file shorter than the rows its headers claim";
    case DamageSite::kReadPastEnd:
      return "file ends before the bytes read";
    case DamageSite::kFreeChainHighest:
      return "highest record number below zero";
    case DamageSite::kFreeChainHead:
      return "free chain head outside the file";
    case DamageSite::kFreeChainLink:
      return "free chain points outside the file";
    case DamageSite::kFreeChainCount:
      return "free chain longer than its count";
    case DamageSite::kPageNumber:
      return "page number outside the index";
    case DamageSite::kPageSize:
      return "index page size or key length unusable";
    case DamageSite::kPageItemCount:
      return "page item count beyond the page";
    case DamageSite::kPageContent:
      return "page key longer than the index's or child outside the index";
    case DamageSite::kRootOutside:
      return "index root outside the index";
    case DamageSite::kTreeTooDeep:
      return "index tree deeper than a search path holds";
    case DamageSite::kPathItem:
      return "search path item beyond its page";
    case DamageSite::kKeyOrder:
      return "index entries out of order";
    case DamageSite::kTreeShape:
      return "index page does not fit the tree around it";
    case DamageSite::kJournalEntry:
      return "save journal entry cannot be replayed";
  }
  // Reached only with a value that is none of the enumerators, such as a cast integer; the answer
  // is then the same as for kNone.
  return "";
}

}  // namespace engine
