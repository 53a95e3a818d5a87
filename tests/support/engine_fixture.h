// A started engine and a temporary directory for each test; whatever a test
// leaves open is closed and the engine stopped afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/bytes.h"
#include "tests/support/temp_dir.h"

namespace engine_testing {

class EngineTest : public ::testing::Test {
 protected:
  // The station number is global, so it is reset before the start as well as after the test. A
  // failed assertion here keeps the test body from running.
  void SetUp() override {
    engine::StationNumber = 0;
    ASSERT_NE(engine::EngineStart(0, engine::kMinimumBuffersOnly, 0), 0u);
  }
  void TearDown() override {
    // A test may have stopped the engine itself, so it is stopped only if still running.
    if (engine::EngineStarted()) engine::EngineStop();
    EXPECT_FALSE(engine::EngineStarted()) << "EngineStop failed: " << engine::EngineError();
    engine::StationNumber = 0;
  }

  std::string Name(const std::string& base = "T") const { return dir_.Join(base); }
  std::string Bytes(const std::string& file) const { return dir_.ReadFile(file); }
  bool Exists(const std::string& file) const { return std::ifstream(dir_.Join(file)).good(); }
  int32_t I32At(const std::string& file, std::size_t offset) const {
    std::string b = Bytes(file);
    // INT32_MIN stands for too short a file: offset 4 needs at least 8 bytes.
    if (b.size() < offset + 4) return INT32_MIN;
    return platform::LoadI32(reinterpret_cast<const uint8_t*>(b.data()) + offset);
  }
  // Overwrites bytes of a file in place.
  void Patch(const std::string& file, std::size_t offset, const std::vector<uint8_t>& bytes) {
    std::string b = Bytes(file);
    // Writing past the end grows the file with zeros: 2 bytes at offset 12 of a 10-byte file make
    // it 14 long.
    if (b.size() < offset + bytes.size()) b.resize(offset + bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) b[offset + i] = static_cast<char>(bytes[i]);
    dir_.WriteFile(file, b);
  }
  void PatchI32(const std::string& file, std::size_t offset, int32_t value) {
    uint8_t v[4];
    platform::StoreI32(v, value);
    Patch(file, offset, {v[0], v[1], v[2], v[3]});
  }

  // The assertion leaves only this helper, so the calling test goes on after a failed create.
  void Create(const std::string& base, int32_t record_length,
              std::vector<engine::KeyDescription> keys = {}) {
    engine::TableCreate(Name(base), record_length, static_cast<uint16_t>(keys.size()), keys);
    ASSERT_TRUE(engine::EngineOk()) << engine::EngineError();
  }
  // A failed open is recorded but does not end the test, and the pointer may then still be null.
  engine::IsamTable* Open(const std::string& base, bool read_only = false, bool save_mode = false) {
    engine::IsamTable* table = nullptr;
    engine::TableOpen(&table, Name(base), read_only, false, save_mode, false);
    EXPECT_TRUE(engine::EngineOk()) << engine::EngineError();
    return table;
  }

  // Destroyed after TearDown, so the engine stops while the directory is still there.
  testing_support::TempDir dir_;
};

}  // namespace engine_testing
