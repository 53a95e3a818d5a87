/*
 * Rebuilds the host's file database from its data file, where a record is a chain of fixed-length
 * sections. Decide walks the chains and weighs them against the old index entries and the free
 * chain, StoreKeys indexes the records it accepted, FreeUnreachedSections gives unclaimed sections
 * to the free chain, and RebuildKeywordIndex writes the keyword file. These steps share `owner_`,
 * which says what record holds a section, and `published_`, the list of records to index. They
 * must run in that order, since each one uses what the one before it settled. The functions at the
 * end compare a table with the host's shape and mark the sections of named records.
 */
#include <algorithm>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "common/host/file_database.h"
#include "common/host/file_record.h"
#include "common/host/keyword_index.h"
#include "common/host/keyword_index_fields.h"
#include "engine/engine.h"
#include "platform/bytes.h"
#include "platform/env.h"
#include "tools/isamtool/commands.h"
#include "tools/isamtool/hex.h"
#include "tools/isamtool/progress.h"
#include "tools/isamtool/repair.h"
#include "tools/isamtool/repair_file.h"

namespace isamtool {
namespace {

// A write that failed: its DOS error, or the short count that a full disk
// leaves without one.
std::string WriteFailureText(uint16_t error, std::size_t done, std::size_t size,
                             const std::string& path) {
  if (error != platform::kDosOk) return DosErrorText(error, path);
  return "only " + std::to_string(done) + " of " + std::to_string(size) +
         " bytes were written (disk full?)";
}

// A record needs at most this many sections (1511 bytes); a longer chain is
// damaged.
constexpr std::size_t kMostSections = 5;

// Positioned access to the sections of the data file.
class Sections {
 public:
  // The status is cleared first, so that after a failed open ErrorText() describes this open and
  // not something earlier.
  Sections(const RepairLayout& layout, bool write)
      : file_(layout.names.data), length_(layout.data.record_length) {
    engine::ClearStatus();
    open_ = file_.Open(/*read_only=*/!write);
  }
  // Clears the status as well, so a caller that wants to report a failure must do it while the
  // object still exists.
  ~Sections() {
    if (open_) file_.Close();
    engine::ClearStatus();
  }
  Sections(const Sections&) = delete;
  Sections& operator=(const Sections&) = delete;

  bool open() const { return open_; }
  // A failed read leaves no engine error behind, because WalkChain treats it as a fault of one
  // record and the repair goes on.
  bool Read(int32_t n, uint8_t* bytes) {
    bool ok = file_.ReadAt(Position(n), bytes, static_cast<uint32_t>(length_));
    if (!ok) engine::ClearStatus();
    return ok;
  }
  // The free chain's link is in the first four bytes of a section. The link to a record's next
  // section is in the last four, so this call overwrites the start of the section's data.
  bool WriteLink(int32_t n, int32_t link) {
    uint8_t bytes[4];
    platform::StoreI32(bytes, link);
    return file_.WriteAt(Position(n), bytes, 4);
  }
  RepairFile& file() { return file_; }

 private:
  uint32_t Position(int32_t n) const {
    // The product is formed in 64 bits because it can pass the signed 32-bit range: section
    // 30,000,000 of 100 bytes starts at 3,000,000,000, which still fits the unsigned result.
    return static_cast<uint32_t>(static_cast<int64_t>(n) * length_);
  }
  RepairFile file_;
  int32_t length_;
  bool open_ = false;
};

// A record's chain as walked from its first section.
struct Chain {
  bool sound = false;
  std::string fault;              // why it is not sound
  std::vector<int32_t> sections;  // the sections walked before the fault
  std::size_t copied = 0;         // record bytes read from them
};

// Walks the chain at `first` into `record`, with the rules a sound record
// keeps: every section within the table, not free, not held by another
// record (`owner`, when given), continuations beginning with the byte 1,
// counts within a section, and as many bytes as the record's length.
Chain WalkChain(Sections& data, const RepairLayout& layout, int32_t first,
                const std::vector<int32_t>* owner, common::FileRecord* record) {
  const int32_t l = layout.data.record_length;
  Chain chain;
  common::FileRecord::Bytes& bytes = record->bytes();
  // Bytes that a broken chain does not supply stay zero, so nothing of the previous record remains
  // when the caller uses the same `record` again.
  bytes.fill(0);
  std::vector<uint8_t> section(static_cast<std::size_t>(l));
  int64_t total = 0;
  for (int32_t n = first;;) {
    const auto at = static_cast<std::size_t>(n);
    // The range test must stay first, because the branches after it use `at` as an index. The
    // first section is exempt from the test for the leading 1.
    if (n < 1 || n > layout.data.highest) {
      chain.fault = "its chain leaves the table at " + std::to_string(n);
    } else if (layout.free_records[at] != 0) {
      chain.fault = "section " + std::to_string(n) + " is free (a deletion cut short)";
    } else if (owner != nullptr && (*owner)[at] != 0 && (*owner)[at] != first) {
      chain.fault =
          "section " + std::to_string(n) + " belongs to record " + std::to_string((*owner)[at]);
    } else if (std::find(chain.sections.begin(), chain.sections.end(), n) != chain.sections.end()) {
      chain.fault = "the chain comes back to section " + std::to_string(n);
    } else if (chain.sections.size() == kMostSections) {
      chain.fault = "the chain has more sections than a record needs";
    } else if (!data.Read(n, section.data())) {
      chain.fault = "section " + std::to_string(n) + " cannot be read";
    } else if (n != first && section[0] != 1) {
      chain.fault =
          "section " + std::to_string(n) + " is no continuation any more (a deletion cut short)";
    }
    // The faulty section is not added to `sections`, so a caller that claims the list claims just
    // the part walked before the fault.
    if (!chain.fault.empty()) return chain;
    const bool is_first = n == first;
    // A section ends with a two-byte count and a four-byte link, and a continuation also gives up
    // its first byte. With sections of 100 bytes the first holds 94 and later ones 93, so a record
    // of 200 bytes is stored as 94, 93 and 13.
    const int32_t count = platform::LoadU16(section.data() + l - 6);
    const int32_t capacity = is_first ? l - 6 : l - 7;
    if (count > capacity) {
      chain.fault = "section " + std::to_string(n) + " counts " + std::to_string(count) +
                    " bytes, more than it holds";
      return chain;
    }
    chain.sections.push_back(n);
    // The copy stops at the end of the record buffer while `total` goes on counting, so a chain
    // that is too long cannot overrun the buffer and still fails the length test below.
    const std::size_t take = std::min(static_cast<std::size_t>(count), bytes.size() - chain.copied);
    std::copy_n(section.data() + (is_first ? 0 : 1), take, bytes.begin() + chain.copied);
    chain.copied += take;
    total += count;
    n = platform::LoadI32(section.data() + l - 4);
    // A record's chain ends with link 0, unlike the free chain, which ends with -1.
    if (n == 0) break;
  }
  // The declared length comes from the bytes just read, so it is compared only after the whole
  // chain has been walked.
  const int64_t expected = static_cast<int64_t>(record->DeclaredLength());
  if (record->LongTextLength() > common::kLongTextMax || total != expected) {
    chain.fault = "the chain holds " + std::to_string(total) + " bytes, the record is " +
                  std::to_string(expected) + " bytes long";
    return chain;
  }
  chain.sound = true;
  return chain;
}

// What becomes of a record that is not simply indexed again.
enum class Fate { kIndexed, kRestored, kKept, kSalvaged, kDropped };

// Holds the state of one host repair and is meant for a single Run. Apart from the old entries,
// which are copied, it refers to the caller's objects, and these must outlive it.
class HostRepair {
 public:
  HostRepair(RepairLayout* layout, const std::vector<std::vector<RepairEntry>>& salvaged,
             const std::vector<uint8_t>& named, bool all_intact, const HostRepairOptions& options,
             RepairFigures* figures, Progress* progress, std::ostream& out)
      : layout_(*layout),
        named_(named),
        all_intact_(all_intact),
        options_(options),
        figures_(*figures),
        progress_(*progress),
        out_(out) {
    for (const auto& entries : salvaged) {
      by_record_.push_back(entries);
      // Confirmed searches these lists with equal_range, which needs them ordered by record
      // number.
      std::sort(by_record_.back().begin(), by_record_.back().end(),
                [](const RepairEntry& a, const RepairEntry& b) { return a.record < b.record; });
    }
    // Slot 0 is unused, so that a section number serves directly as the index.
    owner_.assign(static_cast<std::size_t>(layout_.data.highest) + 1, 0);
  }

  // The salvage file is created first, so a bad path ends the repair before this class has touched
  // the table. The old index file is emptied only after Decide has succeeded.
  bool Run() {
    // RepairFreeChain left the number of sections in use here. From now on the figure counts whole
    // records, and a record can take several sections.
    figures_.records = 0;  // counted as they are indexed
    if (!OpenSalvageFile()) return false;
    {
      // The inner block closes this handle before the index file is reset and the engine opens the
      // table.
      Sections data(layout_, /*write=*/false);
      if (!data.open()) return Cannot("open " + layout_.names.data);
      if (!Decide(data)) return false;
    }
    if (!ResetIndexFile(layout_) || !StoreKeys()) return false;
    // This must follow StoreKeys, which can still give up the sections of a record whose key is
    // already taken.
    if (!FreeUnreachedSections()) return false;
    if (salvage_file_ != nullptr) salvage_file_->Close();
    if (!RebuildKeywordIndex()) return false;
    out_ << "records: " << figures_.records << " indexed (" << figures_.restored
         << " of them by the free chain alone), " << figures_.kept << " kept unindexed, "
         << figures_.salvaged << " written to the salvage file, " << figures_.left_out
         << " dropped; " << figures_.freed_sections
         << " sections returned to the free chain; ALLFILES.QX rebuilt\n";
    return true;
  }

 private:
  struct Published {
    // An entry starts as kIndexed or kRestored. StoreKeys changes the fate of one that loses a key
    // conflict and removes it from the list afterwards.
    int32_t number;
    Fate fate;
    std::vector<int32_t> sections;
  };

  // Returns false so that a caller can report and fail in one statement. The engine status must
  // still hold the error at that point.
  bool Cannot(const std::string& what) {
    std::cerr << "isamtool: cannot " << what << ": " << ErrorText() << "\n";
    return false;
  }

  bool OpenSalvageFile() {
    // Without a path `salvage_file_` stays null, and that null is what later makes doubtful
    // records stay in the data file instead of being written out and freed.
    if (options_.salvage_path.empty()) return true;
    uint16_t error = platform::CurrentEnv()->CreateFile(options_.salvage_path, &salvage_file_);
    if (error == platform::kDosOk) return true;
    std::cerr << "isamtool: cannot create the salvage file " << options_.salvage_path << ": "
              << DosErrorText(error, options_.salvage_path) << "\n";
    return false;
  }

  // One line per record that is not simply indexed again, and with a
  // salvage file the record's bytes there.
  bool Report(int32_t number, const common::FileRecord& record, const Chain& chain,
              const std::string& reason, Fate fate) {
    // `text` is a named variable because the views taken from it below must stay valid until
    // EscapeKey has finished.
    const platform::Text<12> text = record.Name();
    const std::string name =
        EscapeKey(reinterpret_cast<const uint8_t*>(text.view().data()), text.view().size());
    out_ << "record " << number << " (area " << record.Area() << ", \"" << name << "\"): " << reason
         << "; ";
    switch (fate) {
      case Fate::kIndexed:
        out_ << "indexed\n";
        break;
      case Fate::kRestored:
        ++figures_.restored;
        out_ << "indexed\n";
        break;
      case Fate::kKept:
        ++figures_.kept;
        out_ << "kept unindexed in the data file (--salvage FILE writes it out)\n";
        break;
      case Fate::kSalvaged:
        ++figures_.salvaged;
        out_ << "written to the salvage file, its sections freed\n";
        break;
      case Fate::kDropped:
        ++figures_.left_out;
        out_ << "its sections freed"
             << (salvage_file_ != nullptr ? ", written to the salvage file" : "") << "\n";
        break;
    }
    // Returns false only when the salvage file cannot be written. Fates other than kSalvaged and
    // kDropped write nothing there.
    if (salvage_file_ == nullptr || (fate != Fate::kSalvaged && fate != Fate::kDropped)) {
      return true;
    }
    // The line has five fields parted by tabs: number, area, name, reason and the bytes in hex. It
    // takes `copied` bytes, so a broken chain contributes what was read before its fault.
    std::string line = std::to_string(number) + "\t" + std::to_string(record.Area()) + "\t" + name +
                       "\t" + reason + "\t" + ToHex(record.data(), chain.copied) + "\r\n";
    std::size_t done = 0;
    uint16_t error = salvage_file_->WriteAt(salvage_size_, line.data(), line.size(), &done);
    // The next line is written at this offset, so it moves on by the bytes that really reached the
    // file.
    salvage_size_ += done;
    if (error == platform::kDosOk && done == line.size()) return true;
    std::cerr << "isamtool: cannot write the salvage file " << options_.salvage_path << ": "
              << WriteFailureText(error, done, line.size(), options_.salvage_path) << "\n";
    return false;
  }

  // An entry of an old tree names `number` with the key the record builds.
  bool Confirmed(int32_t number, const common::FileRecord& record) const {
    // One match in one tree is enough: record 7 is confirmed by its key in index 2 even if indexes
    // 1 and 3 have lost it. The record may come from an unsound chain, as long as the bytes that
    // were read still build the key.
    for (std::size_t i = 0; i < by_record_.size(); ++i) {
      auto [begin, end] = std::equal_range(
          by_record_[i].begin(), by_record_[i].end(), RepairEntry{number, {}},
          [](const RepairEntry& a, const RepairEntry& b) { return a.record < b.record; });
      const common::FileKey key = common::BuildFileKey(record, static_cast<int>(i + 1));
      for (auto it = begin; it != end; ++it) {
        if (it->key.view() == key.view()) return true;
      }
    }
    return false;
  }

  // Which sections start a record and what becomes of each record.
  bool Decide(Sections& data) {
    const int32_t highest = layout_.data.highest;
    const int32_t l = layout_.data.record_length;
    const std::vector<uint8_t>& free = layout_.free_records;
    // The first pass gathers two facts about the sections: the byte they begin with and whether
    // another section links to them. If section 5 links to section 8, `next_of[8]` is set and 8
    // does not look like the start of a record.
    std::vector<uint8_t> leading(static_cast<std::size_t>(highest) + 1, 0);
    std::vector<uint8_t> next_of(static_cast<std::size_t>(highest) + 1, 0);
    std::vector<uint8_t> section(static_cast<std::size_t>(l));
    progress_.Start("reading records", highest);
    for (int32_t n = 1; n <= highest; ++n) {
      progress_.Advance(n);
      if (free[static_cast<std::size_t>(n)] != 0) continue;
      if (!data.Read(n, section.data())) return Cannot("read record " + std::to_string(n));
      leading[static_cast<std::size_t>(n)] = section[0];
      const int32_t next = platform::LoadI32(section.data() + l - 4);
      if (next >= 1 && next <= highest) next_of[static_cast<std::size_t>(next)] = 1;
    }
    // A first section begins with the record's own bytes, never with the
    // continuation's 1, and no section names it as its next. A section that
    // an old index names is looked at in any case: its key decides.
    std::vector<int32_t> confirmed;
    std::vector<int32_t> unconfirmed;
    common::FileRecord record;
    progress_.Start("matching records with the old indexes", highest);
    for (int32_t n = 1; n <= highest; ++n) {
      progress_.Advance(n);
      const auto at = static_cast<std::size_t>(n);
      if (free[at] != 0) continue;
      const bool shaped = leading[at] != 1 && next_of[at] == 0;
      if (!shaped && named_[at] == 0) continue;
      // No owner is passed, since nothing has been claimed yet. The result is ignored because an
      // unsound record can still be confirmed by its key, and the chain is walked again below.
      WalkChain(data, layout_, n, nullptr, &record);
      if (named_[at] != 0 && Confirmed(n, record)) {
        confirmed.push_back(n);
      } else if (shaped) {
        unconfirmed.push_back(n);
      }
    }
    // Records the old indexes confirm claim their sections first.
    progress_.Start("deciding which records are live", highest);
    int64_t done = 0;
    for (int32_t n : confirmed) {
      progress_.Advance(++done);
      // The second walk respects claims already made. If records 4 and 9 both lead to section 12,
      // record 4 comes first and takes it, and record 9 is reported with the fault that section 12
      // belongs to record 4.
      Chain chain = WalkChain(data, layout_, n, &owner_, &record);
      if (chain.sound) {
        Publish(n, Fate::kIndexed, chain);
      } else if (!Hold(n, record, chain, "its section chain cannot be rebuilt: " + chain.fault)) {
        return false;
      }
    }
    // For a record that the old indexes do not confirm, the evidence is taken in this order:
    // intact trees drop it, a broken chain holds it back, a trusted free chain restores it, and
    // otherwise it is held back.
    const bool trusted = figures_.free_chain_trusted;
    for (int32_t n : unconfirmed) {
      progress_.Advance(++done);
      Chain chain = WalkChain(data, layout_, n, &owner_, &record);
      bool ok = true;
      if (all_intact_) {
        // The intact trees say it is not live: an addition cut short, or a
        // deleted record that the free chain on disk does not reach.
        ok = Report(n, record, chain, "the intact indexes do not name it (a change cut short)",
                    Fate::kDropped);
      } else if (!chain.sound) {
        ok = Hold(n, record, chain, "its section chain cannot be rebuilt: " + chain.fault);
      } else if (trusted) {
        ok = Report(n, record, chain,
                    "the damaged indexes do not name it; the free chain says it is live",
                    Fate::kRestored);
        Publish(n, Fate::kRestored, chain);
      } else {
        ok =
            Hold(n, record, chain, "no intact index names it and the free chain cannot be trusted");
      }
      if (!ok) return false;
    }
    return true;
  }

  void Publish(int32_t n, Fate fate, const Chain& chain) {
    // Claiming the sections protects them from FreeUnreachedSections and makes a later WalkChain
    // that runs into them report a fault.
    for (int32_t section : chain.sections) owner_[static_cast<std::size_t>(section)] = n;
    published_.push_back({n, fate, chain.sections});
  }

  // A record that may be live but is not indexed: kept with its sections,
  // or written to the salvage file and freed.
  bool Hold(int32_t n, const common::FileRecord& record, const Chain& chain,
            const std::string& reason) {
    // With a salvage file the sections stay unclaimed and are freed later. Without one they are
    // claimed, so that the only copy of the data stays in the table.
    if (salvage_file_ != nullptr) return Report(n, record, chain, reason, Fate::kSalvaged);
    for (int32_t section : chain.sections) owner_[static_cast<std::size_t>(section)] = n;
    return Report(n, record, chain, reason, Fate::kKept);
  }

  bool StoreKeys() {
    engine::IsamTable* table = OpenForRebuild(layout_);
    if (table == nullptr) return false;
    // Records that the old indexes confirm take their keys first.
    std::sort(published_.begin(), published_.end(), [](const Published& a, const Published& b) {
      return std::pair(a.fate == Fate::kRestored, a.number) <
             std::pair(b.fate == Fate::kRestored, b.number);
    });
    bool ok = true;
    Sections data(layout_, false);
    if (!data.open()) ok = Cannot("open " + layout_.names.data);
    common::FileRecord record;
    progress_.Start("indexing records", static_cast<int64_t>(published_.size()));
    int64_t done = 0;
    for (Published& entry : published_) {
      if (!ok) break;
      progress_.Advance(++done);
      // Only the number and the sections were kept, so the record's bytes are read again here to
      // build its keys.
      Chain chain = WalkChain(data, layout_, entry.number, nullptr, &record);
      int stored = 0;
      for (int key = 1; ok && key <= common::kFileKeyCount; ++key) {
        engine::KeyInsert(table, key, entry.number, common::BuildFileKey(record, key));
        if (engine::EngineOk()) {
          ++stored;
          continue;
        }
        // A duplicate key is settled for this record alone; another engine error ends the whole
        // rebuild.
        if (engine::EngineError() != engine::kErrDuplicateEntry) {
          ok = Cannot("insert key " + std::to_string(key) + " of record " +
                      std::to_string(entry.number));
          break;
        }
        // Another record holds the key already: this one is held back.
        int32_t holder = 0;
        engine::KeyLookup(table, key, &holder, common::BuildFileKey(record, key));
        // Cleared after the lookup, so that the test after the loop sees only errors from removing
        // keys.
        engine::ClearStatus();
        // Keys go in by ascending number, so 1 to `stored` are exactly those to take back. A
        // conflict at key 3 leaves `stored` at 2, and keys 1 and 2 are removed.
        for (int back = 1; back <= stored; ++back) {
          engine::KeyRemove(table, back, entry.number, common::BuildFileKey(record, back));
        }
        if (!engine::EngineOk()) {
          ok = Cannot("remove the keys of record " + std::to_string(entry.number));
          break;
        }
        // The sections are given up only if the record's bytes go to the salvage file; otherwise
        // the record keeps them and stays unindexed.
        if (salvage_file_ != nullptr) {
          for (int32_t section : entry.sections) owner_[static_cast<std::size_t>(section)] = 0;
        }
        if (entry.fate == Fate::kRestored) --figures_.restored;  // reported as indexed before
        entry.fate = salvage_file_ != nullptr ? Fate::kSalvaged : Fate::kKept;
        ok = Report(entry.number, record, chain,
                    "record " + std::to_string(holder) + " holds its key " + std::to_string(key),
                    entry.fate);
        break;
      }
      // A record that was held back has fewer keys stored than this and so is not counted.
      if (ok && stored == common::kFileKeyCount) {
        ++figures_.records;
        figures_.entries += stored;
      }
    }
    std::erase_if(published_, [](const Published& p) {
      return p.fate != Fate::kIndexed && p.fate != Fate::kRestored;
    });
    // Back to record order, in which RebuildKeywordIndex then reads them.
    std::sort(published_.begin(), published_.end(),
              [](const Published& a, const Published& b) { return a.number < b.number; });
    // The close is the left operand, so it also runs when `ok` is already false.
    return CloseAfterRebuild(table) && ok;
  }

  // Every section that no published or kept record holds goes to the free
  // chain: what additions and deletions cut short left behind.
  bool FreeUnreachedSections() {
    Sections data(layout_, /*write=*/true);
    if (!data.open()) return Cannot("open " + layout_.names.data);
    engine::DataHeaderImage header;
    // The engine has had the table open since `layout_.data` was read, so the header is taken from
    // the file again.
    if (!data.file().ReadDataHeader(&header)) return Cannot("read the data header");
    // Going downwards leaves the lowest section at the head. With 3, 6 and 8 to free and an old
    // head of 12, the links become 8 to 12, 6 to 8 and 3 to 6, and the head is 3.
    for (int32_t n = header.highest; n >= 1; --n) {
      const auto at = static_cast<std::size_t>(n);
      // The size test comes first because the header was read again, and its highest record need
      // not match the arrays sized earlier.
      if (at >= owner_.size() || layout_.free_records[at] != 0 || owner_[at] != 0) continue;
      if (!data.WriteLink(n, header.free_head)) return Cannot("free record " + std::to_string(n));
      header.free_head = n;
      ++header.free_count;
      layout_.free_records[at] = 1;
      ++figures_.freed_sections;
    }
    header.in_use = 0;
    uint8_t bytes[engine::kDataHeaderSize];
    engine::EncodeDataHeader(header, bytes);
    // The header is written after the links. Until then the one on disk still points to the old
    // chain, which the new links lead into but do not change.
    if (!data.file().WriteAt(0, bytes, engine::kDataHeaderSize)) {
      return Cannot("write the data header");
    }
    layout_.data = header;
    return true;
  }

  // ALLFILES.QX from the published records with the keyword rules, written
  // beside and put in place only when complete.
  bool RebuildKeywordIndex() {
    const std::string target = layout_.table_name + ".QX";
    const std::string building = layout_.table_name + ".$QX";
    platform::Env& env = *platform::CurrentEnv();
    // Removes what an earlier run may have left under this name. The result is not tested, since
    // usually there is nothing to delete.
    env.DeleteFile(building);
    common::KeywordIndex index(env);
    uint16_t error = index.Open(building);
    if (error != platform::kDosOk) {
      std::cerr << "isamtool: cannot create " << building << ": " << DosErrorText(error, building)
                << "\n";
      return false;
    }
    Sections data(layout_, false);
    if (!data.open()) return Cannot("open " + layout_.names.data);
    common::FileRecord record;
    progress_.Start("rebuilding ALLFILES.QX", static_cast<int64_t>(published_.size()));
    int64_t done = 0;
    for (const Published& entry : published_) {
      progress_.Advance(++done);
      WalkChain(data, layout_, entry.number, nullptr, &record);
      common::AddRecordWords(index, record, entry.number, options_.file_db_options);
    }
    // The error of the sync is kept while the index is closed, so the file is closed on both paths
    // and before it is renamed.
    error = index.file()->Sync();
    index.Close();
    if (error != platform::kDosOk) {
      std::cerr << "isamtool: cannot write " << building << ": " << DosErrorText(error, building)
                << "\n";
      return false;
    }
    // Until this succeeds the existing target has not been touched.
    error = env.RenameFile(building, target);
    if (error != platform::kDosOk) {
      // What stands in the way is the target (a directory, a file that may
      // not be replaced); the new file was just written.
      std::cerr << "isamtool: cannot put " << building << " in the place of " << target << ": "
                << DosErrorText(error, target) << "\n";
      return false;
    }
    return true;
  }

  RepairLayout& layout_;
  const std::vector<uint8_t>& named_;
  bool all_intact_;
  const HostRepairOptions& options_;
  RepairFigures& figures_;
  Progress& progress_;
  std::ostream& out_;
  std::vector<std::vector<RepairEntry>> by_record_;  // per index, sorted by record
  std::vector<int32_t> owner_;  // per section: the record that holds it, 0 none
  std::vector<Published> published_;
  std::unique_ptr<platform::File> salvage_file_;
  // Offset in the salvage file where the next line goes.
  uint64_t salvage_size_ = 0;
};

}  // namespace

// Puts the host's key definitions in place of those read from the index file, so page sizes and
// offsets are known even where key headers are damaged. It must run after ReadDataFile, which
// resets `indexes`, and before the old trees are read.
bool ApplyHostShape(RepairLayout* layout, std::ostream& out) {
  common::FileDatabase database;
  common::TableShape shape;
  database.GetFileDescription(&shape);
  // The equal key count also guarantees that `shape.keys[i]` exists for every index in the loop
  // below.
  if (layout->data.record_length != shape.section_length ||
      layout->data.key_count != shape.key_count) {
    out << "--host: the table has records of " << layout->data.record_length << " bytes and "
        << int{layout->data.key_count} << " indexes, not the file database's "
        << shape.section_length << " and " << shape.key_count << "\n";
    return false;
  }
  int32_t offset = 0;
  for (std::size_t i = 0; i < layout->indexes.size(); ++i) {
    RepairIndex& index = layout->indexes[i];
    const engine::KeyDescription& key = shape.keys[i];
    if (index.header_sound &&
        (index.key.key_length != key.key_length || index.key.duplicates != key.duplicates)) {
      out << "index " << i + 1 << ": the key header does not describe the file database's key; "
          << "the host's definition is used\n";
    }
    index.key = key;
    index.page_size = engine::PageSizeForKey(key.key_length);
    // The key headers follow one another at page-size steps. Page sizes of 500, 300, 300 and 200
    // would give offsets 0, 500, 800 and 1100 and a row size of 1300.
    index.section_offset = offset;
    offset += index.page_size;
  }
  layout->row_size = offset;
  return true;
}

bool HasHostShape(const RepairLayout& layout) {
  common::FileDatabase database;
  common::TableShape shape;
  database.GetFileDescription(&shape);
  if (layout.data.record_length != shape.section_length ||
      layout.data.key_count != shape.key_count) {
    return false;
  }
  for (std::size_t i = 0; i < layout.indexes.size(); ++i) {
    // A damaged header does not count against the match, so a table with the right record length
    // and key count is still recognised when its index file is unreadable.
    if (layout.indexes[i].header_sound &&
        layout.indexes[i].key.key_length != shape.keys[i].key_length) {
      return false;
    }
  }
  return true;
}

bool MarkChainSections(const RepairLayout& layout, const std::vector<uint8_t>& named,
                       std::vector<uint8_t>* live) {
  const int32_t highest = layout.data.highest;
  const int32_t l = layout.data.record_length;
  // `live` is built afresh, and the first sections are marked by the walk itself. Numbers outside
  // 1 to `highest` are never marked.
  live->assign(static_cast<std::size_t>(highest) + 1, 0);
  engine::ClearStatus();
  RepairFile file(layout.names.data);
  if (!file.Open(/*read_only=*/true)) {
    std::cerr << "isamtool: cannot open " << layout.names.data << ": " << ErrorText() << "\n";
    return false;
  }
  bool ok = true;
  for (int32_t first = 1; ok && first <= highest && first < static_cast<int32_t>(named.size());
       ++first) {
    if (named[static_cast<std::size_t>(first)] == 0) continue;
    // A section already marked ends the walk: it was followed before, or
    // the chain loops.
    for (int32_t n = first; n >= 1 && n <= highest && (*live)[static_cast<std::size_t>(n)] == 0;) {
      (*live)[static_cast<std::size_t>(n)] = 1;
      uint8_t bytes[4];
      // Reads just the link in the section's last four bytes: for section 3 of 100 bytes that is
      // position 396.
      uint32_t position = static_cast<uint32_t>(static_cast<int64_t>(n) * l + (l - 4));
      if (!file.ReadAt(position, bytes, 4)) {
        std::cerr << "isamtool: cannot read record " << n << ": " << ErrorText() << "\n";
        ok = false;
        break;
      }
      n = platform::LoadI32(bytes);
    }
  }
  file.Close();
  engine::ClearStatus();
  return ok;
}

// Needs a layout that ApplyHostShape has completed and RepairFreeChain has given its
// `free_records`. The progress display is finished on failure too.
bool RepairHostRecords(RepairLayout* layout, const std::vector<std::vector<RepairEntry>>& salvaged,
                       const std::vector<uint8_t>& named, bool all_intact,
                       const HostRepairOptions& options, RepairFigures* figures, Progress* progress,
                       std::ostream& out) {
  HostRepair repair(layout, salvaged, named, all_intact, options, figures, progress, out);
  bool ok = repair.Run();
  progress->Finish();
  return ok;
}

}  // namespace isamtool
