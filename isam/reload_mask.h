// Indexed file engine room: the dialog file of a shared set and the
// reload masks its station slots hold (the sharing between stations is in
// sharing.cpp).
//
// Dialog file of a shared set:
//   0                    u8   open byte: region-locked by a station that is
//                             opening the set or holds the write lock
//   1                    u16  2000 while the station slots are valid (no
//                             journal pending)
//   3 + s * slot size    the slot of station s, s = 0..MaxStation, a
//                        ReloadMask; no station uses slot 0
// Full size (MaxStation + 1) * slot size + 3 bytes; slot size =
// ((key count + 1) div 8) + 1 bytes.
//
// Region locks, all on the dialog file (offset, length):
//   open byte    0, 1                     opening the set; with the write lock
//   slot region  3, (MaxStation + 1) * slot size      with the write lock
//   own slot     3 + station * slot size, slot size   with a read lock
// An overlapping region held by another station is refused, so the write
// lock excludes every other lock and a read lock excludes the write lock.
//
// ReloadMask: bit i is bit (i mod 8) of byte (i div 8), from the least
// significant. Bit i for i = 0..key count: slot space i (0 the data file, k
// key k) changed, its header must be read again and its cached pages
// dropped; bit key count + 1: some change is recorded in the mask.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "isam/format.h"

namespace quil::isam {

inline constexpr int kSlotRegionOffset = 3;
inline constexpr std::uint16_t kSlotsValidMarker = 2000;

[[nodiscard]] constexpr int SlotSizeFor(int keyCount) { return (keyCount + 1) / 8 + 1; }
inline constexpr int kMaxSlotSize = SlotSizeFor(kMaxKeys);

struct ReloadMask {
  std::array<std::uint8_t, kMaxSlotSize> bytes{};
  int size = 1;

  [[nodiscard]] static ReloadMask Empty(int size) {
    ReloadMask m;
    m.size = size;
    return m;
  }
  [[nodiscard]] static ReloadMask Ones(int size) {
    ReloadMask m = Empty(size);
    std::memset(m.bytes.data(), 0xFF, static_cast<std::size_t>(size));
    return m;
  }
  [[nodiscard]] bool Test(int bit) const { return bit / 8 < size && (bytes[bit / 8] >> (bit % 8)) & 1; }
  void Set(int bit) {
    if (bit / 8 < size) bytes[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
  }
  // The changed bit of a set with `keyCount` keys.
  [[nodiscard]] static int ChangedBit(int keyCount) { return keyCount + 1; }
  // Every slot space of the set marked: the slots are overwritten, not
  // merged, when this mask is broadcast.
  [[nodiscard]] bool CoversEverySpace(int keyCount) const {
    for (int i = 0; i <= keyCount; ++i) {
      if (!Test(i)) return false;
    }
    return true;
  }
};

}  // namespace quil::isam
