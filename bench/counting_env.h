// An Env for the benchmark stations that passes every call to the real one
// and counts, per kind of file of the table, what the engine asks of the
// operating system: reads, writes, size checks, syncs, lock attempts and
// refusals, and the sleeps between lock attempts.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/env_wrapper.h"

namespace bench {

// The files a station of the file database touches, by extension.
enum class FileKind { kData, kIndex, kDialog, kKeywords, kOther };
inline constexpr std::size_t kFileKinds = 5;
std::string_view FileKindName(FileKind kind);
FileKind KindOfName(std::string_view dos_name);

struct FileCounts {
  uint64_t reads = 0;
  uint64_t read_bytes = 0;
  uint64_t writes = 0;
  uint64_t sizes = 0;
  uint64_t truncations = 0;
  uint64_t syncs = 0;
  uint64_t lock_attempts = 0;
  uint64_t lock_refusals = 0;
  uint64_t unlocks = 0;
};

struct EnvCounts {
  std::array<FileCounts, kFileKinds> files{};
  uint64_t sleeps = 0;
  uint64_t slept_ms = 0;  // as asked for
  const FileCounts& of(FileKind kind) const { return files[static_cast<std::size_t>(kind)]; }
};

class CountingEnv : public platform::EnvWrapper {
 public:
  CountingEnv() : EnvWrapper(platform::Env::Default()) {}

  const EnvCounts& counts() const { return counts_; }
  void Reset() { counts_ = EnvCounts(); }

  uint16_t OpenFile(std::string_view dos_path, platform::OpenAccess access,
                    std::unique_ptr<platform::File>* file) override;
  uint16_t CreateFile(std::string_view dos_path, std::unique_ptr<platform::File>* file) override;
  uint16_t CreateNewFile(std::string_view dos_path, std::unique_ptr<platform::File>* file) override;
  void SleepMillis(uint32_t milliseconds) override;

 private:
  // Puts a counting handle around a file that was opened.
  uint16_t Wrap(uint16_t status, std::unique_ptr<platform::File>* file);

  EnvCounts counts_;
};

}  // namespace bench
