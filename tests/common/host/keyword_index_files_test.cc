// The keyword index on real files, with real byte-range locks between two
// stations (two handles of one file).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/host/keyword_index.h"
#include "tests/common/host/file_lock_hooks.h"
#include "tests/support/delegating_env.h"
#include "tests/support/temp_dir.h"

namespace common {
namespace {

// The real file system, with waits that only count.
class NoWaitEnv : public testing_support::DelegatingEnv {
 public:
  void SleepMillis(uint32_t) override { ++sleeps; }
  int sleeps = 0;
};

TEST(KeywordIndexFilesTest, CreatedFileSurvivesReopening) {
  testing_support::TempDir dir;
  const std::string name = dir.Join("ALLFILES.QX");
  {
    KeywordIndex index(*platform::CurrentEnv());
    ASSERT_EQ(index.Open(name), platform::kDosOk);
    EXPECT_EQ(dir.ReadFile("ALLFILES.QX"), std::string(16384, '\0'));
    index.AddKeyword("ZIP", 7);
    index.AddKeyword("ZIP", 9);
  }
  KeywordIndex index(*platform::CurrentEnv());
  ASSERT_EQ(index.Open(name), platform::kDosOk);
  EXPECT_EQ(index.References("ZIP"), (std::vector<int32_t>{9, 7}));
}

TEST(KeywordIndexFilesTest, SecondStationWaitsForTheLock) {
  testing_support::TempDir dir;
  const std::string name = dir.Join("ALLFILES.QX");
  NoWaitEnv env;
  KeywordIndex first(env, FileLockHooks());
  KeywordIndex second(env, FileLockHooks());
  ASSERT_EQ(first.Open(name), platform::kDosOk);
  ASSERT_EQ(second.Open(name), platform::kDosOk);

  ASSERT_TRUE(first.Lock());
  second.AddKeyword("ZIP", 7);  // gives up after 50 retries
  EXPECT_EQ(env.sleeps, 51);
  EXPECT_TRUE(second.References("ZIP").empty());

  first.Unlock();
  second.AddKeyword("ZIP", 7);
  EXPECT_EQ(first.References("ZIP"), std::vector<int32_t>{7});
  EXPECT_TRUE(first.Lock()) << "the second station released the lock";
  first.Unlock();
}

// Two stations that find the file missing at the same moment: the one
// that comes second to create it opens the first one's file instead of
// emptying it.
TEST(KeywordIndexFilesTest, StationThatLosesTheRaceToCreateKeepsTheWords) {
  // The first look at the name comes too early to see the other's file.
  class LateEnv : public testing_support::DelegatingEnv {
   public:
    uint16_t OpenFile(std::string_view dos_path, platform::OpenAccess access,
                      std::unique_ptr<platform::File>* file) override {
      if (!looked_) {
        looked_ = true;
        return platform::kDosFileNotFound;
      }
      return DelegatingEnv::OpenFile(dos_path, access, file);
    }

   private:
    bool looked_ = false;
  };
  testing_support::TempDir dir;
  const std::string name = dir.Join("ALLFILES.QX");
  KeywordIndex first(*platform::CurrentEnv());
  ASSERT_EQ(first.Open(name), platform::kDosOk);
  first.AddKeyword("ZIP", 7);

  LateEnv late;
  KeywordIndex second(late);
  ASSERT_EQ(second.Open(name), platform::kDosOk);
  EXPECT_EQ(second.References("ZIP"), std::vector<int32_t>{7});
  second.AddKeyword("ZIP", 9);
  EXPECT_EQ(first.References("ZIP"), (std::vector<int32_t>{9, 7}));
}

}  // namespace
}  // namespace common
