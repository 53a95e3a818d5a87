/*
 * Splits and joins DOS paths and finds a file by name. FindOnPath tries the name as given, then
 * the program's own directory, then the PATH elements in order, and stops at the first candidate
 * that FileExists accepts.
 */
#include "common/frame/dos_path_helpers.h"

#include <string>

#include "platform/env.h"

namespace common {

PathText DirectoryPart(std::string_view path) {
  std::size_t at = path.find_last_of("\\:");
  if (at == std::string_view::npos) return PathText();
  if (at == 0) return PathText(path.substr(0, 1));
  // C:FILE gives C: with its colon, while C:\DIR\FILE falls through to the last line and gives
  // C:\DIR.
  if (path[at] == ':') return PathText(path.substr(0, at + 1));
  if (path[at - 1] == ':') return PathText(path.substr(0, at + 1));  // keep the root's backslash
  return PathText(path.substr(0, at));
}

PathText WithBackslash(std::string_view path) {
  PathText result(path);
  if (!path.empty() && path.back() != '\\' && path.back() != ':') result += '\\';
  return result;
}

bool FileExists(platform::Env& env, std::string_view path) {
  if (path.empty()) return false;
  uint8_t attributes = 0;
  if (env.FileAttributes(path, &attributes) != platform::kDosOk) return false;
  return (attributes & (platform::kAttrDirectory | platform::kAttrVolumeLabel)) == 0;
}

bool FileExists(std::string_view path) { return FileExists(*platform::CurrentEnv(), path); }

bool FindOnPath(std::string_view name, PathText* path) {
  *path = PathText(name);
  if (name.empty()) return false;
  if (FileExists(name)) return true;

  PathText own = WithBackslash(DirectoryPart(platform::CurrentEnv()->ProgramPath()).view());
  own += name;
  if (FileExists(own.view())) {
    *path = own;
    return true;
  }

  std::string search = platform::CurrentEnv()->GetVariable("PATH").value_or("");
  std::size_t start = 0;
  // After the last element start becomes the size plus 1, which ends the loop; an empty PATH gives
  // one empty element, which is skipped.
  while (start <= search.size()) {
    std::size_t end = search.find(':', start);
    if (end == std::string::npos) end = search.size();
    std::string_view element(search.data() + start, end - start);
    if (!element.empty()) {
      PathText candidate = WithBackslash(element);
      candidate += name;
      if (FileExists(candidate.view())) {
        *path = candidate;
        return true;
      }
    }
    start = end + 1;
  }
  *path = PathText(name);
  return false;
}

}  // namespace common
