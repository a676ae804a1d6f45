// Indexed file engine room: the journal of before-images, kept in the
// dialog file of a set opened in journal mode. Every changing operation
// appends the before-image of each key page it is about to change (once
// per page) and of the one header it changes; when the operation has
// succeeded the journal is committed (the dialog file is cut back to its
// lock byte), when it failed the images are written back (roll back). A
// journal found at open means a process stopped in the middle of an
// operation: it is rolled back before the set is used. Data records are
// never journaled, only headers and key pages.
//
// Dialog file in journal mode:
//   0    u8   the open lock byte of the sharing between stations (its
//             value is not significant)
//   1..  records in the order written, up to the end of the file; a
//        marker of 2000 also ends the journal (a shared dialog file holds
//        2000 at offset 1 and then the station slots: an empty journal)
//
//   PageImageRecord, 14 + count * (L + 9) bytes, L the key length:
//     0                  u16  marker = the page's item count, 1..62
//     2                  u16  key number
//     4                  u16  upper half of the leftmost child (ignored)
//     6                  count * (L + 9)  the items, packed as on disk
//     6 + count(L + 9)   i32  page number
//     10 + count(L + 9)  i32  leftmost child page
//   HeaderImageRecord, 34 bytes:
//     0   u16  marker 1000
//     2   u16  slot space: 0 the data file, k key k
//     4   26   the header before the operation: the KeyHeader, or the
//              21-byte DataHeader (in-use byte 0) and 5 bytes not
//              significant
//     30  i32  relink value: -2 none; else the free chain head right after
//              an allocation that reused a free slot
//
// Replaying a header image with a relink value puts the reused slot back
// on the free chain with its old link (which the slot's new contents
// overwrote) and restores the header from the image. One record relinks
// one slot; an operation that reuses several free pages (a split that
// climbs, a root that splits) appends, for each further one, a record
// relinking it followed by the first record again, so the last header
// replayed is always the image from before the operation. A page of the
// tree that a group frees and takes again (an update whose removed key
// empties the root, and whose new key takes that page) gets no relink:
// its own image restores it.
//
// A change group makes several operations one: while it is open, their
// before-images go into one journal (each page and each header once, as
// it was before the group), the journal is committed only when the group
// ends, and an operation that fails rolls back the whole group. A process
// stopped inside a group leaves the journal of all its operations, which
// the next open rolls back. Pages the group allocates need no image: the
// header records give them back.
//
// Flush ordering, for a set that makes its own writes durable (not shared
// between stations): a page image marks its frame journal-pending, and the
// pool flushes the dialog file before such a frame is written (page_pool.h);
// the header record is flushed before the data record or the key pages
// that depend on it are written.
#pragma once

#include <array>
#include <cstdint>

#include "isam/dos_file.h"
#include "isam/file_set.h"
#include "isam/page_pool.h"
#include "isam/slot_space.h"

namespace quil::isam {

inline constexpr std::uint16_t kHeaderImageMarker = 1000;
inline constexpr std::uint16_t kJournalEndMarker = 2000;
inline constexpr int kHeaderImageRecordSize = 34;
inline constexpr std::int32_t kNoRelink = -2;

class Journal {
 public:
  Journal(FileAccess& io, SlotSpaces& slots, PagePool& pool, EngineStatus& status)
      : io_(io), slots_(slots), pool_(pool), status_(status) {}

  // A new operation: nothing of it is saved yet, unless a change group is
  // open (its operations share one journal).
  void Begin();
  // A change group begins (nothing is saved yet) or ends (its journal was
  // committed or rolled back).
  void BeginGroup();
  void EndGroup();
  [[nodiscard]] bool InGroup() const { return group_; }

  // Takes the before-image of space s's header as it is now, before the
  // operation changes it (once per operation, or group, and space).
  void TakeHeaderImage(const FileSet& set, int s);
  // Appends the header record of the image taken of space s, once.
  [[nodiscard]] bool SaveHeaderImage(FileSet& set, int s, std::int32_t relink);
  // After slot `n` of space s was handed out: the header record with the
  // allocation's relink value when none is saved yet, or the records that
  // relink a further reused slot. `frame` is the new page's frame, which
  // must not reach the disk before these records (null for a record).
  [[nodiscard]] bool NoteAllocation(FileSet& set, int s, std::int32_t n, PageFrame* frame);
  // Appends the page's before-image unless it is saved already in this
  // operation; its frame becomes journal-pending.
  [[nodiscard]] bool SavePageImage(FileSet& set, PageFrame* frame);

  // Flushes the dialog file; no frame is journal-pending afterwards.
  [[nodiscard]] bool Flush(FileSet& set);
  // Whether every record of the set's journal has reached the disk, as it
  // must before the data record or header it protects is written (always
  // so for a set that does not make its own writes durable).
  [[nodiscard]] static bool Durable(const FileSet& set) {
    return !set.journal || !set.flushOwnWrites || !set.journalUnflushed;
  }
  // Cuts the dialog file back to its lock byte (flushed when the set makes
  // its own writes durable).
  [[nodiscard]] bool Commit(FileSet& set);
  // Writes every image in the dialog file back, restores the headers and
  // commits. 10430 for a read-only set, 10180 for a journal that cannot be
  // replayed (the dialog file then keeps it); a record cut short ends the
  // journal.
  [[nodiscard]] bool RollBack(FileSet& set);

 private:
  FileAccess& io_;
  SlotSpaces& slots_;
  PagePool& pool_;
  EngineStatus& status_;

  // Pages saved in this operation (or group): three per level of the
  // deepest tree and a few more than any operation touches, for an
  // operation on each key and one more.
  struct Saved {
    int key;
    std::int32_t page;
    bool imaged;  // its image is in the journal (else it is new in the group)
  };
  static constexpr int kSavedPages = (kMaxKeys + 1) * (3 * kMaxDepth + 8);
  std::array<Saved, kSavedPages> saved_{};
  int savedCount_ = 0;
  // Per slot space: its header's image taken, its record appended, the
  // relink value of that record, and the image.
  struct HeaderState {
    bool taken = false;
    bool saved = false;
    std::int32_t firstRelink = kNoRelink;
    std::uint8_t image[kHeaderImageSize] = {};
  };
  std::array<HeaderState, kMaxKeys + 1> headers_{};
  bool group_ = false;
  void Reset();
  [[nodiscard]] bool IsSaved(int key, std::int32_t page) const;
  // Saved with its image, not merely noted as new in the group.
  [[nodiscard]] bool IsImaged(int key, std::int32_t page) const;

  [[nodiscard]] bool Append(FileSet& set, const void* bytes, std::size_t n);
  [[nodiscard]] bool AppendHeaderRecord(FileSet& set, int s, const std::uint8_t* image, std::int32_t relink);
  // The sizes of the data and index files when the roll-back began: a
  // record is replayed only into what the files hold (in memory the set
  // may know less than the station that wrote the journal).
  std::uint64_t dataSize_ = 0, indexSize_ = 0;
  [[nodiscard]] bool InFile(const FileSet& set, int s, std::int32_t n, std::uint64_t length) const;
  [[nodiscard]] bool CutToHeaders(FileSet& set);

  [[nodiscard]] bool ReplayPage(FileSet& set, std::int64_t& at, int count);
  // `relinkToo` false: the header image alone, not the slot's link.
  [[nodiscard]] bool ReplayHeader(FileSet& set, std::int64_t& at, bool relinkToo);
  // Where the first header record of each space lies in the journal being
  // rolled back (-1: none).
  std::array<std::int64_t, kMaxKeys + 1> firstHeaderAt_{};
};

}  // namespace quil::isam
