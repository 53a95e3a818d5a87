#include "engine/internal/shared_layout.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/file_services.h"
#include "engine/internal/engine_state.h"
#include "engine/internal/sharing_state.h"
#include "engine/status.h"
#include "platform/bytes.h"

namespace engine {

ChangeSet DecodeSlot(const uint8_t* slot, int32_t slot_size) {
  ChangeSet bits = slot[0];
  if (slot_size > 1) bits = static_cast<ChangeSet>(bits | (slot[1] << 8));
  return bits;
}

void EncodeSlot(ChangeSet bits, uint8_t* slot, int32_t slot_size) {
  slot[0] = static_cast<uint8_t>(bits);
  if (slot_size > 1) slot[1] = static_cast<uint8_t>(bits >> 8);
}

bool PublishChangeSet(IsamTable& table, ChangeSet bits) {
  const SharingState& net = *table.net;
  const int32_t g = net.slot_size;
  const int32_t slots = Engine().station_count + 1;
  const int32_t per_chunk = kPublishChunkBytes / g;
  const ChangeSet all_sections =
      static_cast<ChangeSet>(AllChangeBits(table) & ~AnyChangeBit(table));
  const bool read_first = (bits & all_sections) != all_sections;
  // Two bytes for the marker in front of the first chunk.
  std::array<uint8_t, 2 + kPublishChunkBytes> buffer{};
  table.journal.synced = false;  // the layout goes over a journal's bytes
  for (int32_t first = 0; first < slots; first += per_chunk) {
    const int32_t count = std::min(per_chunk, slots - first);
    const uint32_t length = static_cast<uint32_t>(count * g);
    uint8_t* chunk = buffer.data() + 2;
    const uint32_t offset = ChangeSlotOffset(g, static_cast<uint16_t>(first));
    if (read_first) {
      if (!ReadAt(table.dialog_file, offset, chunk, length)) return false;
    } else {
      std::memset(chunk, 0, length);
    }
    for (int32_t i = 0; i < count; ++i) {
      const int32_t station = first + i;
      uint8_t* slot = chunk + i * g;
      if (station == 0) continue;
      if (station == net.station) {
        EncodeSlot(0, slot, g);
      } else {
        EncodeSlot(static_cast<ChangeSet>(DecodeSlot(slot, g) | bits), slot, g);
      }
    }
    if (first == 0) {
      platform::StoreU16(buffer.data(), kSharedLayoutMarker);
      if (!WriteAt(table.dialog_file, 1, buffer.data(), length + 2)) return false;
    } else if (!WriteAt(table.dialog_file, offset, chunk, length)) {
      return false;
    }
  }
  return true;
}

bool ReadOwnSlot(IsamTable& table, bool* marked, ChangeSet* bits) {
  const SharingState& net = *table.net;
  *marked = false;
  *bits = 0;
  // Only a file of the layout's size holds the layout; anything else (an
  // empty journal, one that ends right after an end tag, one longer than the
  // layout) is a journal. One read of the layout and one byte more tells the
  // size as well as the marker and the own slot: the extra byte comes back
  // only from a longer file.
  const uint32_t layout = kSlotAreaOffset + static_cast<uint32_t>(net.slot_area_length);
  const uint32_t slot_offset = ChangeSlotOffset(net.slot_size, net.station);
  std::array<uint8_t, SharedDialogSize(kMaxIndexes, MaxStations) + 1> image;
  if (layout >= image.size() || slot_offset + static_cast<uint32_t>(net.slot_size) > layout) {
    return Fail(kErrDosFailure);
  }
  uint32_t got = 0;
  if (!ReadOnceAt(table.dialog_file, 0, image.data(), layout + 1, &got)) return false;
  if (got > layout) return true;
  if (got < layout) {
    // A shorter file, or a read the system answered short: the size decides,
    // so that the layout is never taken for a journal and replayed.
    uint32_t size = 0;
    if (!FileSize(table.dialog_file, &size)) return false;
    if (size != layout) return true;
    if (!ReadAt(table.dialog_file, 0, image.data(), layout)) return false;
  }
  if (platform::LoadU16(image.data() + 1) != kSharedLayoutMarker) return true;
  *marked = true;
  *bits = DecodeSlot(image.data() + slot_offset, net.slot_size);
  return true;
}

}  // namespace engine
