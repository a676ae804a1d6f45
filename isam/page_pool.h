// Indexed file engine room: the page frames between the B-tree and the
// index file. A fixed set of frames, made at start-up and kept until
// shut-down, holds recently used key pages; the least recently used frame
// is reused, and a changed page reaches the disk when its frame is reused,
// when the set's pages are written (close), or never when the page is
// released. The frames form a ring: the head is the least recently used
// frame, the one after it the most recently used, older ones follow.
//
// A frame stays valid until other pages are fetched: the B-tree code holds
// at most a few frames at once (a page, its parent and one neighbour) and
// fetches again after any step that may fetch others. With 8 or more
// frames, the least-recently-used order keeps every frame in use.
//
// The journal of before-images will hook into the write-back (its pending
// flag is here already); nothing else of it lives in this file.
#pragma once

#include <cstdint>
#include <memory>

#include "isam/dos_file.h"
#include "isam/file_set.h"
#include "isam/slot_space.h"

namespace quil::isam {

// Room for the largest page and the journal's 8 bytes of working space.
inline constexpr int kFrameBufferSize = kMaxPageSize + 12;

struct Frame {
  Frame* next = nullptr;
  Frame* prev = nullptr;
  FileSet* owner = nullptr;  // null: a free frame
  std::int32_t page = 0;
  int key = 0;
  bool changed = false;
  bool journalPending = false;
  alignas(8) std::uint8_t buffer[kFrameBufferSize] = {};
};

class PagePool {
 public:
  PagePool(FileAccess& io, SlotSpaces& slots, EngineStatus& status)
      : io_(io), slots_(slots), status_(status) {}

  // Makes `count` zero-filled free frames; the only allocation of the pool.
  void Build(int count);
  void Free();
  int FrameCount() const { return count_; }

  // The frame holding page `page` of key `key`, read from disk when not
  // held (10190 for a page that fails the soundness check). Null on failure.
  Frame* Fetch(FileSet& set, int key, std::int32_t page);
  // A frame for a freshly allocated page of the key, not read from disk;
  // `page` receives its number. Null on failure (nothing allocated).
  Frame* NewPage(FileSet& set, int key, std::int32_t& page);
  void MarkChanged(Frame* f) { f->changed = true; }
  // Puts the frame's page on its key's free chain and empties the frame.
  bool ReleasePage(Frame* f);
  // Writes every changed frame of the set; with freeFrames they all become
  // free (close).
  bool WriteSetPages(FileSet& set, bool freeFrames);
  // Empty the frames without writing.
  void ForgetSetPages(FileSet& set);
  void ForgetKeyPages(FileSet& set, int key);

  // How many page reads went to the disk (for tests of the cache).
  std::uint64_t DiskReads() const { return diskReads_; }

 private:
  FileAccess& io_;
  SlotSpaces& slots_;
  EngineStatus& status_;
  std::unique_ptr<Frame[]> frames_;
  std::unique_ptr<Frame*[]> scratch_;  // owned frames in age order
  int count_ = 0;
  Frame* head_ = nullptr;
  std::uint64_t diskReads_ = 0;

  void Touch(Frame* f);
  void TouchOwnedFrames();
  bool WriteBack(Frame* f);
  void Forget(Frame* f);
};

}  // namespace quil::isam
