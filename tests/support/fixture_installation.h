// A small host installation in a temporary directory: MAKEWILD.DAT and
// NODEINFO.DAT, with drive C: mapped onto the directory.
#pragma once

#include <map>
#include <string>

#include "common/frame/host_config.h"
#include "tests/support/temp_dir.h"

namespace startup_testing {

class FixtureInstallation {
 public:
  FixtureInstallation() {
    config_.SetVersion("4.00");
    config_.SetBoardName("Fixture Board");
    // A database directory that does not exist, so that opening the file
    // database fails in a known way.
    config_.SetFileDbPath("C:\\NOWHERE\\");
    config_.SetNodeInfoPath("C:\\WC40\\");
    config_.SetFileAreaCount(10);
  }

  const testing_support::TempDir& dir() const { return dir_; }
  common::HostConfig& config() { return config_; }

  // Writes the configuration record as `relative` (below the directory).
  void WriteConfig(const std::string& relative,
                   std::size_t length = common::HostConfig::kRecordSize) {
    dir_.WriteFile(relative, std::string(reinterpret_cast<const char*>(config_.data()), length));
  }
  void WriteNodeInfo(const std::string& relative = "WC40/NODEINFO.DAT") {
    dir_.WriteFile(relative, std::string(241, '\0'));
  }
  // The usual layout: C:\WC40\MAKEWILD.DAT and C:\WC40\NODEINFO.DAT.
  void WriteAll() {
    WriteConfig("WC40/MAKEWILD.DAT");
    WriteNodeInfo();
  }
  std::map<std::string, std::string> Environment() const { return {{"DOSDRIVE_C", dir_.path()}}; }

 private:
  testing_support::TempDir dir_;
  common::HostConfig config_;
};

}  // namespace startup_testing
