/*
 * Puts a counting layer between the caller and a wrapped Env. Each open, create and rename, and
 * each file operation other than Close and Name, first asks the shared State whether a rule fails
 * it, and goes on to the base only if none does or if some bytes are to pass first. A successful
 * open wraps the base's handle in a FaultFile that holds the same State through a shared pointer.
 * Because the State is asked on every call, a rule added later also reaches handles that are
 * already open.
 */
#include "tests/support/fault_env.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace testing_support {

namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool NameMatches(std::string_view pattern, std::string_view name) {
  // Iterative glob with backtracking to the last '*'.
  std::size_t p = 0, n = 0;
  // `star` is the last '*' met, and `star_n` the place in the name from which the pattern after it
  // is being tried.
  std::size_t star = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || AsciiUpper(pattern[p]) == AsciiUpper(name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // On a mismatch the last '*' takes in one more character and the rest of the pattern starts
      // over. With "*.DIA" and "A.B.DIA", the first '.' matches but 'D' fails on 'B', so the start
      // moves on until ".DIA" lines up at index 3.
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

struct FaultEnv::State {
  struct Rule {
    FaultRule rule;
    bool active = true;
    uint32_t matched = 0;
    uint32_t injected = 0;
  };
  // Rules are appended and never erased: a rule's position is both the number AddFault returned
  // and the key into each handle's own counts.
  std::vector<Rule> rules;
  // Keyed by the name as spelled, so "a.dat" and "A.DAT" have separate entries; Calls adds them up
  // through the case-blind glob.
  std::map<std::pair<FaultOp, std::string>, uint64_t> calls;

  // Counts a call and answers the rule that fails it, if any. `own_counts`
  // are the per-handle counts of the calling handle (null for opens).
  std::optional<FaultRule> Decide(FaultOp op, const std::string& name,
                                  std::map<std::size_t, uint32_t>* own_counts) {
    ++calls[{op, name}];
    std::optional<FaultRule> picked;
    for (std::size_t i = 0; i < rules.size(); ++i) {
      Rule& r = rules[i];
      if (!r.active || r.rule.op != op || !NameMatches(r.rule.name_pattern, name)) continue;
      // Every active matching rule advances, even when an earlier one was already picked. If two
      // rules with nth = 2 reach 2 on the same call, the one added first gives the answer and
      // counts the injection, and the other's turn is spent.
      ++r.matched;
      uint32_t count = r.matched;
      // With nth = 2 and two handles making two calls each, the second call of each handle fails,
      // while `matched` still ends at 4.
      if (r.rule.per_handle && own_counts != nullptr) count = ++(*own_counts)[i];
      // For nth = 3 a sticky rule fires on calls 3, 4, 5 and so on, a plain one on call 3 alone.
      bool fires = r.rule.sticky ? count >= r.rule.nth : count == r.rule.nth;
      if (fires && !picked) {
        ++r.injected;
        picked = r.rule;
      }
    }
    return picked;
  }
};

namespace {

using platform::File;

class FaultFile final : public File {
 public:
  FaultFile(std::unique_ptr<File> base, std::shared_ptr<FaultEnv::State> state)
      : base_(std::move(base)), state_(std::move(state)) {}

  uint16_t ReadAt(uint64_t offset, void* buffer, std::size_t count, std::size_t* done) override {
    return Read(offset, buffer, count, done, &File::ReadAt);
  }

  uint16_t ReadOnce(uint64_t offset, void* buffer, std::size_t count, std::size_t* done) override {
    return Read(offset, buffer, count, done, &File::ReadOnce);
  }

  uint16_t WriteAt(uint64_t offset, const void* buffer, std::size_t count,
                   std::size_t* done) override {
    std::size_t ignored;
    if (done == nullptr) done = &ignored;
    std::optional<FaultRule> rule = Decide(FaultOp::kWrite);
    if (!rule) return base_->WriteAt(offset, buffer, count, done);
    *done = 0;
    // With bytes_before_failure = 100, a 512-byte write sends 100 bytes to the base and leaves
    // *done at 100 beside the rule's error. The minimum keeps a larger limit from running past the
    // caller's buffer. If the base itself fails on this part, its error is answered instead of the
    // rule's.
    std::size_t passed = std::min(rule->bytes_before_failure, count);
    if (passed > 0) {
      uint16_t status = base_->WriteAt(offset, buffer, passed, done);
      if (status != platform::kDosOk) return status;
    }
    return rule->error;
  }

  uint16_t Size(uint64_t* size) override {
    if (std::optional<FaultRule> rule = Decide(FaultOp::kSize)) return rule->error;
    return base_->Size(size);
  }

  uint16_t Truncate(uint64_t size) override {
    if (std::optional<FaultRule> rule = Decide(FaultOp::kTruncate)) return rule->error;
    return base_->Truncate(size);
  }

  uint16_t Sync() override {
    if (std::optional<FaultRule> rule = Decide(FaultOp::kSync)) return rule->error;
    return base_->Sync();
  }

  uint16_t Lock(uint64_t offset, uint64_t length) override {
    if (std::optional<FaultRule> rule = Decide(FaultOp::kLock)) return rule->error;
    return base_->Lock(offset, length);
  }

  uint16_t Unlock(uint64_t offset, uint64_t length) override {
    if (std::optional<FaultRule> rule = Decide(FaultOp::kUnlock)) return rule->error;
    return base_->Unlock(offset, length);
  }

  // Closing is neither counted nor open to rules; FaultOp has no value for it.
  uint16_t Close() override { return base_->Close(); }
  const std::string& Name() const override { return base_->Name(); }

 private:
  using ReadCall = uint16_t (File::*)(uint64_t, void*, std::size_t, std::size_t*);

  // A picked read passes its first `bytes_before_failure` bytes through.
  uint16_t Read(uint64_t offset, void* buffer, std::size_t count, std::size_t* done,
                ReadCall call) {
    std::size_t ignored;
    if (done == nullptr) done = &ignored;
    std::optional<FaultRule> rule = Decide(FaultOp::kRead);
    // ReadAt and ReadOnce share the kRead count, but `call` keeps each on its own method of the
    // base, for whole and partial reads alike.
    if (!rule) return (base_.get()->*call)(offset, buffer, count, done);
    *done = 0;
    std::size_t passed = std::min(rule->bytes_before_failure, count);
    if (passed > 0) {
      uint16_t status = (base_.get()->*call)(offset, buffer, passed, done);
      if (status != platform::kDosOk) return status;
    }
    return rule->error;
  }

  std::optional<FaultRule> Decide(FaultOp op) {
    return state_->Decide(op, base_->Name(), &own_counts_);
  }

  std::unique_ptr<File> base_;
  std::shared_ptr<FaultEnv::State> state_;
  std::map<std::size_t, uint32_t> own_counts_;
};

}  // namespace

FaultEnv::FaultEnv(platform::Env* base) : EnvWrapper(base), state_(std::make_shared<State>()) {}

FaultEnv::~FaultEnv() = default;

int FaultEnv::AddFault(const FaultRule& rule) {
  state_->rules.push_back({rule});
  return static_cast<int>(state_->rules.size() - 1);
}

void FaultEnv::ClearFaults() {
  for (State::Rule& r : state_->rules) r.active = false;
}

uint32_t FaultEnv::Matched(int rule) const {
  // An unknown rule number makes at() throw; a negative one becomes a huge index and throws too.
  return state_->rules.at(static_cast<std::size_t>(rule)).matched;
}

uint32_t FaultEnv::Injected(int rule) const {
  return state_->rules.at(static_cast<std::size_t>(rule)).injected;
}

uint64_t FaultEnv::Calls(FaultOp op, std::string_view pattern) const {
  uint64_t total = 0;
  for (const auto& [key, count] : state_->calls) {
    if (key.first == op && NameMatches(pattern, key.second)) total += count;
  }
  return total;
}

uint16_t FaultEnv::OpenFile(std::string_view dos_path, platform::OpenAccess access,
                            std::unique_ptr<File>* file) {
  return Open(dos_path, file, [&](std::unique_ptr<File>* opened) {
    return target()->OpenFile(dos_path, access, opened);
  });
}

uint16_t FaultEnv::CreateFile(std::string_view dos_path, std::unique_ptr<File>* file) {
  return Open(dos_path, file, [&](std::unique_ptr<File>* created) {
    return target()->CreateFile(dos_path, created);
  });
}

uint16_t FaultEnv::CreateNewFile(std::string_view dos_path, std::unique_ptr<File>* file) {
  return Open(dos_path, file, [&](std::unique_ptr<File>* created) {
    return target()->CreateNewFile(dos_path, created);
  });
}

uint16_t FaultEnv::Open(std::string_view dos_path, std::unique_ptr<File>* file,
                        const std::function<uint16_t(std::unique_ptr<File>*)>& open) {
  // Cleared first, so that the caller holds no handle after any failure, whether from a rule or
  // from the base.
  file->reset();
  // Asked before the base, so a picked create neither makes nor empties a file. Without per-handle
  // counts, a per_handle rule falls back to the total count.
  if (std::optional<FaultRule> rule =
          state_->Decide(FaultOp::kOpen, std::string(dos_path), nullptr)) {
    return rule->error;
  }
  std::unique_ptr<File> opened;
  uint16_t status = open(&opened);
  if (status == platform::kDosOk) *file = std::make_unique<FaultFile>(std::move(opened), state_);
  return status;
}

uint16_t FaultEnv::RenameFile(std::string_view from, std::string_view to) {
  // A rename of A.TMP to A.DAT is seen by a rule for "*.DAT" but not by one for "*.TMP".
  if (std::optional<FaultRule> rule = state_->Decide(FaultOp::kRename, std::string(to), nullptr)) {
    return rule->error;
  }
  return target()->RenameFile(from, to);
}

}  // namespace testing_support
