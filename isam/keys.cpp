// Indexed file engine room: the key operations of the interface. They cut
// the key text, check it against the key length, mark the set in use,
// keep the key header's entry count and, in journal mode, run the
// operation as one journaled change; the tree work is in btree.cpp.
#include <cstring>

#include "isam/engine.h"

namespace quil::isam {

namespace {

// A key argument as an entry: at most 30 characters, the rest cut off.
EntryKey EntryOf(std::string_view key, std::int32_t recNo) {
  std::size_t n = key.size() < kMaxKeyLength ? key.size() : kMaxKeyLength;
  static const std::uint8_t kEmpty[1] = {0};
  const std::uint8_t* text = n > 0 ? reinterpret_cast<const std::uint8_t*>(key.data()) : kEmpty;
  return {text, static_cast<int>(n), recNo};
}

}  // namespace

platform::Status Engine::IsamInsertKey(IsamFileSet handle, int keyNo, std::int32_t recNo, std::string_view key) {
  FileSet* set = Enter(handle, {.writeLock = true, .checkKey = true}, keyNo);
  bool done = false;
  if (set != nullptr) {
    EntryKey e = EntryOf(key, recNo);
    if (e.length > set->spaces[keyNo].keyLength) {
      Fail(kKeyTooLong);
    } else {
      done = InsertKey(*set, keyNo, e);
    }
  }
  return Finish(set, done, "IsamInsertKey");
}

platform::Status Engine::IsamRemoveKey(IsamFileSet handle, int keyNo, std::int32_t recNo, std::string_view key) {
  FileSet* set = Enter(handle, {.writeLock = true, .checkKey = true}, keyNo);
  return Finish(set, set != nullptr && RemoveKey(*set, keyNo, EntryOf(key, recNo)), "IsamRemoveKey");
}

// Journal mode: the key header's image is taken before anything changes
// and saved (with the relink value of the first page allocation, or
// none); once the tree work is done the images are flushed, the changed
// pages and headers written, and the journal committed, or the whole
// operation rolled back (10003). A duplicate is not a failure of the
// operation: it commits and then reports 10230.
bool Engine::InsertKey(FileSet& set, int k, const EntryKey& e) {
  SlotSpace& sp = set.spaces[k];
  if (!MarkInUse(set)) return false;
  if (set.journal) journal_.TakeHeaderImage(set, k);
  sp.positionValid = false;
  bool present = false;
  bool ok = slots_.EnsureFreeChainSound(set, k) && InsertEntry(set, k, e, present);
  if (ok && set.journal) {
    ok = journal_.SaveHeaderImage(set, k, kNoRelink) && (!set.flushOwnWrites || journal_.Flush(set));
  }
  if (ok && !present) {
    sp.entryCount += 1;
    sp.headerChanged = true;
  }
  if (set.journal) {
    if (ok) ok = WriteKeyChanges(set);
    if (!EndJournaled(set, ok, kInsertKeyRolledBack)) return false;
  } else if (!ok) {
    return false;
  }
  return !present || Fail(kInsertKeyDuplicate);
}

bool Engine::RemoveKey(FileSet& set, int k, const EntryKey& e) {
  SlotSpace& sp = set.spaces[k];
  if (!MarkInUse(set)) return false;
  bool ok = true;
  if (set.journal) {
    journal_.TakeHeaderImage(set, k);
    ok = journal_.SaveHeaderImage(set, k, kNoRelink);
  }
  sp.positionValid = false;
  bool present = false;
  ok = ok && slots_.EnsureFreeChainSound(set, k) && RemoveEntry(set, k, e, present);
  if (ok && set.journal && set.flushOwnWrites) ok = journal_.Flush(set);
  if (ok && present) {
    sp.entryCount -= 1;
    sp.headerChanged = true;
  }
  if (set.journal) {
    if (ok) ok = WriteKeyChanges(set);
    if (!EndJournaled(set, ok, kRemoveKeyRolledBack)) return false;
  } else if (!ok) {
    return false;
  }
  return present || Fail(kRemoveKeyNotFound);
}

// The first entry with this key text. In a key with duplicates the search
// for (text, 0) lands just before the first such entry, and the entry after
// that position is the answer when its text is the same; recNo then holds
// the record number of whatever entry follows the text (0 when none).
platform::Status Engine::IsamLookupKey(IsamFileSet handle, int keyNo, std::int32_t& recNo, std::string_view key) {
  FileSet* set = Enter(handle, {.checkKey = true, .temporaryReadLock = true}, keyNo);
  if (set != nullptr) {
    recNo = 0;
    SlotSpace& sp = set->spaces[keyNo];
    EntryKey e = EntryOf(key, 0);
    bool found = false;
    bool ok = Search(*set, keyNo, e, found, recNo);
    if (ok && !found && sp.duplicates) {
      const std::uint8_t* text = nullptr;
      int length = 0;
      if (NextEntry(*set, keyNo, recNo, text, length)) {
        found = length == e.length && std::memcmp(text, e.text, e.length) == 0;
      }
    }
    if (!found && (IsamStatusCode == kOk || IsNotFoundCode(IsamStatusCode))) {
      Fail(kLookupNotFound);
    }
  }
  Exit(set);
  return Outcome("IsamLookupKey");
}

platform::Status Engine::IsamEntriesOf(IsamFileSet handle, int keyNo, std::int32_t recNo,
                                       std::vector<std::string>& texts) {
  FileSet* set = Enter(handle, {.checkKey = true, .temporaryReadLock = true}, keyNo);
  texts.clear();
  if (set != nullptr) {
    set->spaces[keyNo].path.depth = 0;  // from the first entry
    std::int32_t named = 0;
    const std::uint8_t* text = nullptr;
    int length = 0;
    while (NextEntry(*set, keyNo, named, text, length)) {
      if (named == recNo) texts.emplace_back(reinterpret_cast<const char*>(text), static_cast<std::size_t>(length));
    }
    if (IsamStatusCode == kNoNextKey) ClearFailure();
  }
  Exit(set);
  return Outcome("IsamEntriesOf");
}

}  // namespace quil::isam
