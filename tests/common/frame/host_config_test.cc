/*
 * Checks the host configuration as a raw record in which each field sits at a fixed offset and a
 * text is a length byte followed by its characters. The tests write bytes and read through the
 * accessors, or set fields and look at the bytes around them.
 */
#include "common/frame/host_config.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/host/file_db_options.h"

namespace {

using common::HostConfig;

TEST(HostConfigTest, ReadsTheFieldsAtTheirOffsets) {
  HostConfig config;
  uint8_t* b = config.data();
  auto put_text = [&](std::size_t offset, const char* text) {
    b[offset] = static_cast<uint8_t>(std::strlen(text));
    std::memcpy(b + offset + 1, text, std::strlen(text));
  };
  put_text(0, "4.10");
  put_text(99, "My Board");
  put_text(130, "C:\\WC40\\FILES\\");
  put_text(266, "C:\\WC40\\");
  b[687] = 2;
  b[688] = 2;
  // Numbers are stored low byte first: 0x34, 0x12 reads as 0x1234, and the four bytes from 1111 as
  // 0x00080000.
  b[1105] = 0x34;
  b[1106] = 0x12;
  b[1111] = 0x00;
  b[1112] = 0x00;
  b[1113] = 0x08;
  b[1114] = 0x00;

  EXPECT_EQ(config.Version().str(), "4.10");
  EXPECT_EQ(config.VersionCharacter(), '4');
  EXPECT_EQ(config.BoardName().str(), "My Board");
  EXPECT_EQ(config.FileDbPath().str(), "C:\\WC40\\FILES\\");
  EXPECT_EQ(config.NodeInfoPath().str(), "C:\\WC40\\");
  EXPECT_EQ(config.NetworkType(), 2);
  EXPECT_EQ(config.FileDbSaveMode(), 2);
  EXPECT_EQ(config.FileAreaCount(), 0x1234);
  EXPECT_EQ(config.FileDbOptions() & common::kIndexLongDescriptions,
            common::kIndexLongDescriptions);
}

TEST(HostConfigTest, ALengthByteBeyondTheFieldIsCutAtItsCapacity) {
  HostConfig config;
  config.data()[99] = 200;  // BoardName holds at most 30 characters
  // The 30 characters end at offset 129 and the next text starts at 130, so a length of 200 would
  // run into other fields.
  std::memset(config.data() + 100, 'N', 30);
  EXPECT_EQ(config.BoardName().str(), std::string(30, 'N'));
}

TEST(HostConfigTest, SettersWriteOnlyTheirFields) {
  HostConfig config;
  // The filler makes a stray write visible in the bytes beside each field.
  std::memset(config.data(), 0xAA, HostConfig::kRecordSize);
  config.SetBoardName("B");
  config.SetFileAreaCount(7);
  EXPECT_EQ(config.BoardName().str(), "B");
  EXPECT_EQ(config.FileAreaCount(), 7);
  EXPECT_EQ(config.data()[98], 0xAA);
  EXPECT_EQ(config.data()[101], 0xAA);  // after the text: kept
  EXPECT_EQ(config.data()[1104], 0xAA);
  EXPECT_EQ(config.data()[1107], 0xAA);
}

}  // namespace
