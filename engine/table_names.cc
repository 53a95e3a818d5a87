/*
 * Turns a table name into the names of its three files. BuildTableFileNames strips blanks, splits
 * at semicolons and passes the parts to WithExtension, then tests the lengths.
 */
#include "engine/table_names.h"

#include "engine/status.h"

namespace engine {

std::string WithExtension(std::string_view name, std::string_view extension) {
  std::string result(name);
  std::size_t dot = result.rfind('.');
  // A dot inside a directory name is no extension (host paths use '/').
  if (dot != std::string::npos && result.find_first_of("\\/", dot) == std::string::npos) {
    result.resize(dot + 1);
  } else {
    result += '.';
  }
  result += extension;
  return result;
}

bool BuildTableFileNames(std::string_view table_name, TableFileNames* names) {
  std::string compact;
  // The cut to 192 characters comes before the blanks are dropped, so blanks count towards the
  // limit.
  for (char c : table_name.substr(0, kMaxTableName)) {
    if (c != ' ') compact += c;
  }
  std::string_view all(compact);
  std::string_view data_part = all.substr(0, all.find(';'));
  std::string_view index_part = data_part;
  if (std::size_t semicolon = all.find(';'); semicolon != std::string_view::npos) {
    std::string_view rest = all.substr(semicolon + 1);
    // From A;B;C the rest B;C is cut to B; from A;;C it becomes empty and the index file keeps the
    // name A.
    rest = rest.substr(0, rest.find(';'));
    if (!rest.empty()) index_part = rest;
  }
  names->data = WithExtension(data_part, kDataExtension);
  names->index = WithExtension(index_part, kIndexExtension);
  names->dialog = WithExtension(data_part, kDialogExtension);
  return names->data.size() <= kMaxFileName && names->index.size() <= kMaxFileName &&
         names->dialog.size() <= kMaxFileName;
}

}  // namespace engine
