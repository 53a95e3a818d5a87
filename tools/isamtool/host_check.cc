/*
 * Checks a file database by following the indexes to the records and comparing what each side
 * holds. The free chain is marked first, then each index entry leads to a record whose section
 * chain is walked, whose words are looked up and whose key is rebuilt. Later passes use the marks
 * left by these walks to find missing keys and sections that nothing claims. Findings are printed
 * as they are met and counted in the result.
 */
#include "tools/isamtool/host_check.h"

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/host/file_database.h"
#include "common/host/file_record.h"
#include "common/host/keyword_index_check.h"
#include "common/host/keyword_index_fields.h"
#include "common/host/keyword_index_format.h"
#include "engine/engine.h"
#include "engine/error_meaning.h"
#include "platform/bytes.h"
#include "tools/isamtool/hex.h"
#include "tools/isamtool/progress.h"

namespace isamtool {
namespace {

// Per record number: which indexes hold it, and what its chain was found to be.
constexpr uint8_t kChecked = 0x10;  // the chain was walked
constexpr uint8_t kDamaged = 0x20;  // ... and is not sound: no key or word checks
// Indexes 1 to 4 take the bits 0x01 to 0x08, so index 3 is 0x04. A fifth index would collide with
// kChecked.
constexpr uint8_t SeenIn(int index) { return static_cast<uint8_t>(1u << (index - 1)); }

// Owner of each section: 0 none seen, kFreeOwner in the free chain, else the
// record whose chain holds it.
constexpr int32_t kFreeOwner = -1;

std::string Quoted(std::string_view text) {
  return "\"" + EscapeKey(reinterpret_cast<const uint8_t*>(text.data()), text.size()) + "\"";
}

// Serves one check: call LoadKeywords or SkipWordChecks first, then Run, then result. The table,
// the stream and the progress display are borrowed and must outlive it; `progress` may be null.
class HostChecker {
 public:
  HostChecker(engine::IsamTable* table, uint32_t options, std::ostream& out, Progress* progress)
      : table_(table), options_(options), out_(out), progress_(progress) {
    engine::GetTableShape(table, &shape_);
    section_length_ = shape_.records.record_length;
    highest_ = shape_.records.highest;
    const uint64_t size = shape_.data_bytes;
    // Record n lies at n x L; only those wholly inside the file can be read.
    int64_t in_file = section_length_ > 0 ? static_cast<int64_t>(size / section_length_) - 1 : 0;
    // Record 0's place counts too: 1000 bytes with a record length of 100 hold places 0 to 9, so
    // the last readable record is 9. The upper limit lets the loops over record numbers step past
    // the last one without overflow.
    last_in_file_ = static_cast<int32_t>(
        std::clamp<int64_t>(std::min<int64_t>(in_file, highest_), 0, INT32_MAX - 1));
    state_.assign(static_cast<std::size_t>(last_in_file_) + 1, 0);
    owner_.assign(static_cast<std::size_t>(last_in_file_) + 1, 0);
    // Sized from the table's own record length, since Run goes on after reporting an unexpected
    // one.
    section_.assign(static_cast<std::size_t>(std::max(section_length_, 8)), 0);
  }

  // Reads the word lists of the keyword file; false when it does not parse.
  bool LoadKeywords(platform::File& file) {
    if (progress_ != nullptr) progress_->Start("reading ALLFILES.QX", 0);
    common::KeywordIndexReport report = common::CheckKeywordIndex(
        file, [&](std::string_view word, const std::vector<int32_t>& references) {
          // References are appended, so if a word is handed over more than once its lists are
          // joined.
          std::vector<int32_t>& list = words_[std::string(word)];
          list.insert(list.end(), references.begin(), references.end());
        });
    for (const std::string& problem : report.problems) Violation("ALLFILES.QX: " + problem);
    if (report.truncated) Violation("ALLFILES.QX: more problems than shown");
    // CheckWords looks references up by binary search, which needs sorted lists.
    for (auto& [word, list] : words_) std::sort(list.begin(), list.end());
    return report.ok();
  }
  void SkipWordChecks() { check_words_ = false; }

  // The order matters: WalkChain needs the free sections marked to notice a record that runs into
  // them, ReportMissingKeys needs the index bits set by the walks, and ReportUnownedSections needs
  // the owners from both kinds of chain.
  void Run() {
    if (section_length_ != common::kFileSectionLength) {
      Violation("the data file's record length is " + std::to_string(section_length_) +
                ", the file database's is " + std::to_string(common::kFileSectionLength));
      // WalkChain reads six bytes back from the end of a section, and a continuation section also
      // needs its lead byte, so shorter sections cannot be examined.
      if (section_length_ < 8) return;
    }
    if (shape_.key_count != common::kFileKeyCount) {
      Violation("the table has " + std::to_string(shape_.key_count) +
                " indexes, the file database has " + std::to_string(common::kFileKeyCount));
    }
    MarkFreeChain();
    // Stays within both the indexes the table has and those the file database defines keys for.
    int indexes = std::min<int>(shape_.key_count, common::kFileKeyCount);
    for (int index = 1; index <= indexes; ++index) WalkIndex(index);
    ReportMissingKeys(indexes);
    ReportUnownedSections();
  }

  HostCheckResult result() const { return result_; }

  void Note(const std::string& text) {
    out_ << "note: " << text << "\n";
    ++result_.notes;
  }

 private:
  void Violation(const std::string& text) {
    out_ << text << "\n";
    ++result_.violations;
  }

  std::string RecordName(int32_t reference, const common::FileRecord& record) const {
    return "record " + std::to_string(reference) + " (" + Quoted(record.Name().view()) + ", area " +
           std::to_string(record.Area()) + ")";
  }

  // Sections in the data file's free chain; the engine's check reports the
  // chain's own faults, so this walk only stops at them.
  void MarkFreeChain() {
    int32_t current = shape_.records.free_head;
    for (int64_t steps = 0; current != -1 && steps <= last_in_file_; ++steps) {
      // Meeting a section already marked free means that the chain loops.
      if (current < 1 || current > last_in_file_ || owner_[current] == kFreeOwner) return;
      owner_[current] = kFreeOwner;
      engine::RecordRead(table_, current, section_.data(), true);
      if (!engine::EngineOk()) {
        engine::ClearStatus();
        return;
      }
      // A free section holds the number of the next one in its first four bytes; -1 ends the
      // chain.
      current = platform::LoadI32(section_.data());
    }
  }

  // Reads the record at `reference` into `*record`. The first time its chain
  // is checked and each fault reported; false for a chain that is not sound.
  bool ReadRecord(int32_t reference, common::FileRecord* record) {
    uint8_t& state = state_[reference];
    if ((state & kChecked) != 0 && (state & kDamaged) != 0) return false;
    bool first_time = (state & kChecked) == 0;
    state |= kChecked;
    bool sound = WalkChain(reference, record, first_time);
    if (!sound) state |= kDamaged;
    return sound;
  }

  // Gathers the record's bytes from its sections into `*record`. With `report` false the ownership
  // tests are skipped: the first walk has already set owner_ to `reference`, which would now look
  // like a loop. Those tests are also what stops a looping chain, so a quiet walk is only for
  // chains already found sound.
  bool WalkChain(int32_t reference, common::FileRecord* record, bool report) {
    const int32_t l = section_length_;
    const std::string who = "record " + std::to_string(reference);
    auto fault = [&](const std::string& text) {
      if (report) Violation(who + ": " + text);
      return false;
    };
    common::FileRecord::Bytes& bytes = record->bytes();
    bytes.fill(0);
    std::size_t copied = 0;
    int64_t total = 0;
    bool sound = true;
    int32_t current = reference;
    for (bool first = true;; first = false) {
      if (current < 1 || current > highest_) {
        return fault("section " + std::to_string(current) + " lies outside 1.." +
                     std::to_string(highest_));
      }
      if (current > last_in_file_) {
        return fault("section " + std::to_string(current) + " lies past the end of the data file");
      }
      if (report) {
        // The record's own number means a loop. The free mark is also nonzero, so it is tested
        // before the general case of another owner.
        int32_t owner = owner_[current];
        if (owner == reference) {
          return fault("the chain comes back to section " + std::to_string(current));
        }
        if (owner == kFreeOwner) {
          return fault("section " + std::to_string(current) + " is in the data file's free chain");
        }
        if (owner != 0) {
          return fault("section " + std::to_string(current) + " also belongs to record " +
                       std::to_string(owner));
        }
        // The claim stays even if the chain fails further on, so these sections are not counted as
        // unowned later and another record that reaches them is reported.
        owner_[current] = reference;
      }
      engine::RecordRead(table_, current, section_.data(), true);
      if (!engine::EngineOk()) {
        uint16_t error = engine::EngineError();
        // The code is saved first, since the status is cleared before the message is built.
        engine::ClearStatus();
        return fault("section " + std::to_string(current) +
                     " cannot be read: " + engine::ErrorWithMeaning(error));
      }
      const uint8_t* section = section_.data();
      // The last six bytes are a 16-bit count and the 32-bit number of the next section. With a
      // length of 100 they start at 94 and 96, leaving 94 data bytes in a first section and 93 in
      // a continuation, whose byte 0 is the lead byte.
      int32_t count = platform::LoadU16(section + l - 6);
      int32_t next = platform::LoadI32(section + l - 4);
      int32_t capacity = first ? l - 6 : l - 7;
      if (!first && section[0] != 1) {
        // Does not return: the walk goes on to claim the remaining sections and find further
        // faults, and the chain is refused after the loop.
        sound = fault("continuation section " + std::to_string(current) + " begins with the byte " +
                      std::to_string(section[0]) + ", not 1");
      }
      if (count > capacity) {
        return fault("section " + std::to_string(current) + " counts " + std::to_string(count) +
                     " bytes, more than the " + std::to_string(capacity) + " it holds");
      }
      // The copy is cut to the room left in the record's buffer, while `total` adds the full
      // count, so an overlong chain is still noticed.
      std::size_t take =
          std::min<std::size_t>(static_cast<std::size_t>(count), bytes.size() - copied);
      std::copy_n(section + (first ? 0 : 1), take, bytes.begin() + copied);
      copied += take;
      total += count;
      if (total > static_cast<int64_t>(common::kFileRecordMaxLength)) {
        return fault("the chain holds more than " + std::to_string(common::kFileRecordMaxLength) +
                     " bytes");
      }
      if (next == 0) break;
      current = next;
    }
    if (!sound) return false;
    if (record->LongTextLength() > common::kLongTextMax) {
      return fault("long-text length " + std::to_string(record->LongTextLength()) + " is above " +
                   std::to_string(common::kLongTextMax));
    }
    int64_t expected = static_cast<int64_t>(record->DeclaredLength());
    if (total != expected) {
      return fault("the chain holds " + std::to_string(total) + " bytes, the record is " +
                   std::to_string(expected) + " bytes long");
    }
    return true;
  }

  void WalkIndex(int index) {
    engine::KeyRewind(table_, index);
    if (!engine::EngineOk()) {
      Violation("index " + std::to_string(index) +
                ": cannot be walked: " + engine::ErrorWithMeaning(engine::EngineError()));
      engine::ClearStatus();
      return;
    }
    // A tree cannot hold more entries than its pages do; a walk past that
    // goes round in circles.
    const int64_t bound = (static_cast<int64_t>(shape_.index[index].highest) + 1) * 62;
    int32_t reference = 0;
    engine::KeyText key;
    if (progress_ != nullptr) {
      progress_->Start(
          "checking index " + std::to_string(index) + " of " + std::to_string(shape_.key_count),
          shape_.index[index].entries);
    }
    for (int64_t steps = 0;; ++steps) {
      if (progress_ != nullptr) progress_->Advance(steps);
      engine::KeyStepForward(table_, index, &reference, &key);
      if (!engine::EngineOk()) {
        // Stepping past the end is how a complete walk finishes; other errors are violations.
        if (engine::EngineError() != engine::kErrStepPastEnd) {
          Violation("index " + std::to_string(index) + ": the walk stops with " +
                    engine::ErrorWithMeaning(engine::EngineError()));
        }
        break;
      }
      // With a highest page of 9 the bound is 10 * 62 = 620, and the walk is given up when `steps`
      // reaches 621.
      if (steps > bound) {
        Violation("index " + std::to_string(index) + ": the walk does not end");
        break;
      }
      CheckEntry(index, key, reference);
    }
    // Clears the normal past-the-end status as well, so it is not taken for a failure of the next
    // index.
    engine::ClearStatus();
  }

  // The range tests come first because state_ has no slot beyond last_in_file_. The index bit is
  // set only when the entry's key equals the key built from the record, so a record found under a
  // wrong key can also be reported as missing its right one.
  void CheckEntry(int index, const engine::KeyText& key, int32_t reference) {
    const std::string where = "index " + std::to_string(index) + ": entry " + Quoted(key.view());
    if (reference < 1 || reference > highest_) {
      Violation(where + " names record " + std::to_string(reference) + ", outside 1.." +
                std::to_string(highest_));
      return;
    }
    if (reference > last_in_file_) {
      Violation(where + " names record " + std::to_string(reference) +
                ", past the end of the data file");
      return;
    }
    common::FileRecord record;
    if (!ReadRecord(reference, &record)) return;
    uint8_t& state = state_[reference];
    if ((state & (SeenIn(1) | SeenIn(2) | SeenIn(3) | SeenIn(4))) == 0) {
      CheckWords(reference, record);
    }
    common::FileKey built = common::BuildFileKey(record, index);
    if (built.view() != key.view()) {
      Violation(where + " names " + RecordName(reference, record) + ", which builds " +
                Quoted(built.view()));
      return;
    }
    if ((state & SeenIn(index)) != 0) {
      Violation(where + " holds " + RecordName(reference, record) + " a second time");
      return;
    }
    state |= SeenIn(index);
  }

  void CheckWords(int32_t reference, const common::FileRecord& record) {
    if (!check_words_) return;
    // A set, so a word that occurs several times in the record is reported once.
    std::set<std::string> missing;
    common::ForEachRecordWord(record, options_, [&](std::string_view word) {
      // Longer words are looked up by their first kKeywordMaxLength bytes.
      word = word.substr(0, common::kKeywordMaxLength);
      auto it = words_.find(std::string(word));
      if (it == words_.end() ||
          !std::binary_search(it->second.begin(), it->second.end(), reference)) {
        missing.insert(std::string(word));
      }
    });
    for (const std::string& word : missing) {
      Violation(RecordName(reference, record) + ": the word " + Quoted(word) +
                " does not lead to it in ALLFILES.QX");
    }
  }

  void ReportMissingKeys(int indexes) {
    if (progress_ != nullptr) progress_->Start("checking keys", last_in_file_);
    for (int32_t reference = 1; reference <= last_in_file_; ++reference) {
      if (progress_ != nullptr) progress_->Advance(reference);
      uint8_t state = state_[reference];
      // Records that no index entry led to are left to ReportUnownedSections, and damaged ones
      // have had their faults reported.
      if ((state & kChecked) == 0 || (state & kDamaged) != 0) continue;
      common::FileRecord record;
      bool read = false;
      for (int index = 1; index <= indexes; ++index) {
        // A state of 0x1B is kChecked plus indexes 1, 2 and 4, so only key 3 is built and
        // reported.
        if ((state & SeenIn(index)) != 0) continue;
        // The record is read at its first missing bit and then kept for the others, so a record
        // found in all the indexes costs no further read.
        if (!read && !WalkChain(reference, &record, false)) break;
        read = true;
        common::FileKey key = common::BuildFileKey(record, index);
        // An empty key is not expected in the index.
        if (key.empty()) continue;
        Violation(RecordName(reference, record) + ": key " + std::to_string(index) + " " +
                  Quoted(key.view()) + " is missing from index " + std::to_string(index));
      }
    }
  }

  // Sections that are neither free nor part of a record reached from an
  // index: what a failed addition leaves behind. They waste space but hide
  // nothing, so they are a note, not a violation.
  void ReportUnownedSections() {
    int64_t count = 0;
    int32_t first = 0;
    for (int32_t section = 1; section <= last_in_file_; ++section) {
      // Sections after the point where a damaged chain was given up have no owner either and are
      // counted here, unless something else claims them.
      if (owner_[section] != 0 || (state_[section] & kChecked) != 0) continue;
      if (count++ == 0) first = section;
    }
    if (count > 0) {
      Note(std::to_string(count) +
           " data records are neither free nor part of a record that an index reaches "
           "(the first is " +
           std::to_string(first) + ")");
    }
  }

  engine::IsamTable* table_;
  engine::TableShape shape_;
  uint32_t options_;
  std::ostream& out_;
  Progress* progress_;
  int32_t section_length_ = 0;
  int32_t highest_ = 0;
  // Highest record number that can be read; state_ and owner_ are indexed by record number up to
  // it, with slot 0 unused.
  int32_t last_in_file_ = 0;
  std::vector<uint8_t> state_;
  std::vector<int32_t> owner_;
  // One buffer shared by the chain walks; each RecordRead overwrites it.
  std::vector<uint8_t> section_;
  // Word to sorted record numbers, filled by LoadKeywords.
  std::unordered_map<std::string, std::vector<int32_t>> words_;
  bool check_words_ = true;
  HostCheckResult result_;
};

}  // namespace

HostCheckResult CheckHostDatabase(engine::IsamTable* table, platform::File* keyword_file,
                                  uint32_t file_db_options, std::ostream& out, Progress* progress) {
  HostChecker checker(table, file_db_options, out, progress);
  if (keyword_file == nullptr) {
    checker.SkipWordChecks();
  } else if (!checker.LoadKeywords(*keyword_file)) {
    // Against a damaged word tree every word would look missing.
    checker.SkipWordChecks();
    // A note only, since LoadKeywords has already printed the file's faults as violations.
    checker.Note("the records' words are not checked against a damaged ALLFILES.QX");
  }
  checker.Run();
  if (progress != nullptr) progress->Finish();
  return checker.result();
}

}  // namespace isamtool
