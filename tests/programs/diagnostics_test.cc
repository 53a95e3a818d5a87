// Beside their fixed messages the programs say on standard error what Linux
// or the engine answered, so that the sysop can act; standard output keeps
// exactly the fixed text.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/table_files.h"
#include "tests/programs/host_installation.h"

namespace {

namespace fs = std::filesystem;
using programs_testing::HostInstallation;
using programs_testing::MakeRecord;
using startup_testing::ProgramResult;
using startup_testing::RunProgram;

const std::string kNoConfig = "Unable to Open MAKEWILD.DAT.\n";
const std::string kNoDatabase = "Unable to initialize File Database.\n";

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

}  // namespace
