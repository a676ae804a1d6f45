// Indexed file engine room: the record operations of the data file and
// the in-use mark (see engine.h; layout in format.h). Records are slots of
// the record length; numbers come from slot space 0 (slot_space.cpp).
#include "isam/engine.h"

namespace quil::isam {

// Before the first change of a set the data file's in-use byte becomes 1,
// so that a process that stops before closing leaves a file that will not
// open (10010) until it has been repaired. The mark counts as written only
// once the byte is on disk: a failed write is tried again by the next
// change instead of letting changes go on unmarked.
bool Engine::MarkInUse(FileSet& set) {
  if (set.inUseMarkWritten) return true;
  if (set.journal) {
    set.inUseMarkWritten = true;  // the journal protects the file instead
    return true;
  }
  const std::uint8_t one = 1;
  if (!io_.WriteAt(set.data, kDataInUse, &one, 1)) return false;
  set.inUseMarkWritten = true;
  if (flushAfterMark_ && (!set.share || NetworkType == 0)) return io_.Flush(set.data);
  return true;
}

bool Engine::InsertRecord(FileSet& set, std::int32_t& recNo, const std::uint8_t* buffer) {
  if (!MarkInUse(set)) return false;
  SlotSpace& d = set.Data();
  const std::int32_t head = d.freeHead;
  std::int32_t n;
  if (!slots_.Allocate(set, 0, n)) return false;
  recNo = n;
  if (!io_.WriteAt(set.data, set.SlotOffset(0, n), buffer, d.slotSize)) {
    // Give the number back: a reused slot returns to the chain's head, an
    // appended one is no longer handed out.
    if (d.lastAllocationReused) {
      d.freeHead = head;
      d.freeCount += 1;
    } else {
      d.allocated -= 1;
    }
    return false;
  }
  return true;
}

// Only live records are taken back: record 0 (the header), numbers never
// handed out, and records already on the free chain are refused, since a
// second release would put a record on the chain twice and later hand it
// out twice.
bool Engine::RemoveRecord(FileSet& set, std::int32_t recNo) {
  if (recNo < 1 || recNo > set.Data().allocated) return Fail(kRemoveRecordZero);
  bool isFree = false;
  if (!slots_.IsFree(set, 0, recNo, isFree)) return false;
  if (isFree) return Fail(kRemoveRecordZero);
  if (!MarkInUse(set)) return false;
  return slots_.Release(set, 0, recNo);
}

bool Engine::FetchRecord(FileSet& set, std::int32_t recNo, std::uint8_t* buffer) {
  return io_.ReadAt(set.data, set.SlotOffset(0, recNo), buffer, set.RecordLength());
}

bool Engine::StoreRecord(FileSet& set, std::int32_t recNo, const std::uint8_t* buffer) {
  // Record 0 is the header; a number never handed out names no record.
  if (recNo < 1 || recNo > set.Data().allocated) return Fail(kStoreRecordZero);
  return io_.WriteAt(set.data, set.SlotOffset(0, recNo), buffer, set.RecordLength());
}

void Engine::IsamInsertRecord(IsamFileSet handle, std::int32_t& recNo,
                              std::span<const std::uint8_t> buffer) {
  FileSet* set = Enter(handle, {.writeLock = true});
  if (set != nullptr) {
    if (buffer.size() < set->RecordLength()) {
      Fail(kBufferTooSmall);
    } else {
      InsertRecord(*set, recNo, buffer.data());
    }
  }
  Exit(set);
}

void Engine::IsamRemoveRecord(IsamFileSet handle, std::int32_t recNo) {
  FileSet* set = Enter(handle, {.writeLock = true});
  if (set != nullptr) RemoveRecord(*set, recNo);
  Exit(set);
}

void Engine::IsamFetchRecord(IsamFileSet handle, std::int32_t recNo, std::span<std::uint8_t> buffer,
                             bool noSync) {
  FileSet* set = Enter(handle, {.temporaryReadLock = !noSync});
  if (set != nullptr) {
    if (buffer.size() < set->RecordLength()) {
      Fail(kBufferTooSmall);
    } else {
      FetchRecord(*set, recNo, buffer.data());
    }
  }
  Exit(set);
}

void Engine::IsamStoreRecord(IsamFileSet handle, std::int32_t recNo,
                             std::span<const std::uint8_t> buffer, bool noLockCheck) {
  FileSet* set = Enter(handle, {.writeLock = !noLockCheck});
  if (set != nullptr) {
    if (buffer.size() < set->RecordLength()) {
      Fail(kBufferTooSmall);
    } else {
      StoreRecord(*set, recNo, buffer.data());
    }
  }
  Exit(set);
}

}  // namespace quil::isam
