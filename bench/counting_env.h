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

class CountingEnv : public platform::Env {
 public:
  const EnvCounts& counts() const { return counts_; }
  void Reset() { counts_ = EnvCounts(); }

  uint16_t OpenFile(std::string_view dos_path, platform::OpenAccess access,
                    std::unique_ptr<platform::File>* file) override;
  uint16_t CreateFile(std::string_view dos_path, std::unique_ptr<platform::File>* file) override;
  uint16_t CreateNewFile(std::string_view dos_path, std::unique_ptr<platform::File>* file) override;
  uint16_t DeleteFile(std::string_view dos_path) override { return real_->DeleteFile(dos_path); }
  uint16_t RenameFile(std::string_view from, std::string_view to) override {
    return real_->RenameFile(from, to);
  }
  uint16_t NameExists(std::string_view dos_path) override { return real_->NameExists(dos_path); }
  uint16_t CreateDirectory(std::string_view dos_path) override {
    return real_->CreateDirectory(dos_path);
  }
  uint16_t FileAttributes(std::string_view dos_path, uint8_t* attributes) override {
    return real_->FileAttributes(dos_path, attributes);
  }
  uint16_t HostPath(std::string_view dos_path, std::string* host_path) override {
    return real_->HostPath(dos_path, host_path);
  }
  std::optional<std::string> GetVariable(std::string_view name) override {
    return real_->GetVariable(name);
  }
  bool SetVariable(std::string_view name, std::string_view value) override {
    return real_->SetVariable(name, value);
  }
  std::string WorkingDirectory() override { return real_->WorkingDirectory(); }
  std::string ProgramPath() override { return real_->ProgramPath(); }
  uint64_t MonotonicMillis() override { return real_->MonotonicMillis(); }
  uint32_t TickCount() override { return real_->TickCount(); }
  void SleepMillis(uint32_t milliseconds) override;
  platform::LocalDateTime Now() override { return real_->Now(); }

 private:
  // Puts a counting handle around a file that was opened.
  uint16_t Wrap(uint16_t status, std::unique_ptr<platform::File>* file);

  platform::Env* real_ = platform::Env::Default();
  EnvCounts counts_;
};

}  // namespace bench
