// Indexed file engine room: the key operations of the interface. They cut
// the key text, check it against the key length, mark the set in use and
// keep the key header's entry count; the tree work is in btree.cpp.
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

void Engine::IsamInsertKey(IsamFileSet handle, int keyNo, std::int32_t recNo, std::string_view key) {
  FileSet* set = Enter(handle, {.writeLock = true, .checkKey = true}, keyNo);
  if (set != nullptr) {
    SlotSpace& sp = set->spaces[keyNo];
    EntryKey e = EntryOf(key, recNo);
    bool present = false;
    if (e.length > sp.keyLength) {
      Fail(kKeyTooLong);
    } else if (MarkInUse(*set) && slots_.EnsureFreeChainSound(*set, keyNo)) {
      sp.positionValid = false;
      if (InsertEntry(*set, keyNo, e, present)) {
        if (present) {
          Fail(kInsertKeyDuplicate);
        } else {
          sp.entryCount += 1;
          sp.headerChanged = true;
        }
      }
    }
  }
  Exit(set);
}

void Engine::IsamRemoveKey(IsamFileSet handle, int keyNo, std::int32_t recNo, std::string_view key) {
  FileSet* set = Enter(handle, {.writeLock = true, .checkKey = true}, keyNo);
  if (set != nullptr && MarkInUse(*set) && slots_.EnsureFreeChainSound(*set, keyNo)) {
    SlotSpace& sp = set->spaces[keyNo];
    sp.positionValid = false;
    bool present = false;
    if (RemoveEntry(*set, keyNo, EntryOf(key, recNo), present)) {
      if (!present) {
        Fail(kRemoveKeyNotFound);
      } else {
        sp.entryCount -= 1;
        sp.headerChanged = true;
      }
    }
  }
  Exit(set);
}

// The first entry with this key text. In a key with duplicates the search
// for (text, 0) lands just before the first such entry, and the entry after
// that position is the answer when its text is the same; recNo then holds
// the record number of whatever entry follows the text (0 when none).
void Engine::IsamLookupKey(IsamFileSet handle, int keyNo, std::int32_t& recNo, std::string_view key) {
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
    if (!found && (IsamStatusCode == 0 || (IsamStatusCode >= 10200 && IsamStatusCode <= 10299))) {
      Fail(kLookupNotFound);
    }
  }
  Exit(set);
}

}  // namespace quil::isam
