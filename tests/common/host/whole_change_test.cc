// A station killed (SIGKILL, in a process of its own) in the middle of one
// change of the file database in save mode: at every write, commit and
// truncation of the change's files, in network modes 0 and 2. The next
// station must find the database exactly as it was before the change or as
// it is after it, and the host check must pass.
//
// The killed station is a child of the test process running the real file
// database code; its Env kills it right before its nth write, commit or
// truncation of an ALLFILES file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/host/file_database.h"
#include "common/host/file_record.h"
#include "engine/engine.h"
#include "tests/support/delegating_env.h"
#include "tests/support/station_process.h"
#include "tests/support/temp_dir.h"

namespace {

using common::FileDatabase;
using common::FileRecord;

// Passes everything through; kills the process right before the nth write,
// sync or truncation of an ALLFILES file (0: never) and counts them.
//
// With `power_loss` the kill also takes back every write and truncation
// since each file's last sync, as a machine that loses its power loses what
// the system had not written out yet (a file never synced goes back to its
// state at its first open). The keyword index is left as written: it is not
// journalled, and a repair rebuilds it.
class KillingEnv : public testing_support::DelegatingEnv {
 public:
  KillingEnv(uint64_t kill_at, bool power_loss) : kill_at_(kill_at), power_loss_(power_loss) {}
  uint64_t steps() const { return steps_; }

  uint16_t OpenFile(std::string_view dos_path, platform::OpenAccess access,
                    std::unique_ptr<platform::File>* file) override {
    uint16_t error = DelegatingEnv::OpenFile(dos_path, access, file);
    Wrap(dos_path, file);
    return error;
  }
  uint16_t CreateFile(std::string_view dos_path, std::unique_ptr<platform::File>* file) override {
    uint16_t error = DelegatingEnv::CreateFile(dos_path, file);
    Wrap(dos_path, file);
    return error;
  }

 private:
  class KillingFile : public platform::File {
   public:
    KillingFile(std::unique_ptr<platform::File> base, KillingEnv& env)
        : base_(std::move(base)), env_(env) {}
    uint16_t ReadAt(uint64_t offset, void* buffer, std::size_t count, std::size_t* done) override {
      return base_->ReadAt(offset, buffer, count, done);
    }
    uint16_t WriteAt(uint64_t offset, const void* buffer, std::size_t count,
                     std::size_t* done) override {
      env_.Step();
      return base_->WriteAt(offset, buffer, count, done);
    }
    uint16_t Size(uint64_t* size) override { return base_->Size(size); }
    uint16_t Truncate(uint64_t size) override {
      env_.Step();
      return base_->Truncate(size);
    }
    uint16_t Sync() override {
      env_.Step();
      uint16_t error = base_->Sync();
      if (error == platform::kDosOk) env_.Synced(*this);
      return error;
    }
    uint16_t Lock(uint64_t offset, uint64_t length) override { return base_->Lock(offset, length); }
    uint16_t Unlock(uint64_t offset, uint64_t length) override {
      return base_->Unlock(offset, length);
    }
    uint16_t Close() override { return base_->Close(); }
    const std::string& Name() const override { return base_->Name(); }

    // The whole file as the system has it now.
    std::string Contents() {
      uint64_t size = 0;
      EXPECT_EQ(base_->Size(&size), platform::kDosOk);
      std::string bytes(size, '\0');
      std::size_t done = 0;
      EXPECT_EQ(base_->ReadAt(0, bytes.data(), bytes.size(), &done), platform::kDosOk);
      bytes.resize(done);
      return bytes;
    }

   private:
    std::unique_ptr<platform::File> base_;
    KillingEnv& env_;
  };

  void Wrap(std::string_view dos_path, std::unique_ptr<platform::File>* file) {
    if (*file == nullptr || dos_path.find("ALLFILES") == std::string_view::npos) return;
    auto wrapped = std::make_unique<KillingFile>(std::move(*file), *this);
    // The files are named by their host paths here: the durable bytes go
    // back through the path.
    if (power_loss_ && dos_path.find(".QX") == std::string_view::npos &&
        durable_.count(wrapped->Name()) == 0) {
      durable_[wrapped->Name()] = wrapped->Contents();
    }
    *file = std::move(wrapped);
  }
  void Synced(KillingFile& file) {
    auto found = durable_.find(file.Name());
    if (found != durable_.end()) found->second = file.Contents();
  }

 public:
  // Counts a step; at the nth the power fails or the process is killed. A
  // step past the last write, sync or truncation (after the change was
  // made and the files closed) is taken by calling this once more.
  void Step() {
    ++steps_;
    if (steps_ != kill_at_) return;
    for (const auto& [name, bytes] : durable_) {
      std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
    }
    raise(SIGKILL);
  }

 private:
  uint64_t kill_at_;
  bool power_loss_;
  uint64_t steps_ = 0;
  std::map<std::string, std::string> durable_;  // each file's bytes at its last sync
};

enum class Change { kAdd, kDelete, kRefresh, kLongerText };

struct Case {
  const char* name;
  Change change;
  uint8_t network_mode;
};
// Printed by name: GoogleTest would otherwise list the raw bytes of the case.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

constexpr int kRecords = 150;  // every index has several pages

FileRecord MakeRecord(int serial, std::size_t long_text) {
  FileRecord record;
  record.SetName("F" + std::to_string(10000 + serial) + ".ZIP");
  record.SetArea(static_cast<int16_t>(1 + serial % 5));
  record.SetSize(1000 + serial);
  record.SetDate(static_cast<uint16_t>(40000 + serial % 97));
  record.SetTime(serial * 37 % 86400);
  record.SetSortText("SORT" + std::to_string(serial % 13));
  record.SetText("Serial " + std::to_string(serial) + " release");
  std::vector<uint8_t> text(long_text);
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<uint8_t>('a' + i % 26);
  record.SetLongText(text);
  return record;
}

// What a station sees: every entry of every index, and the bytes of every
// record the indexes name.
using Snapshot = std::map<std::string, std::string>;

class WholeChangeTest : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    settings_.file_db_path = dir_.path() + "/";
    settings_.save_mode = true;
    settings_.shared = GetParam().network_mode != 0;
    // The installation, with a free chain: every third record removed.
    Start();
    common::FileDatabase& db = *common::CurrentFileDatabase();
    std::vector<std::pair<int32_t, FileRecord>> added;
    for (int i = 0; i < kRecords; ++i) {
      FileRecord record = MakeRecord(i, i % 4 == 0 ? 700 : 0);
      int32_t reference = 0;
      ASSERT_TRUE(db.Add(&reference, record.data()));
      added.emplace_back(reference, record);
    }
    for (int i = 0; i < kRecords; i += 3) {
      db.Delete(added[static_cast<std::size_t>(i)].first,
                added[static_cast<std::size_t>(i)].second.data());
      ASSERT_TRUE(engine::EngineOk());
    }
    Stop();
  }

  void Start() {
    engine::StationNumber = 7;
    ASSERT_GT(engine::EngineStart(GetParam().network_mode, engine::kMinimumBuffersOnly, 0), 0u);
    ASSERT_TRUE(common::OpenFileDatabase(settings_));
  }
  void Stop() {
    common::CloseFileDatabase();
    engine::EngineStop();
  }

  // The change of the case, as the host layer makes it.
  void MakeChange() {
    FileDatabase& db = *common::CurrentFileDatabase();
    int32_t reference = 0;
    switch (GetParam().change) {
      case Change::kAdd: {
        FileRecord record = MakeRecord(kRecords + 1, 1000);
        db.Add(&reference, record.data());
        break;
      }
      case Change::kDelete: {
        FileRecord record = MakeRecord(4, 700);
        db.Lock();
        if (db.FindEntry(1, &reference, db.BuildKey(record.data(), 1))) {
          db.ReadRecord(reference, record.data());
          db.Delete(reference, record.data());
        }
        db.Unlock();
        break;
      }
      case Change::kRefresh:
      case Change::kLongerText: {
        // As a refresh of restamp: under the lock, found by key 2, re-read
        // and updated by the primary key.
        FileRecord record = MakeRecord(8, 700);
        db.Lock();
        common::KeyText key = db.BuildKey(record.data(), 2);
        db.SeekEntry(2, &reference, &key);
        FileRecord stored;
        db.ReadRecord(reference, stored.data());
        FileRecord changed = stored;
        changed.SetSize(stored.Size() + 1);
        changed.SetDate(static_cast<uint16_t>(stored.Date() + 1));
        changed.SetTime(stored.Time() + 1);
        if (GetParam().change == Change::kLongerText) {
          changed.SetLongText(std::vector<uint8_t>(1100, 'z'));
        }
        db.UpdateByPrimaryKey(stored.data(), changed.data());
        db.Unlock();
        break;
      }
    }
  }

  // The steps of a change: those up to its end (when the host layer has
  // answered), and all of them, the closing of the files and one step past
  // the end included.
  struct Steps {
    uint64_t acknowledged = 0;
    uint64_t total = 0;
  };

  // Runs the change in a child station that is killed at its nth step (0:
  // never); the steps it counted when it was not killed.
  Steps RunStation(uint64_t kill_at, bool* killed, bool power_loss = false) {
    int pipe_ends[2];
    EXPECT_EQ(pipe(pipe_ends), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(pipe_ends[0]);
      KillingEnv env(kill_at, power_loss);
      platform::SetCurrentEnv(&env);
      engine::StationNumber = 1;
      bool ok = engine::EngineStart(GetParam().network_mode, engine::kMinimumBuffersOnly, 0) > 0 &&
                common::OpenFileDatabase(settings_);
      if (ok) MakeChange();
      ok = ok && engine::EngineOk();
      Steps steps{env.steps(), 0};
      common::CloseFileDatabase();
      engine::EngineStop();
      env.Step();  // past the end: the power may still fail
      steps.total = env.steps();
      if (!ok) steps = Steps{};
      ssize_t written = write(pipe_ends[1], &steps, sizeof steps);
      _exit(written == sizeof steps ? 0 : 1);
    }
    close(pipe_ends[1]);
    Steps steps;
    ssize_t got = read(pipe_ends[0], &steps, sizeof steps);
    close(pipe_ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    *killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return got == sizeof steps ? steps : Steps{};
  }

  Snapshot Look() {
    Snapshot seen;
    Start();
    FileDatabase& db = *common::CurrentFileDatabase();
    for (int n = 1; n <= 4; ++n) {
      db.RewindIndex(n);
      int32_t reference = 0;
      common::KeyText key;
      while (db.NextEntry(n, &reference, &key)) {
        seen["key " + std::to_string(n) + " " + key.str() + " " + std::to_string(reference)] = "";
        FileRecord record;
        db.ReadRecord(reference, record.data());
        seen["record " + std::to_string(reference)] =
            std::string(reinterpret_cast<const char*>(record.data()), record.RecordLength());
      }
    }
    Stop();
    return seen;
  }

  std::string HostCheck() {
    std::vector<std::string> arguments = {"check", dir_.path(), "--host"};
    if (settings_.shared) arguments.insert(arguments.end(), {"--station", "9"});
    startup_testing::ProgramResult check = testing_support::RunIsamtool(arguments);
    std::string violations;
    std::size_t start = 0;
    while (start < check.output.size()) {
      std::size_t end = check.output.find('\n', start);
      if (end == std::string::npos) end = check.output.size();
      std::string line = check.output.substr(start, end - start);
      if (line != "ok" && line.rfind("note: ", 0) != 0) violations += line + "\n";
      start = end + 1;
    }
    if (check.exit_code != 0 && violations.empty())
      violations = "exit " + std::to_string(check.exit_code);
    return violations;
  }

  void ExpectBeforeOrAfterAtEveryStep(bool power_loss);

  void SaveFiles(std::map<std::string, std::string>* files) {
    for (const char* name : {"ALLFILES.DAT", "ALLFILES.IX", "ALLFILES.DIA", "ALLFILES.QX"}) {
      if (std::filesystem::exists(dir_.Join(name))) (*files)[name] = dir_.ReadFile(name);
    }
  }
  void RestoreFiles(const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : files) dir_.WriteFile(name, bytes);
  }

  testing_support::TempDir dir_;
  common::FileDatabaseSettings settings_;
};

// Runs the change once whole, then once killed at each of its steps: the
// next station sees exactly the state before or after the change, and after
// it once the host layer has answered; the host check passes every time.
void WholeChangeTest::ExpectBeforeOrAfterAtEveryStep(bool power_loss) {
  std::map<std::string, std::string> files;
  SaveFiles(&files);
  const Snapshot before = Look();
  RestoreFiles(files);
  bool killed = false;
  const Steps steps = RunStation(0, &killed);
  ASSERT_FALSE(killed);
  ASSERT_GT(steps.acknowledged, 0u) << "the change failed";
  const Snapshot after = Look();
  ASSERT_NE(before, after);
  EXPECT_EQ(HostCheck(), "");

  for (uint64_t n = 1; n <= steps.total; ++n) {
    SCOPED_TRACE("killed at step " + std::to_string(n) + " of " + std::to_string(steps.total) +
                 " (the change answered after " + std::to_string(steps.acknowledged) + ")");
    RestoreFiles(files);
    RunStation(n, &killed, power_loss);
    ASSERT_TRUE(killed);
    const Snapshot seen = Look();
    if (n > steps.acknowledged) {
      EXPECT_TRUE(seen == after);
    } else {
      EXPECT_TRUE(seen == before || seen == after);
    }
    EXPECT_EQ(HostCheck(), "");
  }
}

TEST_P(WholeChangeTest, KilledAnywhereLeavesBeforeOrAfter) {
  ExpectBeforeOrAfterAtEveryStep(false);
}

// The power fails at any step: what was not synced is lost. Only a station
// that commits (network mode 0) is asked for this.
using PowerLossTest = WholeChangeTest;
TEST_P(PowerLossTest, PowerLostAnywhereLeavesBeforeOrAfter) {
  ExpectBeforeOrAfterAtEveryStep(true);
}

INSTANTIATE_TEST_SUITE_P(Changes, PowerLossTest,
                         testing::Values(Case{"AddMode0", Change::kAdd, 0},
                                         Case{"DeleteMode0", Change::kDelete, 0},
                                         Case{"RefreshMode0", Change::kRefresh, 0},
                                         Case{"LongerTextMode0", Change::kLongerText, 0}),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Changes, WholeChangeTest,
                         testing::Values(Case{"AddMode0", Change::kAdd, 0},
                                         Case{"AddMode2", Change::kAdd, 2},
                                         Case{"DeleteMode0", Change::kDelete, 0},
                                         Case{"DeleteMode2", Change::kDelete, 2},
                                         Case{"RefreshMode0", Change::kRefresh, 0},
                                         Case{"RefreshMode2", Change::kRefresh, 2},
                                         Case{"LongerTextMode0", Change::kLongerText, 0},
                                         Case{"LongerTextMode2", Change::kLongerText, 2}),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
