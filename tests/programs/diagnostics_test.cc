// Beside their fixed messages the programs say on standard error what Linux
// or the engine answered, so that the sysop can act; standard output keeps
// exactly the fixed text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/disk_format.h"
#include "tests/programs/host_installation.h"

namespace {

namespace fs = std::filesystem;
using programs_testing::HostInstallation;
using programs_testing::MakeRecord;
using startup_testing::ProgramResult;
using startup_testing::RunningProgram;
using startup_testing::RunProgram;

const std::string kNoConfig = "Unable to Open MAKEWILD.DAT.\n";
const std::string kNoDatabase = "Unable to initialize File Database.\n";
const std::string kOtherVersion = "Only compatible with Version 4.x of the BBS.\n" + kNoConfig;

struct DiagnosticCase {
  const char* name;
  // Changes the built installation and its environment before the run.
  std::function<void(HostInstallation&, std::map<std::string, std::string>&)> arrange;
  const std::string* output;              // standard output, exactly
  std::vector<std::string> error_pieces;  // each found in standard error ({dir}: the directory)
  bool needs_permissions = false;         // root reads every file
};
void PrintTo(const DiagnosticCase& c, std::ostream* out) { *out << c.name; }

std::string Substituted(std::string text, const std::string& dir) {
  for (std::size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}")) {
    text.replace(at, 5, dir);
  }
  return text;
}

class StartUpDiagnosticsTest : public testing::TestWithParam<DiagnosticCase> {};

TEST_P(StartUpDiagnosticsTest, FixedTextOnStandardOutputAndTheReasonOnStandardError) {
  const DiagnosticCase& c = GetParam();
  if (c.needs_permissions && geteuid() == 0) GTEST_SKIP() << "root reads unreadable files";
  HostInstallation host;
  host.SetAreas({{"Utilities", "C:\\FILES\\UTILS\\"}});
  host.Build({MakeRecord("A.ZIP", 1, 100, 1)});
  std::map<std::string, std::string> env = host.Environment();
  c.arrange(host, env);
  for (const char* program : {WC_TALLYREP_PATH, WC_PLATTER_PATH}) {
    ProgramResult run = RunProgram(program, {}, host.dir().path(), env);
    EXPECT_EQ(run.output, *c.output) << program;
    EXPECT_EQ(run.exit_code, 1) << program;
    const std::string name = fs::path(program).filename().string();
    EXPECT_NE(run.errors.find(name + ": "), std::string::npos) << run.errors;
    for (const std::string& piece : c.error_pieces) {
      EXPECT_NE(run.errors.find(Substituted(piece, host.dir().path())), std::string::npos)
          << program << " should say \"" << piece << "\"; it said:\n"
          << run.errors;
    }
  }
}

// MAKEWILD.DAT with `bytes` at its start, or cut to `length` bytes.
void PatchConfig(HostInstallation& host, const std::string& bytes) {
  std::fstream config(host.dir().Join("WC40/MAKEWILD.DAT"),
                      std::ios::in | std::ios::out | std::ios::binary);
  config.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
void CutConfig(HostInstallation& host, std::uintmax_t length) {
  fs::resize_file(host.dir().Join("WC40/MAKEWILD.DAT"), length);
}

void PatchInUseFlag(HostInstallation& host) {
  std::fstream data(host.dir().Join("WC40/ALLFILES.DAT"),
                    std::ios::in | std::ios::out | std::ios::binary);
  data.seekp(engine::kInUseFlagOffset);
  data.put('\1');
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StartUpDiagnosticsTest,
    testing::Values(
        DiagnosticCase{
            "no_wchome_and_no_makewild",
            [](HostInstallation&, std::map<std::string, std::string>& env) { env.erase("WCHOME"); },
            &kNoConfig,
            {"MAKEWILD.DAT was not found: WCHOME is not set", "current directory ({dir})", "PATH"}},
        DiagnosticCase{"wchome_on_an_unmapped_drive",
                       [](HostInstallation&, std::map<std::string, std::string>& env) {
                         env["WCHOME"] = "D:\\WC40";
                       },
                       &kNoConfig,
                       {"cannot open D:\\WC40\\MAKEWILD.DAT (DOS error 3): drive D: is not "
                        "mapped (set DOSDRIVE_D)"}},
        DiagnosticCase{"wchome_directory_missing",
                       [](HostInstallation&, std::map<std::string, std::string>& env) {
                         env["WCHOME"] = "C:\\NOWHERE";
                       },
                       &kNoConfig,
                       {"cannot open C:\\NOWHERE\\MAKEWILD.DAT (DOS error 3): "
                        "{dir}/NOWHERE: No such file or directory"}},
        DiagnosticCase{"makewild_is_a_directory",
                       [](HostInstallation& host, std::map<std::string, std::string>&) {
                         fs::remove(host.dir().Join("WC40/MAKEWILD.DAT"));
                         fs::create_directory(host.dir().Join("WC40/MAKEWILD.DAT"));
                       },
                       &kNoConfig,
                       {"(DOS error 5): {dir}/WC40/MAKEWILD.DAT: not a regular file"}},
        DiagnosticCase{"makewild_unreadable",
                       [](HostInstallation& host, std::map<std::string, std::string>&) {
                         fs::permissions(host.dir().Join("WC40/MAKEWILD.DAT"), fs::perms::none);
                       },
                       &kNoConfig,
                       {"(DOS error 5): {dir}/WC40/MAKEWILD.DAT: Permission denied"},
                       /*needs_permissions=*/true},
        DiagnosticCase{"makewild_of_another_version",
                       [](HostInstallation& host, std::map<std::string, std::string>&) {
                         PatchConfig(host,
                                     "\x04"
                                     "3.20");
                       },
                       &kOtherVersion,
                       {"C:\\WC40\\MAKEWILD.DAT ({dir}/WC40/MAKEWILD.DAT): the version text "
                        "reads \"3.20\" (first character \"3\"); a 4.x version (first "
                        "character \"4\") is expected; 4561 of 4561 bytes read\n"}},
        DiagnosticCase{
            "makewild_empty",
            [](HostInstallation& host, std::map<std::string, std::string>&) { CutConfig(host, 0); },
            &kOtherVersion,
            {"C:\\WC40\\MAKEWILD.DAT ({dir}/WC40/MAKEWILD.DAT): no version text (0 "
             "of 4561 bytes read); a version 4.x configuration record is 4561 bytes, "
             "its version text beginning with \"4\"\n"}},
        DiagnosticCase{"makewild_version_unprintable",
                       [](HostInstallation& host, std::map<std::string, std::string>&) {
                         PatchConfig(host, std::string("\x02\x00\x9A", 3));
                         CutConfig(host, 100);
                       },
                       &kOtherVersion,
                       {"the version text reads \"\\x00\\x9A\" (first character \"\\x00\"); a "
                        "4.x version (first character \"4\") is expected; 100 of 4561 bytes "
                        "read\n"}},
        DiagnosticCase{"database_not_closed_after_its_last_change",
                       [](HostInstallation& host, std::map<std::string, std::string>&) {
                         PatchInUseFlag(host);
                       },
                       &kNoDatabase,
                       {"engine error 10010: the index file cannot be opened, or the table was "
                        "not closed after its last change",
                        "isamtool repair {dir}/WC40/ALLFILES --host"}}),
    [](const testing::TestParamInfo<DiagnosticCase>& info) {
      return std::string(info.param.name);
    });

// An open that Linux refuses with code 5 is retried as a sharing conflict
// for about 40 s before a message about locking. A directory in the place of
// the file gives code 5 whatever the user (root included). Once the first
// retry is refused too, standard error says what the file system answers;
// the test stops the run with SIGTERM as soon as the line is there.
TEST(RefusedOpenTest, WhatTheFileSystemAnswersIsSaidAfterTheFirstRetry) {
  struct Case {
    const char* file;  // made a directory
    uint8_t network_type;
    std::string said;  // {dir}: the installation's directory
  } cases[] = {
      {"NODEINFO.DAT", 0,
       "opening C:\\WC40\\NODEINFO.DAT was refused (DOS error 5), retrying as a sharing "
       "conflict; the file system answers: {dir}/WC40/NODEINFO.DAT: not a regular file\n"},
      // The shared open of the table refuses a dialog file it cannot open.
      {"ALLFILES.DIA", 2,
       "opening the table C:\\WC40\\ALLFILES was refused (engine error 10355: the open lock "
       "was not granted (another station)), retrying as a sharing conflict; the file system "
       "answers: {dir}/WC40/ALLFILES.DAT: opens now; {dir}/WC40/ALLFILES.IX: opens now; "
       "{dir}/WC40/ALLFILES.DIA: not a regular file\n"},
  };
  const std::pair<const char*, std::vector<std::string>> programs[] = {
      {WC_TALLYREP_PATH, {}}, {WC_PLATTER_PATH, {}}, {WC_RESTAMP_PATH, {"A.ZIP"}}};
  for (const Case& c : cases) {
    for (const auto& [program, args] : programs) {
      SCOPED_TRACE(std::string(c.file) + ", " + fs::path(program).filename().string());
      HostInstallation host;
      host.config().SetNetworkType(c.network_type);
      host.SetAreas({{"Utilities", "C:\\FILES\\UTILS\\"}});
      host.Build({MakeRecord("A.ZIP", 1, 100, 1)});
      const std::string file = host.dir().Join(std::string("WC40/") + c.file);
      fs::remove(file);
      fs::create_directory(file);
      const std::string said = Substituted(c.said, host.dir().path());

      const auto start = std::chrono::steady_clock::now();
      RunningProgram run(program, args, host.dir().path(), host.Environment(),
                         /*capture_errors=*/true);
      ASSERT_TRUE(run.started());
      const bool seen = run.WaitForErrors(said, 30000);
      const auto waited = std::chrono::steady_clock::now() - start;
      run.Signal(SIGTERM);
      ProgramResult result = run.Finish(30000);
      ASSERT_TRUE(seen) << "standard error:\n" << result.errors;
      // After the first retry (a pause of 0.5 to 1 s), not after the 50.
      EXPECT_LT(waited, std::chrono::seconds(10));
      EXPECT_EQ(result.errors.find(said), result.errors.rfind(said)) << "said once";
      // The stop ends the retries.
      EXPECT_EQ(result.signal, 0);
      EXPECT_EQ(result.exit_code, 128 + SIGTERM);
    }
  }
}

// Another station's open lock is the conflict the retries are for: a busy
// board says nothing about it on standard error.
TEST(RefusedOpenTest, AnotherStationsOpenLockIsRetriedWithoutALine) {
  HostInstallation host;
  host.config().SetNetworkType(2);
  host.SetAreas({{"Utilities", "C:\\FILES\\UTILS\\"}});
  host.Build({MakeRecord("A.ZIP", 1, 100, 1)});
  // A new dialog file holds one byte; the open lock covers bytes 3 to 253.
  const std::string dialog = host.dir().Join("WC40/ALLFILES.DIA");
  std::ofstream(dialog, std::ios::binary) << '\0';
  const int fd = open(dialog.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 3;
  lock.l_len = 251;
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);

  RunningProgram run(WC_TALLYREP_PATH, {}, host.dir().path(), host.Environment(),
                     /*capture_errors=*/true);
  ASSERT_TRUE(run.started());
  // Each try waits about 3 s for the open lock; the line would come after
  // the second refused try, well within 12 s.
  EXPECT_FALSE(run.WaitForErrors("refused", 12000));
  run.Signal(SIGTERM);
  ProgramResult result = run.Finish(30000);
  close(fd);
  EXPECT_EQ(result.exit_code, 128 + SIGTERM);
  EXPECT_EQ(result.errors.find("refused"), std::string::npos) << result.errors;
}

}  // namespace
