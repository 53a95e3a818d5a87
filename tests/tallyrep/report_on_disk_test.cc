// The report files on the real file system, in the current directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tallyrep/tally_report.h"
#include "tests/support/fake_program.h"
#include "tests/support/fault_env.h"
#include "tests/support/scoped_state.h"
#include "tests/support/temp_dir.h"

namespace tallyrep {
namespace {

TEST(ReportOnDiskTest, ReplacesEarlierReportsWhateverTheirCase) {
  testing_support::TempDir dir;
  dir.WriteFile("tallyrep.txt", "an earlier report that is longer than the new one will be" +
                                    std::string(4000, '.'));
  testing_support::ScopedCurrentDirectory in_dir(dir.path());
  testing_support::FakeProgram host({testing_support::MakeFileRecord(1, 100, 1)});
  const common::HostConfig config = testing_support::BoardConfig("Board", 5);
  TallyReport report({*platform::Env::Default(), config, host});
  ASSERT_EQ(RunTally(host, report), TallyOutcome::kWritten);

  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"TALLYREP.BBS", "tallyrep.txt"}));
  std::string text = dir.ReadFile("tallyrep.txt");
  EXPECT_EQ(text.substr(0, 2), "\r\n");
  EXPECT_EQ(text.find('@'), std::string::npos);
  // A colour code in front of every line but the first, empty one.
  EXPECT_EQ(text.size() + 4 * 7, dir.ReadFile("TALLYREP.BBS").size());
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

// A full disk, as DOS reports one: a write that takes only part of its
// bytes and answers success. The run ends as a report that cannot be
// created does, and the reports of the earlier run stay whole.
TEST(ReportOnDiskTest, AFullDiskEndsTheRunAndKeepsTheEarlierReports) {
  testing_support::TempDir dir;
  dir.WriteFile("TALLYREP.TXT", "old text");
  dir.WriteFile("TALLYREP.BBS", "old bulletin");
  testing_support::ScopedCurrentDirectory in_dir(dir.path());
  testing_support::FaultEnv faults;
  faults.AddFault({.op = testing_support::FaultOp::kWrite,
                   .name_pattern = "TALLYREP.TXT.$*",
                   .nth = 3,
                   .error = platform::kDosOk,
                   .bytes_before_failure = 5});
  testing_support::FakeProgram host({testing_support::MakeFileRecord(1, 100, 1)});
  const common::HostConfig config = testing_support::BoardConfig("Board", 5);
  TallyOutcome outcome = TallyOutcome::kEmpty;
  {
    TallyReport report({faults, config, host});
    outcome = RunTally(host, report);
  }
  EXPECT_EQ(outcome, TallyOutcome::kCreateFailed);
  EXPECT_EQ(host.lines, (std::vector<std::string>{
                            "", " Board" + std::string(49, ' ') + "File Collection Summary",
                            "Unable to Create TALLYREP.TXT."}));
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.insert(entry.path().filename().string());
  }
  EXPECT_EQ(names, (std::set<std::string>{"TALLYREP.BBS", "TALLYREP.TXT"}));
  EXPECT_EQ(dir.ReadFile("TALLYREP.TXT"), "old text");
  EXPECT_EQ(dir.ReadFile("TALLYREP.BBS"), "old bulletin");
}

}  // namespace
}  // namespace tallyrep
