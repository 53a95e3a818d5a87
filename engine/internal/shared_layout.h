// The dialog file of a shared table: one change notice per station, and the
// byte ranges whose locks make up the table's read, write, open and recovery
// locks.
//
// Shared layout (g = slot size = (key count + 1) / 8 + 1 bytes, S = station
// count, 250 in network modes 1 and 2):
//
//   offset      size  meaning
//   0           1     not used by the shared layout (a journal's first byte)
//   1           2     marker 2000 while the shared layout is valid
//   3 + s x g   g     change slot of station s, s = 0..S (slot 0 belongs to
//                     no station)
//
// A valid shared dialog file is exactly g x (S + 1) + 3 bytes long: 254 bytes
// for 4 indexes, 505 for 10. The same file holds the save journal instead
// while a change in save mode is under way (save_journal.h); a journal never
// starts with the marker.
//
// A change slot is a bit set, bit b being bit (b mod 8) of byte (b / 8): bit
// 0 says the data file's header changed, bit i (1..key count) that index i
// changed, bit key count + 1 that anything changed at all (a slot without it
// is ignored). A writer only ever adds bits to other stations' slots; a
// station clears its own slot once it has acted on it.
//
// Lock ranges:
//
//   lock                  range                                    waits
//   read lock of s        3 + s x g, length g (its own slot)       768 ms, 64 ms apart
//   write lock            3, length g x (S + 1) (every slot)       3072 ms, 64 ms apart
//   open lock             3, length S + 1                          3072 ms, 64 ms apart
//   recovery lock of s    every slot but its own (two ranges)      one attempt each
#pragma once

#include <cstdint>

#include "engine/internal/table.h"

namespace engine {

inline constexpr uint16_t kSharedLayoutMarker = 2000;
inline constexpr uint32_t kSlotAreaOffset = 3;
// Slots are published in chunks of at most this many bytes.
inline constexpr int32_t kPublishChunkBytes = 513;

// A change set: bit 0 the data file, bit i index i, bit key count + 1 the
// any-change bit. Ten indexes need 12 bits.
using ChangeSet = uint16_t;

inline constexpr int32_t SlotSizeFor(int key_count) { return (key_count + 1) / 8 + 1; }
inline constexpr uint32_t SharedDialogSize(int key_count, int station_count) {
  return static_cast<uint32_t>(SlotSizeFor(key_count) * (station_count + 1)) + kSlotAreaOffset;
}

inline ChangeSet AnyChangeBit(const IsamTable& table) {
  return static_cast<ChangeSet>(1u << (table.key_count + 1));
}
inline ChangeSet SectionBit(int section) { return static_cast<ChangeSet>(1u << section); }
// Every section bit and the any-change bit.
inline ChangeSet AllChangeBits(const IsamTable& table) {
  return static_cast<ChangeSet>((1u << (table.key_count + 2)) - 1);
}

// Slot bytes <-> change set (g is 1 or 2 bytes).
ChangeSet DecodeSlot(const uint8_t* slot, int32_t slot_size);
void EncodeSlot(ChangeSet bits, uint8_t* slot, int32_t slot_size);

// Offset of station s's slot.
inline uint32_t ChangeSlotOffset(int32_t slot_size, uint16_t station) {
  return kSlotAreaOffset + static_cast<uint32_t>(slot_size) * station;
}

// Writes the shared layout for station `station` of `table`: every other
// station's slot gets `bits` added, its own slot is cleared, slot 0 is kept,
// and the marker goes in front of the first chunk. With every section bit
// set the slots are not read first (the result does not depend on them).
bool PublishChangeSet(IsamTable& table, ChangeSet bits);

// Reads the marker and the own slot, in one read of the file when it holds
// the layout. `*marked` tells whether the file holds the shared layout (its
// size and the marker); `*bits` is the own slot then.
bool ReadOwnSlot(IsamTable& table, bool* marked, ChangeSet* bits);

}  // namespace engine
