// Indexed file engine room: one B-tree page in its disk layout (format.h),
// the order of entries, and the binary search. Pages are kept packed in
// their frames exactly as they lie on disk, so writing one is a single
// transfer of its used part and reading one needs only a check.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "isam/format.h"

namespace quil::isam {

// A key entry being looked for or carried: the key text and record number.
struct EntryKey {
  const std::uint8_t* text = nullptr;
  int length = 0;
  std::int32_t record = 0;
};

// Entry order: key texts as unsigned bytes over the common length, the
// shorter first when one is a prefix of the other; with duplicates allowed
// equal texts are ordered by record number (signed), without them they are
// equal whatever their record numbers. <0, 0, >0.
[[nodiscard]] inline int CompareEntries(const std::uint8_t* a, int aLength, std::int32_t aRecord,
                          const std::uint8_t* b, int bLength, std::int32_t bRecord,
                          bool duplicates) {
  int common = aLength < bLength ? aLength : bLength;
  int c = common > 0 ? std::memcmp(a, b, static_cast<std::size_t>(common)) : 0;
  if (c != 0) return c;
  if (aLength != bLength) return aLength < bLength ? -1 : 1;
  if (!duplicates || aRecord == bRecord) return 0;
  return aRecord < bRecord ? -1 : 1;
}

class PageView {
 public:
  PageView(std::uint8_t* bytes, int keyLength)
      : p_(bytes), itemSize_(keyLength + 9), keyLength_(keyLength) {}

  [[nodiscard]] int Count() const { return GetU16(p_ + kPageCount); }
  void SetCount(int n) { PutU16(p_ + kPageCount, static_cast<std::uint16_t>(n)); }
  [[nodiscard]] std::int32_t Leftmost() const { return GetI32(p_ + kPageLeftmost); }
  void SetLeftmost(std::int32_t page) { PutI32(p_ + kPageLeftmost, page); }

  [[nodiscard]] int ItemSize() const { return itemSize_; }
  [[nodiscard]] int KeyLength() const { return keyLength_; }
  [[nodiscard]] int UsedBytes() const { return kPageItems + Count() * itemSize_; }

  // Item i, 1-based (0 is never an item; child of gap 0 is the leftmost).
  [[nodiscard]] std::uint8_t* Item(int i) const { return p_ + kPageItems + (i - 1) * itemSize_; }
  [[nodiscard]] std::int32_t Record(int i) const { return GetI32(Item(i) + kItemRecord); }
  [[nodiscard]] std::int32_t Child(int i) const { return GetI32(Item(i) + kItemChild); }
  void SetChild(int i, std::int32_t page) { PutI32(Item(i) + kItemChild, page); }
  [[nodiscard]] int KeyLengthOf(int i) const { return Item(i)[kItemKey]; }
  [[nodiscard]] const std::uint8_t* KeyText(int i) const { return Item(i) + kItemKey + 1; }
  [[nodiscard]] std::string_view Key(int i) const {
    return {reinterpret_cast<const char*>(KeyText(i)), static_cast<std::size_t>(KeyLengthOf(i))};
  }
  // The page below gap g: the leftmost child for 0, item g's child else.
  [[nodiscard]] std::int32_t GapChild(int g) const { return g == 0 ? Leftmost() : Child(g); }
  void SetGapChild(int g, std::int32_t page) {
    if (g == 0) SetLeftmost(page); else SetChild(g, page);
  }

  // Moves items [from, from + n) to start at `to` (overlap allowed).
  void MoveItems(int to, int from, int n) {
    if (n > 0) std::memmove(Item(to), Item(from), static_cast<std::size_t>(n) * itemSize_);
  }
  void CopyItemFrom(int to, const std::uint8_t* item) { std::memcpy(Item(to), item, itemSize_); }

  [[nodiscard]] int Compare(const EntryKey& e, int i, bool duplicates) const {
    return CompareEntries(e.text, e.length, e.record, KeyText(i), KeyLengthOf(i), Record(i),
                          duplicates);
  }

  // A page read from disk is used only when it keeps the promises the
  // algorithms rely on: 1..62 items, key lengths within the key length,
  // children either all 0 (a leaf) or all within 1..allocated.
  [[nodiscard]] bool Sound(std::int32_t allocated) const;

 private:
  std::uint8_t* p_;
  int itemSize_;
  int keyLength_;
};

// The binary search of a page for an entry. found: the entry equals item
// `match`. Otherwise it lies in gap `gap` (0 = before item 1). When found,
// `gap` is match - 1, the gap before the matching item, whose subtree
// holds its predecessor.
struct SearchResult {
  bool found;
  int match;
  int gap;
};

[[nodiscard]] inline SearchResult SearchPage(const PageView& page, const EntryKey& e, bool duplicates) {
  int lo = 1, hi = page.Count(), m = 0;
  while (lo <= hi) {
    m = (lo + hi) / 2;
    int c = page.Compare(e, m, duplicates);
    if (c <= 0) hi = m - 1;
    if (c >= 0) lo = m + 1;
  }
  if (lo - hi == 2) return {true, m, m - 1};
  assert(hi >= 0 && hi <= page.Count());
  return {false, 0, hi};
}

// Writes an item in packed form: record, child, key length, key text and
// zeros after it up to the key length.
inline void PackItem(std::uint8_t* item, int keyLength, const EntryKey& e, std::int32_t child) {
  PutI32(item + kItemRecord, e.record);
  PutI32(item + kItemChild, child);
  item[kItemKey] = static_cast<std::uint8_t>(e.length);
  std::memcpy(item + kItemKey + 1, e.text, static_cast<std::size_t>(e.length));
  std::memset(item + kItemKey + 1 + e.length, 0, static_cast<std::size_t>(keyLength - e.length));
}

}  // namespace quil::isam
