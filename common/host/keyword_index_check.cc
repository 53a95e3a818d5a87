/*
 * Walks the whole keyword file from its bucket table down and collects faults as text lines, going
 * on past a fault where the data still allows it. The table and file size are loaded first,
 * because the later range checks rest on them; if that fails, the check ends with that one
 * problem. Each bucket's tree is then walked, each word being rebuilt from its parent's and its
 * reference chain followed. The set of node positions already met is shared by all buckets, so it
 * ends loops and also exposes a node that hangs in two trees.
 */
#include "common/host/keyword_index_check.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "common/host/keyword_index_format.h"
#include "platform/bytes.h"

namespace common {
namespace {

class Checker {
 public:
  Checker(platform::File& file, KeywordIndexReport* report) : file_(file), report_(report) {}

  bool Start() {
    if (file_.Size(&size_) != platform::kDosOk) return Problem(0, "the file size cannot be read");
    if (size_ < kKeywordTableSize) return Problem(0, "the file is shorter than its bucket table");
    table_.resize(kKeywordTableSize);
    if (!Read(0, table_.data(), table_.size()))
      return Problem(0, "the bucket table cannot be read");
    return true;
  }

  void CheckBucket(
      uint32_t bucket,
      const std::function<void(std::string_view, const std::vector<int32_t>&)>& visit) {
    // A node stores only the tail of its word, so the parent's word has to travel with the
    // position. The explicit stack keeps a tree degenerated into a long list from using up the
    // call stack.
    struct Pending {
      uint32_t position;
      KeywordText parent;                    // the word of the node it hangs from
      std::optional<KeywordText> low, high;  // the words it must lie between
    };
    std::vector<Pending> stack;
    uint32_t root = platform::LoadU32(&table_[4 * bucket]);
    if (root != 0) stack.push_back({root, KeywordText(), std::nullopt, std::nullopt});
    while (!stack.empty()) {
      Pending at = stack.back();
      stack.pop_back();
      KeywordNode node;
      KeywordText word;
      // A node that fails here takes its whole subtree with it, while positions already on the
      // stack are still visited.
      if (!ReadNode(bucket, at.position, at.parent, &node, &word)) continue;
      // The limits come from all ancestors, not just the parent: before M and then after D leaves
      // D to M, so P there is reported although it does sort after D. Both ends are exclusive,
      // which also catches a repeat of an ancestor's word.
      if ((at.low && CompareKeywords(word.view(), at.low->view()) <= 0) ||
          (at.high && CompareKeywords(word.view(), at.high->view()) >= 0)) {
        Problem(at.position, "word " + word.str() + " is out of order in its tree");
      }
      std::vector<int32_t> references = ReferencesOf(at.position, node);
      ++report_->words;
      report_->references += references.size();
      if (visit) visit(word.view(), references);
      if (node.after != 0) stack.push_back({node.after, word, word, at.high});
      if (node.before != 0) stack.push_back({node.before, word, at.low, word});
    }
  }

 private:
  bool Read(uint64_t offset, void* buffer, std::size_t count) {
    std::size_t done = 0;
    return file_.ReadAt(offset, buffer, count, &done) == platform::kDosOk && done == count;
  }

  // The constant false lets a caller report and fail in one statement; callers that carry on
  // ignore it.
  bool Problem(uint64_t position, const std::string& what) {
    if (report_->problems.size() >= KeywordIndexReport::kMaxProblems) {
      report_->truncated = true;
    } else {
      report_->problems.push_back("at " + std::to_string(position) + ": " + what);
    }
    return false;
  }

  bool ReadNode(uint32_t bucket, uint32_t position, const KeywordText& parent, KeywordNode* node,
                KeywordText* word) {
    // The sum is taken in 64 bits because a position near the 32-bit limit would otherwise wrap
    // and pass.
    if (position < kKeywordTableSize || uint64_t{position} + kKeywordNodeHeader > size_) {
      return Problem(position, "node position outside the node area");
    }
    if (!seen_.insert(position).second) return Problem(position, "node reached twice (a loop)");
    uint8_t bytes[kKeywordNodeRead];
    // The last node may have fewer than 32 bytes behind it, and Read treats a short read as a
    // failure, so only bytes that exist are asked for.
    std::size_t count =
        static_cast<std::size_t>(std::min<uint64_t>(sizeof bytes, size_ - position));
    if (!Read(position, bytes, count)) return Problem(position, "node cannot be read");
    if (!DecodeKeywordNode(bytes, count, node)) return Problem(position, "node cut short");
    if (node->shared > parent.size()) {
      return Problem(position, "shares more characters than the parent word has");
    }
    // Each length fits 4 bits, but their sum may not fit a word: 9 shared and 7 more make 16. This
    // must be tested before the suffix is appended.
    if (node->shared + node->suffix.size() > kKeywordMaxLength) {
      return Problem(position, "word longer than 15 characters");
    }
    *word = KeywordText(parent.view().substr(0, node->shared));
    *word += node->suffix;
    if (word->empty()) return Problem(position, "empty word");
    // A wrong bucket is reported without failing the node, so its references and children are
    // still checked.
    if (KeywordHash(word->view()) != bucket) {
      Problem(position, "word " + word->str() + " hangs in bucket " + std::to_string(bucket));
    }
    return true;
  }

  // On a fault the references gathered so far are still returned, and so still counted and
  // visited.
  std::vector<int32_t> ReferencesOf(uint32_t position, const KeywordNode& node) {
    std::vector<int32_t> references{node.reference};
    if (node.reference < 1) Problem(position, "reference below 1");
    uint64_t entry = node.entry;
    while (entry != 0) {  // every step goes back at least one byte
      if (entry < kKeywordTableSize || entry >= size_) {
        Problem(position, "reference entry position " + std::to_string(entry) + " out of range");
        break;
      }
      uint8_t bytes[kRefEntryMaxSize];
      std::size_t count = static_cast<std::size_t>(std::min<uint64_t>(sizeof bytes, size_ - entry));
      RefEntry decoded;
      if (!Read(entry, bytes, count) || DecodeRefEntry(bytes, count, &decoded) == 0) {
        Problem(position, "reference entry at " + std::to_string(entry) + " does not decode");
        break;
      }
      references.push_back(static_cast<int32_t>(decoded.reference));
      // Both values are unsigned, so stepping too far would wrap. An entry at 20000 with distance
      // 20000 reaches 0 and ends the chain properly; distance 20001 is stopped here.
      if (decoded.distance > entry) {
        Problem(position, "reference entry at " + std::to_string(entry) + " steps before 0");
        break;
      }
      entry -= decoded.distance;
    }
    return references;
  }

  platform::File& file_;
  KeywordIndexReport* report_;
  uint64_t size_ = 0;
  std::vector<uint8_t> table_;
  std::unordered_set<uint32_t> seen_;
};

}  // namespace

KeywordIndexReport CheckKeywordIndex(
    platform::File& file,
    const std::function<void(std::string_view, const std::vector<int32_t>&)>& visit) {
  KeywordIndexReport report;
  Checker checker(file, &report);
  if (!checker.Start()) return report;
  for (uint32_t bucket = 0; bucket < kKeywordBucketCount; ++bucket) {
    checker.CheckBucket(bucket, visit);
  }
  return report;
}

}  // namespace common
