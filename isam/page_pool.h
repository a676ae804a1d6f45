// Indexed file engine room: the page buffer pool between the B-tree and
// the index file. A fixed set of frames, made at start-up and kept until
// shut-down, holds recently used key pages of every open set; the least
// recently used frame is reused, and a changed page reaches the disk when
// its frame is reused, when the set's pages are written (the end of a
// journaled operation, a release of the write lock, close), or never when
// the page is released onto the free chain.
//
// The frames form a ring: the head is the least recently used frame, the
// one after it the most recently used, older ones follow round the ring.
// Touching a frame (making it the most recently used) moves the head back
// by one when the frame is the head itself, else relinks the frame just
// after the head. Free frames are touched behind every frame that holds a
// page, so they are the first to be reused.
//
// A frame stays valid until other pages are fetched: the B-tree code holds
// at most a few frames at once (a page, its parent and one neighbour) and
// fetches again after any step that may fetch others. With 8 or more
// frames, the least-recently-used order keeps every frame it holds.
//
// The journal's hook: a frame whose before-image has been appended to the
// journal but not yet flushed is journal-pending; writing it back (or
// releasing its page, whose free link overwrites it on disk) first
// flushes the dialog file, so that a before-image is always on disk
// before the page it protects is overwritten.
#pragma once

#include <cstdint>
#include <memory>

#include "isam/dos_file.h"
#include "isam/file_set.h"
#include "isam/slot_space.h"

namespace quil::isam {

// The fewest frames the B-tree works with: it holds a page, its parent and
// a neighbour at once, and each may be fetched again after the others.
inline constexpr int kMinFrames = 8;

// Room for the largest page and the journal's 8 bytes of working space
// (the page number and leftmost child appended behind the items while a
// page image record is built in place).
inline constexpr int kFrameBufferSize = kMaxPageSize + 12;

struct PageFrame {
  PageFrame* next = nullptr;
  PageFrame* prev = nullptr;
  FileSet* owner = nullptr;  // null: a free frame
  std::int32_t page = 0;
  int key = 0;
  bool changed = false;
  bool journalPending = false;
  // The page in its disk layout (format.h), packed as on disk.
  alignas(8) std::uint8_t buffer[kFrameBufferSize] = {};
};

class PagePool {
 public:
  PagePool(FileAccess& io, SlotSpaces& slots, EngineStatus& status)
      : io_(io), slots_(slots), status_(status) {}

  // Makes `count` zero-filled free frames; the only allocation of the pool.
  void Build(int count);
  void Free();
  [[nodiscard]] int FrameCount() const { return count_; }

  // The frame holding page `page` of key `key`, read from disk when not
  // held (10190 for a page that fails the soundness check). Null on failure.
  [[nodiscard]] PageFrame* Fetch(FileSet& set, int key, std::int32_t page);
  // A frame for a freshly allocated page of the key, not read from disk;
  // `page` receives its number. Null on failure (nothing allocated).
  [[nodiscard]] PageFrame* NewPage(FileSet& set, int key, std::int32_t& page);
  void MarkChanged(PageFrame* f) {
    f->changed = true;
    f->owner->spaces[f->key].pagesChangedDuringLock = true;
  }
  // Puts the frame's page on its key's free chain and empties the frame.
  [[nodiscard]] bool ReleasePage(PageFrame* f);
  // Writes every changed frame of the set; with freeFrames they all become
  // free (close).
  [[nodiscard]] bool WriteSetPages(FileSet& set, bool freeFrames);
  // Empty the frames without writing (a roll-back; another station's
  // change).
  void ForgetSetPages(FileSet& set);
  void ForgetKeyPages(FileSet& set, int key);

  // The least recently used frame, written back when changed and emptied,
  // for the journal's replay to build a page in. Null when the write-back
  // failed.
  [[nodiscard]] PageFrame* TakeLeastRecent();
  // After the dialog file was flushed: no before-image is pending.
  void ClearJournalPending();

  // How many page reads went to the disk (for tests of the cache).
  [[nodiscard]] std::uint64_t DiskReads() const { return diskReads_; }

 private:
  FileAccess& io_;
  SlotSpaces& slots_;
  EngineStatus& status_;
  std::unique_ptr<PageFrame[]> frames_;
  std::unique_ptr<PageFrame*[]> scratch_;  // owned frames in age order
  int count_ = 0;
  PageFrame* head_ = nullptr;
  std::uint64_t diskReads_ = 0;

  void Touch(PageFrame* f);
  void TouchOwnedFrames();
  // The ring's promises, for the debug build's assertions: every frame
  // once round the ring in both directions, and (after TouchOwnedFrames)
  // no frame that holds a page older than a free one.
  [[nodiscard]] bool RingIsSound() const;
  [[nodiscard]] bool FreeFramesAreOldest() const;
  [[nodiscard]] bool FlushJournalFor(PageFrame* f);
  [[nodiscard]] bool WriteBack(PageFrame* f);
  void Forget(PageFrame* f);
};

}  // namespace quil::isam
