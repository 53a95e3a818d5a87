// The programs never report a failure as success and never destroy data:
// closed standard descriptors, what stands at the name ALLFILES.DAT, reports
// that cannot be written whole, and two runs of one node.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/host/run_lock.h"
#include "platform/env.h"
#include "tests/programs/host_installation.h"

namespace {

namespace fs = std::filesystem;
using programs_testing::HostInstallation;
using programs_testing::MakeRecord;
using startup_testing::ProgramResult;
using startup_testing::RunningProgram;
using startup_testing::RunProgram;

class FailuresTest : public testing::Test {
 protected:
  void Build() {
    host_.SetAreas({{"Utilities", "C:\\FILES\\UTILS\\"}});
    host_.Build({MakeRecord("A.ZIP", 1, 100, 1), MakeRecord("B.ZIP", 1, 200, 2)});
  }
  ProgramResult Run(const std::string& program, const std::vector<int>& closed = {}) {
    return RunProgram(program, {}, host_.dir().path(), host_.Environment(), closed);
  }
  HostInstallation host_;
};

// A closed standard output used to be taken by NODEINFO.DAT, and the
// report's lines were written into it.
TEST_F(FailuresTest, ClosedStandardDescriptorsAreNeverTakenByTheHostsFiles) {
  Build();
  ASSERT_EQ(Run(WC_TALLYREP_PATH).exit_code, 0);
  const std::string report = host_.ReadFile("TALLYREP.TXT");
  ASSERT_NE(report.find("Utilities"), std::string::npos);
  const std::string node_info = host_.ReadFile("WC40/NODEINFO.DAT");
  for (const std::vector<int>& closed :
       std::vector<std::vector<int>>{{0}, {1}, {2}, {1, 2}, {0, 1, 2}}) {
    std::string which;
    for (int fd : closed) which += std::to_string(fd) + " ";
    fs::remove(host_.dir().Join("TALLYREP.TXT"));
    for (const char* program : {WC_TALLYREP_PATH, WC_PLATTER_PATH}) {
      ProgramResult run = Run(program, closed);
      EXPECT_EQ(run.exit_code, 0) << program << " with " << which << "closed";
      EXPECT_EQ(host_.ReadFile("WC40/NODEINFO.DAT"), node_info) << program << " with " << which;
    }
    EXPECT_EQ(host_.ReadFile("TALLYREP.TXT"), report) << which;
  }
}

// A data file on a disk that is not mounted used to be taken for a missing
// one: the table was created anew, deleting ALLFILES.IX, with exit code 0.
TEST_F(FailuresTest, ANameThatIsThereButCannotBeOpenedIsAnOpenFailure) {
  Build();
  const std::string data = host_.dir().Join("WC40/ALLFILES.DAT");
  const std::string index = host_.ReadFile("WC40/ALLFILES.IX");
  ASSERT_FALSE(index.empty());
  fs::rename(data, host_.dir().Join("WC40/ALLFILES.OLD"));
  struct Case {
    const char* name;
    std::string link_target;  // empty: a directory
  };
  for (const Case& c : {Case{"dangling link", host_.dir().Join("UNMOUNTED/ALLFILES.DAT")},
                        Case{"looping link", data}, Case{"directory", ""}}) {
    if (c.link_target.empty()) {
      fs::create_directory(data);
    } else {
      fs::create_symlink(c.link_target, data);
    }
    for (const char* program : {WC_TALLYREP_PATH, WC_PLATTER_PATH, WC_RESTAMP_PATH}) {
      std::vector<std::string> args;
      if (program == std::string(WC_RESTAMP_PATH)) args = {"A.ZIP"};
      ProgramResult run = RunProgram(program, args, host_.dir().path(), host_.Environment());
      EXPECT_EQ(run.exit_code, 1) << program << ", " << c.name;
      EXPECT_NE(run.output.find("Unable to initialize File Database."), std::string::npos)
          << program << ", " << c.name << ": " << run.output;
      EXPECT_EQ(run.errors.find("does not exist"), std::string::npos) << run.errors;
      EXPECT_EQ(host_.ReadFile("WC40/ALLFILES.IX"), index) << program << ", " << c.name;
    }
    EXPECT_EQ(c.link_target.empty() ? fs::is_directory(fs::symlink_status(data))
                                    : fs::is_symlink(fs::symlink_status(data)),
              true)
        << c.name;
    fs::remove(data);
  }
  EXPECT_FALSE(fs::exists(host_.dir().Join("TALLYREP.TXT")));
}

// A report that cannot be written whole ends the run with exit code 1 and
// leaves the earlier reports as they were, with no temporary file beside.
TEST_F(FailuresTest, AReportThatCannotBeWrittenFailsTheRunAndKeepsTheOldOne) {
  Build();
  host_.dir().WriteFile("TALLYREP.BBS", "old bulletin");
  host_.dir().WriteFile("PLATTER.TXT", "old drive table");
  // Nothing can be put in place of a directory; nothing is created through
  // a link.
  fs::create_directory(host_.dir().Join("TALLYREP.TXT"));
  fs::create_symlink(host_.dir().Join("ELSEWHERE"), host_.dir().Join("PLATTER.TXT.$1"));

  ProgramResult run = Run(WC_TALLYREP_PATH);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.output.find("Unable to Create TALLYREP.TXT."), std::string::npos) << run.output;
  EXPECT_EQ(host_.ReadFile("TALLYREP.BBS"), "old bulletin");

  run = Run(WC_PLATTER_PATH);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.errors.find("PLATTER.TXT in " + host_.dir().path() +
                            " could not be written whole; the previous report is kept"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(host_.ReadFile("PLATTER.TXT"), "old drive table");
  EXPECT_FALSE(fs::exists(host_.dir().Join("ELSEWHERE")));

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(host_.dir().path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"PLATTER.TXT", "PLATTER.TXT.$1", "TALLYREP.BBS",
                                             "TALLYREP.TXT", "WC40"}));
}

// Creating the empty database is right only for a database that is really
// not there; a wrong DOSDRIVE_C must be noticed.
TEST_F(FailuresTest, ACreatedDatabaseIsAnnouncedWithItsFullPath) {
  Build();
  fs::remove(host_.dir().Join("WC40/ALLFILES.DAT"));
  ProgramResult run = Run(WC_TALLYREP_PATH);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.errors.find("C:\\WC40\\ALLFILES.DAT (" + host_.dir().path() +
                            "/WC40/ALLFILES.DAT) does not exist: creating an empty file database"),
            std::string::npos)
      << run.errors;
  EXPECT_TRUE(fs::exists(host_.dir().Join("WC40/ALLFILES.DAT")));
  // The next run finds it and says nothing.
  run = Run(WC_TALLYREP_PATH);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors, "");
}

// A second run as the same node (or any second run in network mode 0) is
// refused while the first has the database open; the first goes on.
TEST_F(FailuresTest, ASecondRunOfTheSameNodeIsRefused) {
  struct Case {
    uint8_t network_type;
    std::string node;  // WCNODEID; empty: unset, which is node 1
    std::string reason;
  };
  for (const Case& c : {Case{2, "3", "runs as node 3 on the file database"},
                        Case{2, "", "runs as node 1 on the file database"},
                        Case{0, "7", "in network mode 0 only one runs at a time"}}) {
    HostInstallation host;
    host.config().SetNetworkType(c.network_type);
    host.SetAreas({{"Utilities", "C:\\FILES\\UTILS\\"}});
    std::vector<common::FileRecord> records;
    std::string list;
    for (int i = 0; i < 40; ++i) {
      std::string name = "F" + std::to_string(i) + ".ZIP";
      records.push_back(MakeRecord(name, 1, 100));
      host.dir().WriteFile("FILES/UTILS/" + name, "x");
    }
    for (int pass = 0; pass < 20; ++pass) {
      for (int i = 0; i < 40; ++i) list += "F" + std::to_string(i) + ".ZIP\r\n";
    }
    host.dir().WriteFile("LIST.TXT", list);
    host.Build(records);
    auto environment = host.Environment();
    if (!c.node.empty()) environment["WCNODEID"] = c.node;
    const std::string where = std::to_string(c.network_type) + "/" + c.node;

    // Its output is not read beyond a few lines: the first run stalls on the
    // full pipe with the database open.
    RunningProgram first(WC_RESTAMP_PATH, {"@LIST.TXT"}, host.dir().path(), environment);
    ASSERT_TRUE(first.WaitForLines(3)) << where;
    for (const char* program : {WC_TALLYREP_PATH, WC_RESTAMP_PATH}) {
      std::vector<std::string> args;
      if (program == std::string(WC_RESTAMP_PATH)) args = {"F1.ZIP"};
      ProgramResult second = RunProgram(program, args, host.dir().path(), environment);
      EXPECT_EQ(second.exit_code, 1) << where << " " << program;
      EXPECT_NE(second.output.find("Unable to initialize File Database."), std::string::npos)
          << second.output;
      EXPECT_NE(second.errors.find(c.reason), std::string::npos) << where << ": " << second.errors;
    }
    EXPECT_FALSE(fs::exists(host.dir().Join("TALLYREP.TXT"))) << where;
    // The lock of another node is free; the node of the run is not.
    const std::string data_file = host.dir().Join("WC40/ALLFILES.DAT");
    if (c.network_type != 0) {
      uint16_t node = static_cast<uint16_t>(c.node.empty() ? 1 : std::stoi(c.node));
      EXPECT_EQ(common::TakeRunLock(*platform::Env::Default(), data_file,
                                    common::RunLockScope::kNode, node + 1)
                    .result,
                common::RunLockResult::kTaken);
      EXPECT_EQ(common::TakeRunLock(*platform::Env::Default(), data_file,
                                    common::RunLockScope::kNode, node)
                    .result,
                common::RunLockResult::kHeld);
    }
    common::ReleaseRunLock();
    ProgramResult finished = first.Finish();
    EXPECT_EQ(finished.exit_code, 0) << where << finished.output.substr(0, 300);
    // The unshared open of ReadRecords leaves no station's layout behind
    // for the read-only checker.
    EXPECT_EQ(host.ReadRecords().size(), records.size()) << where;
    EXPECT_EQ(host.CheckTable(), "") << where;
  }
}

}  // namespace
