/*
 * Checks that measuring a file gives either its size or the DOS code that says why it couldn't be
 * opened. An in-memory environment supplies sizes and an open failure on demand, and a last test
 * repeats the basic cases on a real directory.
 */
#include "common/frame/file_size.h"

#include <gtest/gtest.h>

#include "tests/support/memory_env.h"
#include "tests/support/temp_dir.h"

namespace common {
namespace {

TEST(FileSizeOfTest, MeasuresOrReportsWhyNot) {
  testing_support::MemoryEnv env;
  env.Put("C:\\FILES\\A.ZIP", std::vector<uint8_t>(1234));
  env.Put("C:\\FILES\\EMPTY.ZIP", {});
  env.Put("C:\\FILES\\LOCKED.ZIP", std::vector<uint8_t>(10));
  env.FailOpen("C:\\FILES\\LOCKED.ZIP", platform::kDosAccessDenied);

  FileSize size = FileSizeOf(env, "C:\\FILES\\A.ZIP");
  EXPECT_TRUE(size.ok());
  EXPECT_EQ(size.bytes, 1234u);
  EXPECT_FALSE(size.TooLargeForRecord());

  size = FileSizeOf(env, "C:\\FILES\\EMPTY.ZIP");
  // A size of 0 is a valid result, so ok() and not the byte count tells success from failure.
  EXPECT_TRUE(size.ok());
  EXPECT_EQ(size.bytes, 0u);

  // A file that exists but cannot be opened is reported, not fatal.
  size = FileSizeOf(env, "C:\\FILES\\LOCKED.ZIP");
  EXPECT_FALSE(size.ok());
  EXPECT_EQ(size.dos_error, platform::kDosAccessDenied);

  size = FileSizeOf(env, "C:\\FILES\\GONE.ZIP");
  EXPECT_EQ(size.dos_error, platform::kDosFileNotFound);
}

TEST(FileSizeOfTest, UsesTheFirstEightyCharactersOfThePath) {
  testing_support::MemoryEnv env;
  // 3 + 77 makes 80, so the 87-character path below finds this file once it is cut.
  std::string path = "C:\\" + std::string(77, 'D');  // 80 characters
  env.Put(path, std::vector<uint8_t>(3));
  EXPECT_EQ(FileSizeOf(env, path + "IGNORED").bytes, 3u);
}

TEST(FileSizeOfTest, RealFile) {
  testing_support::TempDir dir;
  dir.WriteFile("A.ZIP", std::string(5000, 'x'));
  FileSize size = FileSizeOf(dir.Join("A.ZIP"));
  ASSERT_TRUE(size.ok());
  EXPECT_EQ(size.bytes, 5000u);
  EXPECT_EQ(FileSizeOf(dir.Join("B.ZIP")).dos_error, platform::kDosFileNotFound);
}

}  // namespace
}  // namespace common
