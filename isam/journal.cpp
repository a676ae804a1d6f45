// Indexed file engine room: the journal of before-images (see journal.h
// for the records and the rules).
#include "isam/journal.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "isam/page.h"

namespace quil::isam {

void Journal::Reset() {
  savedCount_ = 0;
  for (HeaderState& h : headers_) {
    h.taken = false;
    h.saved = false;
    h.firstRelink = kNoRelink;
  }
}

void Journal::Begin() {
  if (!group_) Reset();
}

void Journal::BeginGroup() {
  Reset();
  group_ = true;
}

void Journal::EndGroup() {
  group_ = false;
  Reset();
}

bool Journal::IsSaved(int key, std::int32_t page) const {
  for (int i = 0; i < savedCount_; ++i) {
    if (saved_[i].key == key && saved_[i].page == page) return true;
  }
  return false;
}

bool Journal::IsImaged(int key, std::int32_t page) const {
  for (int i = 0; i < savedCount_; ++i) {
    if (saved_[i].key == key && saved_[i].page == page) return saved_[i].imaged;
  }
  return false;
}

void Journal::TakeHeaderImage(const FileSet& set, int s) {
  assert(s >= 0 && s <= kMaxKeys);
  HeaderState& h = headers_[static_cast<std::size_t>(s)];
  if (h.taken) return;
  SlotSpaces::EncodeHeaderImage(set, s, h.image);
  h.taken = true;
}

// Records go at the end of the journal. The lock byte is never
// overwritten, even in a dialog file found empty.
bool Journal::Append(FileSet& set, const void* bytes, std::size_t n) {
  if (set.journalEnd < 0) {
    std::uint64_t size = 0;
    if (!io_.Size(set.dialog, size)) return false;
    set.journalEnd = std::max<std::int64_t>(static_cast<std::int64_t>(size), 1);
  }
  if (!io_.WriteAt(set.dialog, set.journalEnd, bytes, n)) {
    set.journalEnd = -1;
    return false;
  }
  set.journalEnd += static_cast<std::int64_t>(n);
  set.journalUnflushed = true;
  return true;
}

bool Journal::AppendHeaderRecord(FileSet& set, int s, const std::uint8_t* image,
                                 std::int32_t relink) {
  std::uint8_t r[kHeaderImageRecordSize];
  PutU16(r, kHeaderImageMarker);
  PutU16(r + 2, static_cast<std::uint16_t>(s));
  std::memcpy(r + 4, image, kHeaderImageSize);
  PutI32(r + 30, relink);
  return Append(set, r, sizeof r);
}

bool Journal::SaveHeaderImage(FileSet& set, int s, std::int32_t relink) {
  assert(s >= 0 && s <= kMaxKeys);
  HeaderState& h = headers_[static_cast<std::size_t>(s)];
  if (!set.journal || h.saved) return true;
  if (!h.taken) return status_.Fail(kDamaged);  // every caller takes it first
  if (!AppendHeaderRecord(set, s, h.image, relink)) return false;
  h.saved = true;
  h.firstRelink = relink;
  return true;
}

bool Journal::NoteAllocation(FileSet& set, int s, std::int32_t n, PageFrame* frame) {
  if (!set.journal) return true;
  const SlotSpace& sp = set.spaces[s];
  HeaderState& h = headers_[static_cast<std::size_t>(s)];
  // A page whose image the group saved was in the tree when the group
  // began; freed and taken again inside it, it needs no relink: its image
  // brings its contents back and the first header record the free chain,
  // while a relink replayed after the image would write a free link over
  // the restored page (a tree whose root reads as free).
  const bool relink = sp.lastAllocationReused && !(s > 0 && IsImaged(s, n));
  if (!h.saved) {
    if (!SaveHeaderImage(set, s, relink ? sp.freeHead : kNoRelink)) return false;
  } else if (relink) {
    // A further free slot reused: one record gives it back its link, and
    // the first record again restores the header from before it all.
    std::uint8_t image[kHeaderImageSize];
    std::memcpy(image, h.image, sizeof image);
    PutI32(image + kDataFreeHead, n);
    if (!AppendHeaderRecord(set, s, image, sp.freeHead) ||
        !AppendHeaderRecord(set, s, h.image, h.firstRelink)) {
      return false;
    }
  }
  // A page new in this operation or group has nothing to restore: an image
  // taken of it later would be replayed over the link that gives it back.
  if (s > 0 && !IsSaved(s, n)) {
    if (savedCount_ == kSavedPages) return status_.Fail(kDamaged);
    saved_[savedCount_++] = {s, n, false};
  }
  if (frame != nullptr) frame->journalPending = true;
  return true;
}

// The record is built in the frame itself: key number over the first two
// bytes of the leftmost child, page number and leftmost child in the 8
// bytes behind the items; then the frame is put back as it was.
bool Journal::SavePageImage(FileSet& set, PageFrame* f) {
  if (!set.journal) return true;
  if (IsSaved(f->key, f->page)) return true;
  if (savedCount_ == kSavedPages) return status_.Fail(kDamaged);
  std::uint8_t* b = f->buffer;
  PageView v(b, set.spaces[f->key].keyLength);
  const int count = v.Count();
  if (count < 1 || count > kMaxItems) return status_.Fail(kDamaged);
  const int n = v.UsedBytes();
  assert(n + 8 <= kFrameBufferSize);  // the record is built in the frame
  const std::int32_t leftmost = v.Leftmost();
  std::uint8_t head[4], tail[8];
  std::memcpy(head, b + kPageLeftmost, sizeof head);
  std::memcpy(tail, b + n, sizeof tail);
  PutU16(b + kPageLeftmost, static_cast<std::uint16_t>(f->key));
  PutI32(b + n, f->page);
  PutI32(b + n + 4, leftmost);
  const bool ok = Append(set, b, static_cast<std::size_t>(n) + 8);
  std::memcpy(b + kPageLeftmost, head, sizeof head);
  std::memcpy(b + n, tail, sizeof tail);
  if (!ok) return false;
  assert(savedCount_ < kSavedPages);
  saved_[savedCount_++] = {f->key, f->page, true};
  f->journalPending = true;
  return true;
}

bool Journal::Flush(FileSet& set) {
  if (!io_.Flush(set.dialog)) return false;
  set.journalUnflushed = false;
  pool_.ClearJournalPending();
  return true;
}

bool Journal::Commit(FileSet& set) {
  if (!io_.Truncate(set.dialog, 1)) return false;
  set.journalEnd = 1;
  if (!set.flushOwnWrites) return true;
  if (!io_.Flush(set.dialog)) return false;
  set.journalUnflushed = false;
  return true;
}

// A page image goes straight back to its place in the index file, through
// the least recently used frame; the frame is left free.
bool Journal::ReplayPage(FileSet& set, std::int64_t& at, int count) {
  assert(count >= 1 && count <= kMaxItems);  // the marker was tested
  std::uint8_t k[2];
  if (!io_.ReadAt(set.dialog, at + 2, k, sizeof k)) return false;
  const int key = GetU16(k);
  if (key < 1 || key > set.keyCount) return status_.Fail(kJournalNotReplayable);
  const int items = count * (set.spaces[key].keyLength + 9);
  PageFrame* f = pool_.TakeLeastRecent();
  if (f == nullptr) return false;
  std::uint8_t* b = f->buffer;
  if (!io_.ReadAt(set.dialog, at + 4, b + 4, static_cast<std::size_t>(items) + 10)) return false;
  const std::int32_t page = GetI32(b + kPageItems + items);
  const std::int32_t leftmost = GetI32(b + kPageItems + items + 4);
  // Only a page that lies in the index file is written: a damaged number
  // must not write far beyond it.
  if (!InFile(set, key, page, set.spaces[key].slotSize)) return status_.Fail(kJournalNotReplayable);
  PutU16(b + kPageCount, static_cast<std::uint16_t>(count));
  PutI32(b + kPageLeftmost, leftmost);
  if (!io_.WriteAt(set.index, set.SlotOffset(key, page), b,
                   static_cast<std::size_t>(kPageItems + items))) {
    return false;
  }
  at += 14 + items;
  return true;
}

bool Journal::ReplayHeader(FileSet& set, std::int64_t& at, bool relinkToo) {
  std::uint8_t r[kHeaderImageRecordSize - 2];
  if (!io_.ReadAt(set.dialog, at + 2, r, sizeof r)) return false;
  const int s = GetU16(r);
  if (s > set.keyCount) return status_.Fail(kJournalNotReplayable);
  if (relinkToo && firstHeaderAt_[static_cast<std::size_t>(s)] < 0) firstHeaderAt_[static_cast<std::size_t>(s)] = at;
  const std::uint8_t* image = r + 2;
  const std::int32_t relink = relinkToo ? GetI32(r + 28) : kNoRelink;
  SlotSpace& sp = set.spaces[s];
  if (relink != kNoRelink) {
    // The slot the allocation took gets its old link back (the release
    // writes the head, now the relink value, into it).
    const std::int32_t reused = GetI32(image + kDataFreeHead);
    const std::int32_t allocated = GetI32(image + kDataAllocated);
    if (!InFile(set, s, reused, 4) || (relink != -1 && (relink < 1 || relink > allocated))) {
      return status_.Fail(kJournalNotReplayable);
    }
    sp.freeHead = relink;
    if (!slots_.Release(set, s, reused)) return false;
  }
  if (!SlotSpaces::ApplyHeaderImage(set, s, image)) return status_.Fail(kJournalNotReplayable);
  if (!slots_.WriteHeader(set, s)) return false;
  if (s > 0) {
    sp.positionValid = false;
    set.rowCount = std::max(set.rowCount, sp.allocated);
  }
  at += kHeaderImageRecordSize;
  return true;
}

bool Journal::InFile(const FileSet& set, int s, std::int32_t n, std::uint64_t length) const {
  if (n < 1) return false;
  const std::uint64_t end = static_cast<std::uint64_t>(set.SlotOffset(s, n)) + length;
  return end <= (s == 0 ? dataSize_ : indexSize_);
}

// What the rolled-back changes appended beyond the restored headers (a
// record slot, an index row, part of one where the disk filled) goes: a
// slot past the data header's count would otherwise be taken for a record
// by a rebuild, and a cut row makes the index file no whole number of rows.
bool Journal::CutToHeaders(FileSet& set) {
  // A space the journal did not restore is taken as the disk has it: the
  // station rolling back may know less than the one that wrote the journal.
  for (int s = 0; s <= set.keyCount; ++s) {
    if (firstHeaderAt_[static_cast<std::size_t>(s)] < 0 && !slots_.RereadHeader(set, s)) return false;
  }
  const std::uint64_t data = (static_cast<std::uint64_t>(set.Data().allocated) + 1) * set.RecordLength();
  if (dataSize_ > data && !io_.Truncate(set.data, data)) return false;
  if (set.keyCount == 0) return true;
  std::int32_t rows = 0;
  for (int k = 1; k <= set.keyCount; ++k) rows = std::max(rows, set.spaces[k].allocated);
  const std::uint64_t index = (static_cast<std::uint64_t>(rows) + 1) * set.rowSize;
  if (indexSize_ > index && !io_.Truncate(set.index, index)) return false;
  set.rowCount = std::min(set.rowCount, rows);
  return true;
}

bool Journal::RollBack(FileSet& set) {
  if (set.readOnly) return status_.Fail(kRollBackReadOnly);
  pool_.ForgetSetPages(set);
  indexSize_ = 0;
  if (!io_.Size(set.data, dataSize_) || (set.keyCount > 0 && !io_.Size(set.index, indexSize_))) {
    return status_.Fail(kJournalNotReplayable);
  }
  const std::uint8_t lockByte = 0;
  if (!io_.WriteAt(set.dialog, 0, &lockByte, 1)) return status_.Fail(kJournalNotReplayable);
  firstHeaderAt_.fill(-1);
  std::int64_t at = 1;
  bool endMarker = false;
  for (;;) {
    std::uint8_t m[2];
    if (!io_.ReadAt(set.dialog, at, m, sizeof m)) break;
    const int marker = GetU16(m);
    if (marker >= 1 && marker <= kMaxItems) {
      if (!ReplayPage(set, at, marker)) break;
    } else if (marker == kHeaderImageMarker) {
      if (!ReplayHeader(set, at, true)) break;
    } else if (marker == kJournalEndMarker) {
      endMarker = true;
      break;
    } else {
      status_.Fail(kJournalNotReplayable);
      break;
    }
  }
  // The file's end ends a journal as well; a record cut short by a crash
  // reads short and is ignored.
  if (!endMarker) {
    if (status_.IsamStatusCode != kShortRead) return status_.Fail(kJournalNotReplayable);
    status_.ClearFailure();
  }
  // Each space ends with the image its first record holds, from before
  // the changes: a journal cut behind a record that relinks a further
  // reused slot (whose closing copy of the first record never reached the
  // disk) must not leave the header that record carries.
  for (std::int64_t first : firstHeaderAt_) {
    if (first >= 0 && !ReplayHeader(set, first, false)) return status_.Fail(kJournalNotReplayable);
  }
  if (!CutToHeaders(set)) return status_.Fail(kJournalNotReplayable);
  // The restored pages and headers reach the disk before the journal that
  // holds their images goes, however the journal ended.
  if (set.flushOwnWrites) {
    const bool header = set.journal && !set.Data().headerChanged;
    const bool ok = (header || slots_.WriteDataHeader(set, 0)) && io_.Flush(set.data) &&
                    (set.keyCount == 0 || io_.Flush(set.index));
    if (!ok) return status_.Fail(kJournalNotReplayable);
  }
  if (!Commit(set)) return status_.Fail(kJournalNotReplayable);
  return true;
}

}  // namespace quil::isam
