// A report written under a temporary name beside its target and put in the
// target's place in one step only when it is complete, so that the BBS that
// shows the bulletin never reads half a file and a run that fails (a full
// disk, a refused create, Ctrl-Break, a stop) leaves the previous report as
// it was.
//
// The temporary name is the target's followed by ".$" and the node number
// (TALLYREP.TXT.$3): in the target's directory, so that the rename stays on
// one file system, and one per node, since one node runs one program at a
// time (run_lock.h). A leftover of a run that was killed is replaced by the
// next run of that node. Creating it never follows a symbolic link. A
// temporary file still there when the program ends (an exit in the middle)
// is removed by the exit path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/env.h"

namespace common {

class StagedFile {
 public:
  StagedFile() = default;
  // Abandons a file that was not published.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Creates the temporary file for `target`; a DOS error code.
  uint16_t Create(platform::Env& env, std::string_view target);
  // Appends `bytes`; false when not all of them reached the file. A file
  // that failed once stays failed.
  bool Write(std::string_view bytes);
  // Commits the data to the medium and closes the temporary file; false
  // when a write, the commit or the close failed (the file is then
  // abandoned).
  bool Finish();
  // Renames the finished file over the target, which keeps its DOS name;
  // false (the temporary file removed) when that fails.
  bool Publish();
  // Closes and removes the temporary file; the target stays as it was.
  void Abandon();

  bool is_open() const { return file_ != nullptr; }
  const std::string& temporary_name() const { return temporary_; }

 private:
  platform::Env* env_ = nullptr;
  std::unique_ptr<platform::File> file_;
  std::string target_;
  std::string temporary_;
  uint64_t offset_ = 0;
  bool failed_ = false;
  bool staged_ = false;  // the temporary file exists
};

// The temporary name of `target` for `node`.
std::string StagedNameFor(std::string_view target, int node);

}  // namespace common
