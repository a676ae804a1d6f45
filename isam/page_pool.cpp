// Indexed file engine room: the page frames (see page_pool.h).
#include "isam/page_pool.h"

#include <cassert>
#include <cstring>

#include "isam/page.h"

namespace quil::isam {

void PagePool::Build(int count) {
  assert(count >= kMinFrames);
  frames_ = std::make_unique<PageFrame[]>(static_cast<std::size_t>(count));
  scratch_ = std::make_unique<PageFrame*[]>(static_cast<std::size_t>(count));
  count_ = count;
  head_ = nullptr;
  for (int i = 0; i < count; ++i) {
    PageFrame* f = &frames_[i];
    if (head_ == nullptr) {
      head_ = f->next = f->prev = f;
      continue;
    }
    // Each new frame goes just before the head.
    f->next = head_;
    f->prev = head_->prev;
    head_->prev->next = f;
    head_->prev = f;
  }
  assert(RingIsSound());
}

bool PagePool::RingIsSound() const {
  if (head_ == nullptr) return count_ == 0;
  const PageFrame* f = head_;
  for (int i = 0; i < count_; ++i, f = f->next) {
    if (f->next->prev != f || f->prev->next != f) return false;
    if (i > 0 && f == head_) return false;  // a shorter ring: frames lost
  }
  return f == head_;
}

// From the most recent (after the head) to the oldest (the head itself).
bool PagePool::FreeFramesAreOldest() const {
  bool seenFree = false;
  const PageFrame* f = head_->next;
  for (int i = 0; i < count_; ++i, f = f->next) {
    if (f->owner == nullptr) {
      seenFree = true;
    } else if (seenFree) {
      return false;
    }
  }
  return true;
}

void PagePool::Free() {
  frames_.reset();
  scratch_.reset();
  count_ = 0;
  head_ = nullptr;
}

// Makes f the most recently used frame, the one after the head.
void PagePool::Touch(PageFrame* f) {
  if (f == head_->next) return;
  if (f == head_) {
    head_ = head_->prev;
    return;
  }
  f->prev->next = f->next;
  f->next->prev = f->prev;
  f->next = head_->next;
  f->prev = head_;
  head_->next->prev = f;
  head_->next = f;
  assert(RingIsSound() && head_->next == f);
}

// Touches every frame that holds a page, least recently used first, so
// that the free frames become the oldest and are taken first.
void PagePool::TouchOwnedFrames() {
  int n = 0;
  PageFrame* f = head_;
  for (int i = 0; i < count_; ++i, f = f->prev) {
    if (f->owner != nullptr) scratch_[n++] = f;
  }
  for (int i = 0; i < n; ++i) Touch(scratch_[i]);
  assert(FreeFramesAreOldest());
}

void PagePool::Forget(PageFrame* f) {
  f->owner = nullptr;
  f->changed = false;
  f->journalPending = false;
}

// A before-image not yet flushed protects this frame's page: the dialog
// file goes to disk first, and with it every other pending image. Shared
// between stations nothing is flushed (the others cannot wait for it).
bool PagePool::FlushJournalFor(PageFrame* f) {
  FileSet& set = *f->owner;
  if (!f->journalPending || !set.journal || !set.flushOwnWrites) return true;
  if (!io_.Flush(set.dialog)) return false;
  set.journalUnflushed = false;
  ClearJournalPending();
  return true;
}

void PagePool::ClearJournalPending() {
  for (int i = 0; i < count_; ++i) frames_[i].journalPending = false;
}

bool PagePool::WriteBack(PageFrame* f) {
  FileSet& set = *f->owner;
  if (!FlushJournalFor(f)) return false;
  // A before-image is on disk before the page it protects is overwritten.
  assert(!f->journalPending || !set.journal || !set.flushOwnWrites);
  PageView page(f->buffer, set.spaces[f->key].keyLength);
  if (!io_.WriteAt(set.index, set.SlotOffset(f->key, f->page), f->buffer,
                   static_cast<std::size_t>(page.UsedBytes()))) {
    return false;  // the frame keeps its changed page
  }
  f->changed = false;
  return true;
}

PageFrame* PagePool::Fetch(FileSet& set, int key, std::int32_t page) {
  PageFrame* f = head_->next;
  for (int i = 0; i < count_; ++i, f = f->next) {
    if (f->owner == &set && f->page == page && f->key == key) {
      Touch(f);
      return f;
    }
  }
  const SlotSpace& sp = set.spaces[key];
  if (page < 1 || page > sp.allocated) {
    status_.Fail(kDamaged);
    return nullptr;
  }
  f = head_;
  if (f->owner != nullptr && f->changed && !WriteBack(f)) return nullptr;
  Forget(f);
  ++diskReads_;
  if (!io_.ReadAt(set.index, set.SlotOffset(key, page), f->buffer, sp.slotSize)) return nullptr;
  if (!PageView(f->buffer, sp.keyLength).Sound(sp.allocated)) {
    status_.Fail(kDamaged);
    return nullptr;
  }
  f->owner = &set;
  f->page = page;
  f->key = key;
  Touch(f);
  return f;
}

PageFrame* PagePool::NewPage(FileSet& set, int key, std::int32_t& page) {
  PageFrame* f = head_;
  if (f->owner != nullptr && f->changed && !WriteBack(f)) return nullptr;
  std::int32_t number;
  if (!slots_.Allocate(set, key, number)) return nullptr;
  Forget(f);
  std::memset(f->buffer, 0, sizeof f->buffer);
  f->owner = &set;
  f->page = number;
  f->key = key;
  Touch(f);
  page = number;
  return f;
}

bool PagePool::ReleasePage(PageFrame* f) {
  if (!FlushJournalFor(f)) return false;
  if (!slots_.Release(*f->owner, f->key, f->page)) return false;
  Forget(f);
  TouchOwnedFrames();
  return true;
}

bool PagePool::WriteSetPages(FileSet& set, bool freeFrames) {
  PageFrame* f = head_;
  bool ok = true;
  for (int i = 0; i < count_; ++i, f = f->next) {
    if (f->owner != &set) continue;
    if (f->changed && !WriteBack(f)) {
      ok = false;
      break;
    }
    if (freeFrames) Forget(f);
  }
  if (freeFrames) TouchOwnedFrames();
  return ok;
}

PageFrame* PagePool::TakeLeastRecent() {
  PageFrame* f = head_;
  if (f->owner != nullptr && f->changed && !WriteBack(f)) return nullptr;
  Forget(f);
  return f;
}

void PagePool::ForgetSetPages(FileSet& set) {
  for (int i = 0; i < count_; ++i) {
    if (frames_[i].owner == &set) Forget(&frames_[i]);
  }
}

void PagePool::ForgetKeyPages(FileSet& set, int key) {
  for (int i = 0; i < count_; ++i) {
    if (frames_[i].owner == &set && frames_[i].key == key) Forget(&frames_[i]);
  }
}

}  // namespace quil::isam
