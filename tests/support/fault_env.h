// An Env for tests that makes chosen file operations fail.
//
// FaultEnv wraps another Env (normally the real one) and passes every call
// through (an EnvWrapper), except the calls that one of its rules picks: the nth write, sync,
// lock, unlock, truncate, read, open (any of the three kinds) or rename of files whose DOS name
// matches a pattern. A picked call does not reach the wrapped Env at all (a failed unlock leaves
// the lock held, a failed lock takes none), except that a write may first pass some of its bytes
// through, which leaves a torn write on disk, and a read may first read some.
//
//   testing_support::FaultEnv faults;
//   faults.AddFault({.op = FaultOp::kWrite, .name_pattern = "*.DIA", .nth = 3});
//   platform::SetCurrentEnv(&faults);   // every later open goes through it
//
// Counting is across all matching handles, or per handle. Files opened
// through a FaultEnv may outlive it; its rules keep applying to them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/env_wrapper.h"

namespace testing_support {

// kSize is the query of a file's size.
enum class FaultOp { kRead, kWrite, kSync, kTruncate, kLock, kUnlock, kOpen, kRename, kSize };

struct FaultRule {
  FaultOp op = FaultOp::kWrite;
  // Glob over the DOS name the file was opened with: '*' is any run of
  // characters, '?' one character, ASCII letter case is ignored.
  std::string name_pattern = "*";
  // The nth matching call (1-based) fails.
  uint32_t nth = 1;
  // Count the calls of each handle on its own instead of all together (not
  // meaningful for kOpen, which has no handle yet).
  bool per_handle = false;
  // Every matching call from the nth on fails, as after a lost disk.
  bool sticky = false;
  // The answer of the failed call. For kWrite, kDosOk makes it a short
  // write that reports success (a full disk, as DOS reports one); for kRead
  // a read that the system answered short.
  uint16_t error = platform::kDosGeneralFailure;
  // kWrite and kRead: this many bytes of the failing call are moved first.
  std::size_t bytes_before_failure = 0;
};

class FaultEnv : public platform::EnvWrapper {
 public:
  explicit FaultEnv(platform::Env* base = platform::Env::Default());
  ~FaultEnv() override;

  // Adds a rule and returns its number for Matched/Injected.
  int AddFault(const FaultRule& rule);
  // Removes every rule; counts of calls are kept.
  void ClearFaults();
  // Matching calls a rule has seen, and how many of them it failed.
  uint32_t Matched(int rule) const;
  uint32_t Injected(int rule) const;
  // Every call of `op` so far on files whose name matches `pattern`,
  // whether a rule picked it or not. Lets a test first count the writes of
  // an operation and then fail each one in turn.
  uint64_t Calls(FaultOp op, std::string_view pattern = "*") const;

  uint16_t OpenFile(std::string_view dos_path, platform::OpenAccess access,
                    std::unique_ptr<platform::File>* file) override;
  uint16_t CreateFile(std::string_view dos_path, std::unique_ptr<platform::File>* file) override;
  // The base's own exclusive create, so that it stays one atomic step.
  uint16_t CreateNewFile(std::string_view dos_path, std::unique_ptr<platform::File>* file) override;
  // A kRename rule matches the new name.
  uint16_t RenameFile(std::string_view from, std::string_view to) override;

  // Shared between the Env and its files.
  struct State;

 private:
  // The open rules, then `open` on the base, then the handle wrapped.
  uint16_t Open(std::string_view dos_path, std::unique_ptr<platform::File>* file,
                const std::function<uint16_t(std::unique_ptr<platform::File>*)>& open);

  std::shared_ptr<State> state_;
};

// The glob of FaultRule::name_pattern.
bool NameMatches(std::string_view pattern, std::string_view name);

}  // namespace testing_support
