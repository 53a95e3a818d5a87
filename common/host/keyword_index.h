// The host's keyword index ALLFILES.QX: every word of a file record points to
// the record, so that the BBS's word search finds the file. Words are only
// ever added. The format is documented in keyword_index_format.h.
//
// Each AddKeyword holds a one-byte lock on the start of the file from the
// first read of the bucket to the last write, so that two stations never
// append to the same tree at once. The lock is taken inside the table write
// lock.
//
// A damaged file never stops the caller: a position out of range, a node that
// does not fit, a shared prefix longer than the parent's word, a walk that
// comes back to a node it passed, or a read or write error ends the insertion
// of that word without a report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "common/host/retry_jitter.h"
#include "engine/status.h"
#include "platform/env.h"

namespace common {

// How the keyword file's lock is taken and the retries shown. Any hook left
// unset is a station without a network: the lock always succeeds at once and
// nothing is shown.
struct KeywordLockHooks {
  // The engine's region lock: one attempt series of at most `timeout_ms`,
  // `delay_ms` apart; true when the range is locked.
  std::function<bool(platform::File& file, uint32_t offset, uint32_t length, uint32_t timeout_ms,
                     uint32_t delay_ms)>
      lock;
  std::function<void(platform::File& file, uint32_t offset, uint32_t length)> unlock;
  // Shows a short text at the console's status place.
  std::function<void(std::string_view text)> show_status;
};

class KeywordIndex {
 public:
  // The keyword file's lock waits as the engine's read lock does.
  static constexpr uint32_t kLockTimeoutMs = engine::kLockTimeoutMs;
  static constexpr uint32_t kLockDelayMs = engine::kLockRetryDelayMs;

  explicit KeywordIndex(platform::Env& env, KeywordLockHooks hooks = {});
  ~KeywordIndex();
  KeywordIndex(const KeywordIndex&) = delete;
  KeywordIndex& operator=(const KeywordIndex&) = delete;

  // Opens the existing file read/write; when there is no such file, creates it
  // with an empty bucket table. A file that exists but cannot be opened is
  // never created over: that would wipe the index. A file shorter than the
  // bucket table (a creation cut short) gets the missing zero bytes. Answers
  // the DOS error, 0 on success.
  uint16_t Open(std::string_view name);
  // Opens an existing file for reading only (tools that look, never write);
  // nothing is created or filled in. Answers the DOS error, 0 on success.
  uint16_t OpenReadOnly(std::string_view name);
  // Closes the file; errors are ignored.
  void Close();
  bool is_open() const { return file_ != nullptr; }
  // The open file (null while closed), for checks and tools.
  platform::File* file() { return file_.get(); }

  // Takes the lock on the file's first byte, retrying up to 50 times after a
  // pause of 0 to 199 ms with "Lock retry #" and the count at the status place;
  // the status is blanked when a retried lock succeeds. False when it gives
  // up (the last count stays shown).
  bool Lock();
  void Unlock();

  // Adds `reference` for `word` (upper case expected; cut to 15 characters):
  // a new node for a new word, or a new newest reference for a known word
  // unless it already is the newest. Nothing for an empty word or a
  // reference below 1; nothing when the lock gives up.
  void AddKeyword(std::string_view word, int32_t reference);

  // The references stored for `word` (cut to 15 characters), newest first;
  // empty when the word is not in the index. A damaged reference list ends
  // the list where the damage starts. For tools and tests; takes no lock.
  std::vector<int32_t> References(std::string_view word);

 private:
  struct Walk;
  bool FindWord(std::string_view word, Walk* walk);
  void AppendNode(uint64_t slot, std::string_view parent_word, std::string_view word,
                  int32_t reference, uint64_t size);
  void AppendReference(uint32_t node_position, int32_t old_reference, uint32_t old_entry,
                       int32_t reference, uint64_t size);

  platform::Env& env_;
  KeywordLockHooks hooks_;
  std::unique_ptr<platform::File> file_;
  RetryJitter jitter_;  // the pause between lock attempts
};

}  // namespace common
