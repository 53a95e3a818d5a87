// The table checker behind `isamtool check`: walks the data file's free
// chain and every index and lists what is wrong, as one text per
// violation. An empty list means the table is sound.
//
// Checked: the data header (record length, counters) and its free chain
// (links in range, no loop, length equal to the free count, data file long
// enough); per index the key header (page size, root, counters), the index
// file's size against its rows, every page's item count (root 1..62, other
// pages 31..62), key lengths, strict order of all entries, child pointers
// (none in a leaf, all in an interior page, each page reached once), equal
// depth of every leaf, the entry count, and the free chain (in range, no
// loop, disjoint from the tree, length equal to the free count), and that
// every page is either in the tree or in the free chain.
//
// The checker is safe on any file content: every walk is bounded, it does
// not recurse, and it reads nothing outside its buffers. It sees pages as
// the engine does (a cached page that is not yet written counts) and
// changes nothing.
#pragma once

#include <string>
#include <vector>

namespace engine {

struct IsamTable;  // an open table

// The violations found in `table`. When the table cannot be examined at all
// (refused by the entry check) the list holds one text naming the error
// and the status keeps it; otherwise the status is success.
std::vector<std::string> TableCheck(IsamTable* table);

// The shape of one index as the checker's walk finds it (for `isamtool
// stat`). Fill of the tree's pages = entries / (tree_pages x 62).
struct IndexFigures {
  int depth = 0;           // levels from the root to the leaves; 0 when empty
  int64_t tree_pages = 0;  // pages reached from the root
  int64_t entries = 0;     // entries found in them
  int64_t free_pages = 0;  // pages in the free chain
  int64_t violations = 0;  // what the checker found wrong in this index
};
// False (status set: 10164, 10445, ...) when the index cannot be examined.
bool MeasureIndex(IsamTable* table, int index, IndexFigures* figures);

}  // namespace engine
