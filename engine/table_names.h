// The names of a table's files.
//
// A table name "data[;index[;ignored]]" (at most 192 characters, blanks
// removed) names the data and dialog files by its first part and the index
// file by its second (the first when there is none, or when it is empty). The
// extension replaces everything after the last dot of a part when no
// backslash (or slash, in a host path) follows that dot; otherwise a dot and the extension are
// appended:
//
//   ALLFILES -> ALLFILES.DAT  ALLFILES.IX  ALLFILES.DIA
//   A;B      -> A.DAT         B.IX         A.DIA
//   X.BAK    -> X.DAT
//   D.X\F    -> D.X\F.DAT
#pragma once

#include <string>
#include <string_view>

namespace engine {

inline constexpr std::size_t kMaxTableName = 192;
inline constexpr std::size_t kMaxFileName = 64;

struct TableFileNames {
  std::string data;
  std::string index;
  std::string dialog;
};

// `name` with its extension replaced by `extension`.
std::string WithExtension(std::string_view name, std::string_view extension);

// False when a resulting file name is longer than 64 characters (such a name
// would be cut into the name of some other file).
bool BuildTableFileNames(std::string_view table_name, TableFileNames* names);

}  // namespace engine
