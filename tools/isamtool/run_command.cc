#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tools/isamtool/commands.h"
#include "tools/isamtool/hex.h"

namespace isamtool {
namespace {

std::vector<std::string> Words(const std::string& line) {
  std::istringstream stream(line);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// One script line against an open table. Returns false when the line is
// malformed; otherwise `*result` is the line to print.
class ScriptRunner {
 public:
  explicit ScriptRunner(engine::IsamTable* table)
      : table_(table), record_length_(static_cast<std::size_t>(table->states[0].unit_size)) {}

  bool Run(const std::vector<std::string>& words, std::string* result) {
    const std::string& command = words[0];
    const std::size_t arguments = words.size() - 1;
    if (command == "rec-insert" && arguments == 1) return RecInsert(words[1], result);
    if (command == "rec-remove" && arguments == 1) return RecRemove(words[1], result);
    if (command == "rec-read" && arguments == 1) return RecRead(words[1], result);
    if (command == "rec-write" && arguments == 2) return RecWrite(words[1], words[2], result);
    return false;
  }

 private:
  // The record bytes of a line: at most the record length, zero-padded.
  bool RecordBytes(const std::string& hex, std::vector<uint8_t>* record) {
    std::optional<std::vector<uint8_t>> bytes = FromHex(hex);
    if (!bytes || bytes->size() > record_length_) return false;
    *record = std::move(*bytes);
    record->resize(record_length_, 0);
    return true;
  }

  static std::string Outcome(const std::string& values = "") {
    if (!engine::EngineOk()) return ErrorText();
    return values.empty() ? "ok" : "ok " + values;
  }

  bool RecInsert(const std::string& hex, std::string* result) {
    std::vector<uint8_t> record;
    if (!RecordBytes(hex, &record)) return false;
    int32_t number = 0;
    engine::RecordInsert(table_, &number, record.data());
    *result = Outcome(std::to_string(number));
    return true;
  }

  bool RecRemove(const std::string& number_text, std::string* result) {
    std::optional<int32_t> number = ParseInt32(number_text);
    if (!number) return false;
    engine::RecordRemove(table_, *number);
    *result = Outcome();
    return true;
  }

  bool RecRead(const std::string& number_text, std::string* result) {
    std::optional<int32_t> number = ParseInt32(number_text);
    if (!number) return false;
    std::vector<uint8_t> record(record_length_);
    engine::RecordRead(table_, *number, record.data());
    *result = Outcome(ToHex(record.data(), record.size()));
    return true;
  }

  bool RecWrite(const std::string& number_text, const std::string& hex, std::string* result) {
    std::optional<int32_t> number = ParseInt32(number_text);
    std::vector<uint8_t> record;
    if (!number || !RecordBytes(hex, &record)) return false;
    engine::RecordWrite(table_, *number, record.data());
    *result = Outcome();
    return true;
  }

  engine::IsamTable* table_;
  std::size_t record_length_;
};

}  // namespace

int RunScript(const Arguments& args, std::istream& in, std::ostream& out) {
  if (args.size() != 1) {
    std::cerr << "usage: isamtool run NAME < SCRIPT\n";
    return 2;
  }
  if (!StartEngine()) return 1;
  engine::IsamTable* table = nullptr;
  engine::TableOpen(&table, args[0], false, false, false, false);
  if (!engine::EngineOk()) {
    std::cerr << "isamtool: cannot open " << args[0] << ": " << ErrorText() << "\n";
    StopEngine();
    return 1;
  }
  ScriptRunner runner(table);
  std::string line;
  for (long line_number = 1; std::getline(in, line); ++line_number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> words = Words(line);
    if (words.empty() || words[0][0] == '#') continue;
    std::string result;
    if (runner.Run(words, &result)) {
      out << result << "\n";
    } else {
      out << "bad line " << line_number << "\n";
    }
  }
  out.flush();
  engine::TableClose(&table);
  int code = 0;
  if (!engine::EngineOk()) {
    std::cerr << "isamtool: closing " << args[0] << " failed: " << ErrorText() << "\n";
    code = 1;
  }
  StopEngine();
  return code;
}

}  // namespace isamtool
