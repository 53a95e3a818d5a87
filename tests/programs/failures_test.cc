// The programs never report a failure as success and never destroy data:
// closed standard descriptors, what stands at the name ALLFILES.DAT, reports
// that cannot be written whole, and two runs of one node.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/programs/host_installation.h"

namespace {

namespace fs = std::filesystem;
using programs_testing::HostInstallation;
using programs_testing::MakeRecord;
using startup_testing::ProgramResult;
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

}  // namespace
