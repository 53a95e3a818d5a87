/*
 * Checks how a data file is opened, retried and closed, and what is reported when that fails.
 * RefusingEnv plays a file held by another node, and since it notes the pauses without sleeping,
 * long retries take no time. Fatal errors end the process, so those cases go through RunInChild,
 * which hands back the output and the exit code; 99 means that the body returned.
 */
#include "common/frame/host_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/frame/fatal_error.h"
#include "engine/status.h"
#include "platform/console.h"
#include "tests/common/frame/run_in_child.h"
#include "tests/support/delegating_env.h"
#include "tests/support/temp_dir.h"

namespace {

using startup_testing::RunInChild;

// Refuses the first `refusals` opens with DOS code 5 (what the sharing
// service answers while another node holds the file) and records the
// waits instead of sleeping.
class RefusingEnv : public testing_support::DelegatingEnv {
 public:
  explicit RefusingEnv(int refusals) : refusals_(refusals) {}
  uint16_t OpenFile(std::string_view dos_path, platform::OpenAccess access,
                    std::unique_ptr<platform::File>* file) override {
    // Refused attempts count too, so opens is the number of tries and not of successes.
    ++opens;
    if (refusals_ > 0) {
      --refusals_;
      return platform::kDosAccessDenied;
    }
    return DelegatingEnv::OpenFile(dos_path, access, file);
  }
  void SleepMillis(uint32_t ms) override { waits.push_back(ms); }

  int opens = 0;
  std::vector<uint32_t> waits;

 private:
  int refusals_;
};

class HostFileTest : public testing::Test {
 protected:
  HostFileTest() { dir_.WriteFile("NODEINFO.DAT", std::string(241, '\0')); }
  std::string NodeInfo() const { return dir_.Join("NODEINFO.DAT"); }
  testing_support::TempDir dir_;
};

TEST_F(HostFileTest, RetriesASharingRefusalWithPausesOfHalfToOneSecond) {
  RefusingEnv env(3);
  testing_support::ScopedEnv scoped(&env);
  common::HostFile file;
  common::OpenFile(file, NodeInfo(), 241);
  ASSERT_NE(file.handle, nullptr);
  // Three refusals and the accepted fourth try make 4 opens, with one pause after each refusal.
  EXPECT_EQ(env.opens, 4);
  ASSERT_EQ(env.waits.size(), 3u);
  for (uint32_t wait : env.waits) {
    EXPECT_GE(wait, 500u);
    EXPECT_LE(wait, 999u);
  }
  // The stored name is cut at 79 characters, and the path of a temporary directory may be longer.
  EXPECT_EQ(common::FileNameOf(file).str(), NodeInfo().substr(0, 79));
  common::CloseFile(file);
  EXPECT_EQ(file.handle, nullptr);
}

TEST_F(HostFileTest, TheFiftyFirstRefusalIsFatal) {
  auto run = RunInChild([&] {
    // With 1000 refusals ready, the retries run out before an open can succeed. The refusal itself
    // is DOS code 5, yet the report carries the engine status set beforehand, 10330.
    RefusingEnv env(1000);
    testing_support::ScopedEnv scoped(&env);
    common::HostFile file;
    engine::ReportError(10330);  // the code the report carries
    common::OpenFile(file, "NODEINFO.DAT", 241);
  });
  EXPECT_EQ(run.output, "Fatal Error - Unable to lock file NODEINFO.DAT Code - 10330\n");
  EXPECT_EQ(run.exit_code, 1);
}

TEST_F(HostFileTest, TheRetryCountStartsAgainAfterAnAcceptedOpen) {
  // 49 refusals, a success, then 49 more: no fatal report although 98
  // refusals were met in all.
  auto run = RunInChild([&] {
    RefusingEnv env(49);
    testing_support::ScopedEnv scoped(&env);
    common::HostFile first;
    common::OpenFile(first, NodeInfo(), 241);
    // The second environment refuses afresh; a count carried over from the first open would reach
    // 51 at its second refusal.
    RefusingEnv again(49);
    testing_support::ScopedEnv scoped_again(&again);
    common::HostFile second;
    common::OpenFile(second, NodeInfo(), 241);
  });
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.exit_code, 99);  // the body came back
}

TEST_F(HostFileTest, OtherOpenAndCloseFailuresAreFatalAtOnce) {
  auto run = RunInChild([&] {
    common::HostFile file;
    common::OpenFile(file, dir_.Join("MISSING.DAT"), 241);
  });
  EXPECT_EQ(run.output,
            "Fatal Error - Error opening file " + dir_.Join("MISSING.DAT") + " Code - 2\n");
  EXPECT_EQ(run.exit_code, 1);

  run = RunInChild([&] {
    common::HostFile file;
    common::OpenFile(file, NodeInfo(), 241);
    // The handle stays non-null, so CloseFile still tries to close it and meets DOS code 6, an
    // invalid handle.
    file.handle->Close();  // closed behind its back: the close fails
    common::CloseFile(file);
  });
  EXPECT_EQ(run.output, "Fatal Error - Error closing file " + NodeInfo() + " Code - 6\n");
  EXPECT_EQ(run.exit_code, 1);
}

TEST_F(HostFileTest, FileCanBeOpenedAnswersForExistingFilesOnly) {
  EXPECT_TRUE(common::FileCanBeOpened(NodeInfo()));
  EXPECT_FALSE(common::FileCanBeOpened(dir_.Join("MISSING.DAT")));
  // A directory exists but isn't a file, so it gets the same answer as a missing name.
  EXPECT_FALSE(common::FileCanBeOpened(dir_.path()));
}

TEST(FileNameOfTest, EndsAtTheFirstZeroByte) {
  common::HostFile file;
  // The explicit length 9 keeps the zero byte and INFO in the name; a plain literal would already
  // end at NODE.
  file.name = common::FileNameText(std::string_view("NODE\0INFO", 9));
  EXPECT_EQ(common::FileNameOf(file).str(), "NODE");
}

TEST(FatalErrorTest, ClearsTheWholeScreenAndWritesOneLine) {
  // The screen model as the report leaves it, read in the child.
  auto run = RunInChild([] {
    platform::Console& console = platform::CurrentConsole();
    // A narrowed window shows whether the report sets the full screen as the window again.
    console.SetOutputWindow(1, 8, 80, 24);
    console.PutText("frame", 1, 1, 0x70);
    // FatalError doesn't return, so the screen is examined while the child exits. A failed check
    // leaves with 42 in place of 1, which the parent can see.
    std::atexit([] {
      const platform::ScreenModel& screen = platform::CurrentConsole().screen();
      bool cleared = screen.RowText(1).substr(0, 14) == "Fatal Error - " &&
                     screen.RowText(2) == std::string(80, ' ') &&
                     screen.window() == platform::Window{1, 1, 80, screen.rows()};
      if (!cleared) _exit(42);
    });
    common::FatalError("FILE DATABASE : something", -5);
  });
  EXPECT_EQ(run.output, "Fatal Error - FILE DATABASE : something Code - -5\n");
  EXPECT_EQ(run.exit_code, 1);
}

}  // namespace
