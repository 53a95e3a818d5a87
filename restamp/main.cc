// Restamp: refreshes the size, date and time stored for the files it is given.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_database.h"
#include "common/frame.h"
#include "common/program_start.h"
#include "engine/status.h"
#include "platform/env.h"
#include "platform/standard_error.h"
#include "restamp/restamp_services.h"
#include "restamp/run_restamp.h"

namespace {

constexpr std::string_view kUsage[] = {
    " RESTAMP [FILE | @FILE] ...",
    "   - Update the date, time, and size in the BBS file database",
    "     for each file listed on the command line.  Files preceeded by",
    "     @ are response files which contain a list of files, with",
    "     one filename per line.",
};

// No argument, or the single argument "/?" exactly as typed. "/?" among
// other arguments is a file name.
bool WantsUsage(int argc, char** argv) {
  return argc == 1 || (argc == 2 && std::strcmp(argv[1], "/?") == 0);
}

// Restamp's services with the database parts on the program's file database.
class ProgramServices : public restamp::ConsoleRestampServices {
 public:
  using ConsoleRestampServices::ConsoleRestampServices;

  bool Open() override { return common::OpenFileDatabase(common::SettingsFromHostConfig()); }
  void Close() override { common::CloseFileDatabase(); }
  void Lock() override { db().Lock(); }
  void Unlock() override { db().Unlock(); }

  bool SeekKey2(const common::FileKey& key, uint32_t* reference) override {
    common::KeyText found = key;
    int32_t at = 0;
    db().SeekEntry(2, &at, &found);
    *reference = static_cast<uint32_t>(at);
    return engine::EngineOk();
  }

  bool ReadRecord(uint32_t reference, common::FileRecord* record) override {
    db().ReadRecord(static_cast<int32_t>(reference), record->data());
    return engine::EngineOk();
  }

  bool UpdateByPrimaryKey(const common::FileRecord& old_record,
                          const common::FileRecord& new_record) override {
    common::FileRecord stored = old_record;  // re-read into this copy by key 1
    db().UpdateByPrimaryKey(stored.data(), new_record.data());
    return engine::EngineOk();
  }

 private:
  static common::FileDatabase& db() { return *common::CurrentFileDatabase(); }
};

}  // namespace

int main(int argc, char** argv) {
  // Before anything opens a file: see standard_error.h.
  platform::OpenClosedStandardDescriptors();
  uint8_t saved_attribute =
      common::StartProgram(WantsUsage(argc, argv), kUsage, restamp::kFewestRows);

  ProgramServices services(*platform::CurrentEnv());
  std::vector<std::string> arguments(argv + 1, argv + argc);
  restamp::RestampResult result =
      restamp::RunRestamp(services, *platform::CurrentEnv(), arguments, saved_attribute);
  common::EndRun(result == restamp::RestampResult::kDone ? 0 : 1);
}
