/*
 * Runs a text script of record, key and lock commands against one table and prints an answer for
 * each command line. RunScript parses the options, starts the engine, opens the table and hands
 * the words of each line to a ScriptRunner, which checks them, makes the engine call and turns the
 * engine's shared status into text. The runner keeps a position per index between lines, so a
 * lookup or rewind on one line sets where a later key-step continues. The table is closed before
 * the engine is stopped.
 */
#include <array>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/key_maintenance.h"
#include "engine/key_search.h"
#include "platform/env.h"
#include "platform/stop_signals.h"
#include "tools/isamtool/commands.h"
#include "tools/isamtool/hex.h"
#include "tools/isamtool/key_text.h"

namespace isamtool {
namespace {

// Splits on runs of whitespace, so a blank line gives an empty list, which the caller must filter
// out before Run.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream stream(line);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

std::size_t RecordLengthOf(engine::IsamTable* table) {
  engine::RecordFigures figures;
  engine::GetRecordFigures(table, &figures);
  return static_cast<std::size_t>(figures.record_length);
}

// One script line against an open table. Returns false when the line is
// malformed; otherwise `*result` is the line to print.
class ScriptRunner {
 public:
  explicit ScriptRunner(engine::IsamTable* table)
      : table_(table), record_length_(RecordLengthOf(table)) {}

  // Needs at least one word, since words[0] is read unchecked. The argument count must match
  // exactly: rec-write with only a record number matches no branch and is reported as malformed.
  bool Run(const std::vector<std::string>& words, std::string* result) {
    const std::string& command = words[0];
    const std::size_t arguments = words.size() - 1;
    if (command == "rec-insert" && arguments == 1) return RecInsert(words[1], result);
    if (command == "rec-remove" && arguments == 1) return RecRemove(words[1], result);
    if (command == "rec-read" && arguments == 1) return RecRead(words[1], result);
    if (command == "rec-write" && arguments == 2) return RecWrite(words[1], words[2], result);
    if (command == "key-insert" && arguments == 3) return KeyChange(words, true, result);
    if (command == "key-remove" && arguments == 3) return KeyChange(words, false, result);
    if (command == "key-lookup" && arguments == 2) return KeyLookup(words, result);
    if (command == "key-atleast" && arguments == 2) return KeyAtLeast(words, result);
    if (command == "key-rewind" && arguments == 1) return KeyRewind(words, result);
    if (command == "key-step" && arguments == 1) return KeyStep(words, result);
    if (command == "key-total" && arguments == 1) return KeyTotal(words, result);
    if (command == "lock-write" && arguments == 0) return Lock(engine::TableWriteLock, result);
    if (command == "lock-read" && arguments == 0) return Lock(engine::TableReadLock, result);
    if (command == "unlock" && arguments == 0) return Lock(engine::TableUnlock, result);
    if (command == "sleep" && arguments == 1) return Sleep(words[1], result);
    return false;
  }

 private:
  // The record bytes of a line: at most the record length, zero-padded.
  bool RecordBytes(const std::string& hex, std::vector<uint8_t>* record) {
    std::optional<std::vector<uint8_t>> bytes = FromHex(hex);
    // The length is tested before the resize, which would otherwise cut an overlong record
    // silently. With a record length of 8, four given bytes are followed by four zeros.
    if (!bytes || bytes->size() > record_length_) return false;
    *record = std::move(*bytes);
    record->resize(record_length_, 0);
    return true;
  }

  // Reads the engine's shared status, so it must be called right after the engine call it reports,
  // with no other engine call between. On an error the values are dropped, so callers may pass
  // whatever their output variables hold.
  static std::string Outcome(const std::string& values = "") {
    // The script's answer is the bare number, which scripts and the
    // station tests compare; meanings are for the tool's own messages.
    if (!engine::EngineOk()) return "error " + std::to_string(engine::EngineError());
    return values.empty() ? "ok" : "ok " + values;
  }

  bool RecInsert(const std::string& hex, std::string* result) {
    std::vector<uint8_t> record;
    if (!RecordBytes(hex, &record)) return false;
    int32_t number = 0;
    // The engine writes the new record's number into the variable, and that number becomes the
    // answer.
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
    // The buffer has the table's full record length, and all of it is printed as hex, including
    // any zero padding.
    std::vector<uint8_t> record(record_length_);
    engine::RecordRead(table_, *number, record.data());
    *result = Outcome(ToHex(record.data(), record.size()));
    return true;
  }

  bool RecWrite(const std::string& number_text, const std::string& hex, std::string* result) {
    std::optional<int32_t> number = ParseInt32(number_text);
    std::vector<uint8_t> record;
    // Both arguments are checked before the engine is called, so a malformed line changes nothing
    // in the table.
    if (!number || !RecordBytes(hex, &record)) return false;
    engine::RecordWrite(table_, *number, record.data());
    *result = Outcome();
    return true;
  }

  // The last record number and key an index handed out, passed back by the
  // next step as a walking caller does.
  struct Position {
    // Record 0 with an empty key is the starting state, and key-rewind puts a slot back to it.
    int32_t record = 0;
    engine::KeyText key;
  };

  // The parsed number passes through the engine's IndexFlagByte here, so the engine calls and
  // PositionOf work from the same converted value.
  static std::optional<int> IndexNumber(const std::string& text) {
    std::optional<int32_t> index = ParseInt32(text);
    if (!index) return std::nullopt;
    return engine::IndexFlagByte(*index);
  }

  // The mask keeps the low eight bits, so any index stays within the 256 slots: 258 would use slot
  // 2.
  Position& PositionOf(int index) { return positions_[static_cast<std::size_t>(index) & 0xFF]; }

  // Serves both key-insert and key-remove, which take the same words: index, record number and key
  // in hex. Stored positions are left alone.
  bool KeyChange(const std::vector<std::string>& words, bool insert, std::string* result) {
    std::optional<int> index = IndexNumber(words[1]);
    std::optional<int32_t> record = ParseInt32(words[2]);
    std::optional<engine::KeyText> key = KeyFromHex(words[3]);
    if (!index || !record || !key) return false;
    if (insert) {
      engine::KeyInsert(table_, *index, *record, *key);
    } else {
      engine::KeyRemove(table_, *index, *record, *key);
    }
    *result = Outcome();
    return true;
  }

  bool KeyLookup(const std::vector<std::string>& words, std::string* result) {
    std::optional<int> index = IndexNumber(words[1]);
    std::optional<engine::KeyText> key = KeyFromHex(words[2]);
    if (!index || !key) return false;
    int32_t record = 0;
    engine::KeyLookup(table_, *index, &record, *key);
    // The position moves only on success, so after a failed lookup key-step still continues from
    // the earlier place.
    if (engine::EngineOk()) PositionOf(*index) = {record, *key};
    *result = Outcome(std::to_string(record));
    return true;
  }

  bool KeyAtLeast(const std::vector<std::string>& words, std::string* result) {
    std::optional<int> index = IndexNumber(words[1]);
    std::optional<engine::KeyText> key = KeyFromHex(words[2]);
    if (!index || !key) return false;
    int32_t record = 0;
    // The key is passed by pointer, so the engine can replace it with the one it found. The
    // position and the answer both use the key as it stands after the call, not as typed.
    engine::KeyLookupAtLeast(table_, *index, &record, &*key);
    if (engine::EngineOk()) PositionOf(*index) = {record, *key};
    *result = Outcome(std::to_string(record) + " " + KeyToHex(*key));
    return true;
  }

  bool KeyRewind(const std::vector<std::string>& words, std::string* result) {
    std::optional<int> index = IndexNumber(words[1]);
    if (!index) return false;
    engine::KeyRewind(table_, *index);
    // The stored position is cleared together with the engine's own rewind, so the next step does
    // not pass back an old record and key.
    if (engine::EngineOk()) PositionOf(*index) = {};
    *result = Outcome();
    return true;
  }

  bool KeyStep(const std::vector<std::string>& words, std::string* result) {
    std::optional<int> index = IndexNumber(words[1]);
    if (!index) return false;
    // A reference, not a copy: the engine updates the slot in place, which carries the walk from
    // one key-step line to the next.
    Position& position = PositionOf(*index);
    engine::KeyStepForward(table_, *index, &position.record, &position.key);
    *result = Outcome(std::to_string(position.record) + " " + KeyToHex(position.key));
    return true;
  }

  bool KeyTotal(const std::vector<std::string>& words, std::string* result) {
    std::optional<int> index = IndexNumber(words[1]);
    if (!index) return false;
    int32_t total = engine::KeyTotal(table_, *index);
    *result = Outcome(std::to_string(total));
    return true;
  }

  // Takes the engine function as a pointer, so the two lock commands and unlock share one body.
  bool Lock(void (*operation)(engine::IsamTable*), std::string* result) {
    operation(table_);
    *result = Outcome();
    return true;
  }

  static bool Sleep(const std::string& text, std::string* result) {
    std::optional<int32_t> milliseconds = ParseInt32(text);
    // A negative value is refused because the unsigned cast below would turn -1 into 4294967295
    // milliseconds.
    if (!milliseconds || *milliseconds < 0) return false;
    // With a stop already requested the wait is skipped. The answer is a plain ok rather than
    // Outcome, since no engine call was made and the status may belong to an earlier line.
    if (!platform::StopRequested()) {
      platform::CurrentEnv()->SleepMillis(static_cast<uint32_t>(*milliseconds));
    }
    *result = "ok";
    return true;
  }

  // One slot for each value the mask in PositionOf can give; both sizes must change together.
  // Slots last for the whole script.
  std::array<Position, 256> positions_{};

  // Borrowed: the runner never closes the table, which must stay open as long as the runner is
  // used.
  engine::IsamTable* table_;
  std::size_t record_length_;
};

}  // namespace

namespace {

struct RunOptions {
  std::string name;
  uint8_t network_mode = 0;
  uint16_t station = 0;
  bool save_mode = false;
};

// The name may stand before, between or after the options, but only once. An unknown option, a
// second name or an option lacking its value falls through to the last branch and fails.
bool ParseRunOptions(const Arguments& args, RunOptions* options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == "--save") {
      options->save_mode = true;
    } else if (arg == "--network-mode" && has_value) {
      std::optional<int32_t> mode = ParseInt32(args[++i]);
      // The limits here and for the station match the widths of the fields, so the casts lose
      // nothing: 256 is refused rather than becoming 0.
      if (!mode || *mode < 0 || *mode > 255) return false;
      options->network_mode = static_cast<uint8_t>(*mode);
    } else if (arg == "--station" && has_value) {
      std::optional<int32_t> station = ParseInt32(args[++i]);
      if (!station || *station < 0 || *station > 65535) return false;
      options->station = static_cast<uint16_t>(*station);
    } else if (options->name.empty() && !arg.starts_with("--")) {
      options->name = arg;
    } else {
      return false;
    }
  }
  return !options->name.empty();
}

}  // namespace

// Returns 2 for bad arguments, and 1 when the engine cannot start or the table cannot be opened or
// closed.
int RunScript(const Arguments& args, std::istream& in, std::ostream& out) {
  RunOptions options;
  if (!ParseRunOptions(args, &options)) {
    std::cerr << "usage: isamtool run NAME [--network-mode M] [--station N] [--save] < SCRIPT\n";
    return 2;
  }
  // Set before the engine starts, so the number is already in place during startup and the open.
  engine::StationNumber = options.station;
  if (!StartEngine(options.network_mode)) return 1;
  engine::IsamTable* table = nullptr;
  // Shared whenever the engine runs in a network mode, as the host opens its
  // file database.
  engine::TableOpen(&table, options.name, false, false, options.save_mode,
                    options.network_mode != 0);
  if (!engine::EngineOk()) {
    std::cerr << "isamtool: cannot open " << options.name << ": " << ErrorText() << "\n";
    // The engine is already running here, so this exit must stop it too.
    StopEngine();
    return 1;
  }
  ScriptRunner runner(table);
  std::string line;
  // A stop request ends the script before its next line (also while the
  // script waits for input or sleeps); the table is closed as at its end.
  for (long line_number = 1; !platform::StopRequested() && std::getline(in, line); ++line_number) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> words = Words(line);
    if (words.empty() || words[0][0] == '#') continue;
    std::string result;
    if (runner.Run(words, &result)) {
      out << result << "\n" << std::flush;  // other processes may watch the output
    } else {
      // A malformed line does not end the script; the loop goes on with the next one.
      out << "bad line " << line_number << "\n";
    }
  }
  // Bad-line messages are not flushed as they are written, so this pushes out any still waiting.
  out.flush();
  engine::TableClose(&table);
  int code = 0;
  if (!engine::EngineOk()) {
    std::cerr << "isamtool: closing " << options.name << " failed: " << ErrorText() << "\n";
    code = 1;
  }
  // Comes after the close and after ErrorText has been read, so the engine is still running for
  // both.
  StopEngine();
  return code;
}

}  // namespace isamtool
