/*
 * Keeps the run's configuration record, home directory and node number in file-level variables.
 * Fields live only in the record's raw bytes, so a setter changes its own field and leaves the
 * others as read. TheHostConfig and MutableHostConfig return the same object, so a change through
 * one shows in the other.
 */
#include "common/frame/host_config.h"

#include "platform/bytes.h"

namespace common {
namespace {

HostConfig g_host_config;
HomeDirText g_home_dir;
int16_t g_node_id = 1;

}  // namespace

uint16_t HostConfig::FileAreaCount() const {
  // The offset is odd, so the value is loaded from bytes rather than through a uint16_t pointer.
  return platform::LoadU16(bytes_.data() + kFileAreaCountOffset);
}

uint32_t HostConfig::FileDbOptions() const {
  return platform::LoadU32(bytes_.data() + kFileDbOptionsOffset);
}

void HostConfig::SetFileAreaCount(uint16_t value) {
  platform::StoreU16(bytes_.data() + kFileAreaCountOffset, value);
}

void HostConfig::SetFileDbOptions(uint32_t value) {
  platform::StoreU32(bytes_.data() + kFileDbOptionsOffset, value);
}

void HostConfig::SetField(std::size_t offset, std::size_t capacity, std::string_view text) {
  platform::Text255(text).ToField(bytes_.data() + offset, capacity);
}

const HostConfig& TheHostConfig() { return g_host_config; }
HostConfig& MutableHostConfig() { return g_host_config; }

const HomeDirText& HomeDir() { return g_home_dir; }
void SetHomeDir(const HomeDirText& directory) { g_home_dir = directory; }

int16_t NodeId() { return g_node_id; }
void SetNodeId(int16_t node) { g_node_id = node; }

}  // namespace common
