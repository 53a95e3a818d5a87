#include "common/host/keyword_index.h"

#include <algorithm>
#include <array>

#include "common/host/keyword_index_format.h"
#include "common/host/retry_note.h"
#include "platform/bytes.h"

namespace common {
namespace {

// Positions and distances stay below 2^31, so that every one of them fits a
// RefEntry's 5-bit length field; the file is not grown past that.
constexpr uint64_t kFileSizeMax = kRefEntryValueMax;

bool ReadExactly(platform::File& file, uint64_t offset, void* buffer, std::size_t count) {
  std::size_t done = 0;
  return file.ReadAt(offset, buffer, count, &done) == platform::kDosOk && done == count;
}
bool WriteExactly(platform::File& file, uint64_t offset, const void* buffer, std::size_t count) {
  std::size_t done = 0;
  return file.WriteAt(offset, buffer, count, &done) == platform::kDosOk && done == count;
}

// Writes zero bytes from `from` up to the end of the bucket table.
bool ZeroTableFrom(platform::File& file, uint64_t from) {
  static constexpr std::array<uint8_t, 1024> kZeros{};
  while (from < kKeywordTableSize) {
    std::size_t n =
        static_cast<std::size_t>(std::min<uint64_t>(kZeros.size(), kKeywordTableSize - from));
    if (!WriteExactly(file, from, kZeros.data(), n)) return false;
    from += n;
  }
  return true;
}

std::size_t SharedPrefix(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

}  // namespace

// Where the descent from a word's bucket ended.
struct KeywordIndex::Walk {
  enum class Outcome { kDamaged, kAbsent, kFound };
  Outcome outcome = Outcome::kDamaged;
  uint64_t size = 0;
  uint64_t slot = 0;           // absent: the link that is to hold the new node
  KeywordText parent_word;     // the word of the node last visited
  uint32_t node_position = 0;  // found: the word's node
  KeywordNode node;
};

KeywordIndex::KeywordIndex(platform::Env& env, KeywordLockHooks hooks)
    : env_(env), hooks_(std::move(hooks)), jitter_(env) {}

KeywordIndex::~KeywordIndex() { Close(); }

uint16_t KeywordIndex::Open(std::string_view name) {
  Close();
  std::unique_ptr<platform::File> file;
  uint16_t error = env_.OpenFile(name, platform::OpenAccess::kReadWrite, &file);
  bool created = false;
  if (error == platform::kDosFileNotFound) {
    // Only a file that is not there is created: one that merely cannot be
    // opened now must keep its words. When another station creates it at
    // the same moment, its file is the one opened, never emptied.
    error = env_.CreateNewFile(name, &file);
    created = error == platform::kDosOk;
    if (error == platform::kDosFileExists) {
      error = env_.OpenFile(name, platform::OpenAccess::kReadWrite, &file);
    }
  }
  if (error != platform::kDosOk) return error;
  uint64_t size = 0;
  if (created) {
    if (!ZeroTableFrom(*file, 0)) {
      file->Close();
      return platform::kDosGeneralFailure;
    }
  } else if (file->Size(&size) == platform::kDosOk && size < kKeywordTableSize) {
    ZeroTableFrom(*file, size);  // best effort; a short table only stops indexing
  }
  file_ = std::move(file);
  return platform::kDosOk;
}

uint16_t KeywordIndex::OpenReadOnly(std::string_view name) {
  Close();
  std::unique_ptr<platform::File> file;
  uint16_t error = env_.OpenFile(name, platform::OpenAccess::kReadOnly, &file);
  if (error == platform::kDosOk) file_ = std::move(file);
  return error;
}

void KeywordIndex::Close() {
  if (file_ != nullptr) file_->Close();
  file_.reset();
}

bool KeywordIndex::Lock() {
  if (file_ == nullptr) return false;
  int retries = 0;
  while (true) {
    if (!hooks_.lock || hooks_.lock(*file_, 0, 1, kLockTimeoutMs, kLockDelayMs)) {
      if (retries > 0 && hooks_.show_status) hooks_.show_status(kRetryErase);
      return true;
    }
    env_.SleepMillis(jitter_.Next(200));
    if (++retries > kLockRetryLimit) return false;
    if (hooks_.show_status) hooks_.show_status(RetryNote(retries));
  }
}

void KeywordIndex::Unlock() {
  if (file_ != nullptr && hooks_.unlock) hooks_.unlock(*file_, 0, 1);
}

bool KeywordIndex::FindWord(std::string_view word, Walk* walk) {
  walk->outcome = Walk::Outcome::kDamaged;
  if (file_->Size(&walk->size) != platform::kDosOk) return false;
  const uint64_t size = walk->size;
  uint64_t slot = 4u * KeywordHash(word);
  if (slot + 4 > size) return false;
  uint8_t link[4];
  if (!ReadExactly(*file_, slot, link, sizeof link)) return false;
  uint32_t position = platform::LoadU32(link);

  // A path through a tree visits each node once. The step bound (every node
  // takes at least 17 bytes) ends any walk; the checkpoint (Brent's method)
  // finds a loop of links soon after the walk enters it.
  const uint64_t max_steps = size > kKeywordTableSize ? (size - kKeywordTableSize) / 17 + 1 : 1;
  uint64_t steps = 0;
  uint32_t checkpoint = 0;
  uint64_t run = 0, run_limit = 1;
  walk->parent_word = KeywordText();
  while (true) {
    if (position == 0) {
      walk->outcome = Walk::Outcome::kAbsent;
      walk->slot = slot;
      return true;
    }
    if (position < kKeywordTableSize || uint64_t{position} + kKeywordNodeHeader > size)
      return false;
    if (++steps > max_steps || position == checkpoint) return false;
    if (++run == run_limit) {
      checkpoint = position;
      run = 0;
      run_limit *= 2;
    }

    uint8_t bytes[kKeywordNodeRead];
    std::size_t count =
        static_cast<std::size_t>(std::min<uint64_t>(kKeywordNodeRead, size - position));
    if (!ReadExactly(*file_, position, bytes, count)) return false;
    KeywordNode node;
    if (!DecodeKeywordNode(bytes, count, &node)) return false;
    if (node.shared > walk->parent_word.size() ||
        node.shared + node.suffix.size() > kKeywordMaxLength) {
      return false;
    }
    KeywordText node_word(walk->parent_word.view().substr(0, node.shared));
    node_word += node.suffix;

    int order = CompareKeywords(word, node_word.view());
    if (order == 0) {
      walk->outcome = Walk::Outcome::kFound;
      walk->node_position = position;
      walk->node = node;
      return true;
    }
    walk->parent_word = node_word;
    if (order < 0) {
      slot = position;
      position = node.before;
    } else {
      slot = uint64_t{position} + 4;
      position = node.after;
    }
  }
}

void KeywordIndex::AddKeyword(std::string_view word, int32_t reference) {
  word = word.substr(0, kKeywordMaxLength);
  if (word.empty() || reference < 1 || file_ == nullptr) return;
  if (!Lock()) return;
  Walk walk;
  if (FindWord(word, &walk)) {
    if (walk.outcome == Walk::Outcome::kAbsent) {
      AppendNode(walk.slot, walk.parent_word.view(), word, reference, walk.size);
    } else if (walk.node.reference != reference) {
      AppendReference(walk.node_position, walk.node.reference, walk.node.entry, reference,
                      walk.size);
    }
  }
  Unlock();
}

void KeywordIndex::AppendNode(uint64_t slot, std::string_view parent_word, std::string_view word,
                              int32_t reference, uint64_t size) {
  KeywordNode node;
  node.reference = reference;
  std::size_t shared = SharedPrefix(parent_word, word);
  node.shared = static_cast<uint8_t>(shared);
  node.suffix = KeywordText(word.substr(shared));
  uint8_t bytes[kKeywordNodeHeader + kKeywordMaxLength];
  EncodeKeywordNode(node, bytes);
  if (size + node.EncodedSize() > kFileSizeMax) return;
  // The node is complete on disk before anything points at it.
  if (!WriteExactly(*file_, size, bytes, node.EncodedSize())) return;
  uint8_t link[4];
  platform::StoreU32(link, static_cast<uint32_t>(size));
  WriteExactly(*file_, slot, link, sizeof link);
}

void KeywordIndex::AppendReference(uint32_t node_position, int32_t old_reference,
                                   uint32_t old_entry, int32_t reference, uint64_t size) {
  if (old_entry != 0 && (old_entry < kKeywordTableSize || old_entry >= size)) return;
  if (old_reference < 1) return;  // a damaged newest reference cannot be kept in an entry
  RefEntry entry;
  entry.reference = static_cast<uint32_t>(old_reference);
  entry.distance = static_cast<uint32_t>(std::min<uint64_t>(size - old_entry, kFileSizeMax + 1));
  uint8_t bytes[kRefEntryMaxSize];
  std::size_t length = EncodeRefEntry(entry, bytes);
  if (length == 0 || size + length > kFileSizeMax) return;
  if (!WriteExactly(*file_, size, bytes, length)) return;
  uint8_t fields[8];
  platform::StoreI32(fields, reference);
  platform::StoreU32(fields + 4, static_cast<uint32_t>(size));
  WriteExactly(*file_, uint64_t{node_position} + 8, fields, sizeof fields);
}

std::vector<int32_t> KeywordIndex::References(std::string_view word) {
  std::vector<int32_t> references;
  word = word.substr(0, kKeywordMaxLength);
  if (word.empty() || file_ == nullptr) return references;
  Walk walk;
  if (!FindWord(word, &walk) || walk.outcome != Walk::Outcome::kFound) return references;
  references.push_back(walk.node.reference);
  // Each step goes back at least one byte, so the list ends.
  uint64_t position = walk.node.entry;
  while (position != 0) {
    if (position < kKeywordTableSize || position >= walk.size) break;
    uint8_t bytes[kRefEntryMaxSize];
    std::size_t count =
        static_cast<std::size_t>(std::min<uint64_t>(sizeof bytes, walk.size - position));
    if (!ReadExactly(*file_, position, bytes, count)) break;
    RefEntry entry;
    if (DecodeRefEntry(bytes, count, &entry) == 0) break;
    references.push_back(static_cast<int32_t>(entry.reference));
    if (entry.distance > position) break;
    position -= entry.distance;
  }
  return references;
}

}  // namespace common
