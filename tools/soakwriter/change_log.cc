/*
 * Writes the soak writer's log and reads it back. Append puts each line at end_, which moves on
 * only after a complete write; until Create has opened the file, it fails. ReadChangeLog reduces a
 * log to one entry per name, each line replacing what earlier ones said of its state.
 */
#include "tools/soakwriter/change_log.h"

#include <sstream>

namespace soakwriter {

bool ChangeLog::Create(const std::string& path) {
  end_ = 0;
  return platform::CurrentEnv()->CreateFile(path, &file_) == platform::kDosOk;
}

bool ChangeLog::Append(const std::string& line) {
  std::string text = line + "\n";
  std::size_t done = 0;
  if (!file_ || file_->WriteAt(end_, text.data(), text.size(), &done) != platform::kDosOk ||
      done != text.size()) {
    return false;
  }
  end_ += done;
  return true;
}

bool ReadChangeLog(const std::string& path, std::map<std::string, LoggedName>* names,
                   std::string* problem) {
  std::unique_ptr<platform::File> file;
  uint64_t size = 0;
  if (platform::CurrentEnv()->OpenFile(path, platform::OpenAccess::kReadOnly, &file) !=
          platform::kDosOk ||
      file->Size(&size) != platform::kDosOk) {
    *problem = "cannot read " + path;
    return false;
  }
  std::string text(size, '\0');
  std::size_t done = 0;
  if (size > 0 && (file->ReadAt(0, text.data(), text.size(), &done) != platform::kDosOk ||
                   done != text.size())) {
    *problem = "cannot read " + path;
    return false;
  }
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    // Only a last line without its line end sets eof here; a complete one leaves it clear, and the
    // next getline ends the loop.
    if (lines.eof()) break;  // no line end: cut short by a kill
    std::istringstream words(line);
    std::string step, kind, name;
    int area = 0;
    int32_t reference = 0;
    words >> step >> kind >> name >> area;
    bool done = step == "done";
    if ((step != "begin" && !done) || (kind != "add" && kind != "del") || name.empty() ||
        words.fail() || (done && kind == "add" && !(words >> reference))) {
      *problem = path + ": line " + std::to_string(number) + " is malformed";
      return false;
    }
    // The map is not emptied first, so several logs can be gathered in it. A "begin" after a
    // "done" turns the name back to kEither.
    LoggedName& entry = (*names)[name];
    entry.area = static_cast<int16_t>(area);
    if (!done) {
      entry.expected = Expected::kEither;
    } else if (kind == "add") {
      entry.expected = Expected::kPresent;
      entry.reference = reference;
    } else {
      entry.expected = Expected::kAbsent;
    }
  }
  return true;
}

}  // namespace soakwriter
