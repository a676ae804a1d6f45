// Indexed file engine room: start-up and shut-down, closing a file set,
// and the entry and exit steps that every operation runs (see engine.h).
// Opening is in open.cpp; the record, chain, key and lock operations are
// in their own files.
#include "isam/engine.h"

#include <algorithm>
#include <cassert>

namespace quil::isam {

namespace {

// The memory the engine's frames were sized against: the 640 KB of a DOS
// machine's ordinary memory. A frame costs its buffer and its record.
constexpr std::int64_t kEngineMemory = 655360;
constexpr std::int64_t kFrameCost = 2472;
// Room for the items of a redistribution: 62 + 1 + 61 + 1 of the largest.
constexpr std::size_t kSequenceBytes = (kMaxItems * 2 + 1) * (kMaxKeyLength + 9);

}  // namespace

Engine::Engine(const platform::FileSystem& fs)
    : fs_(fs),
      io_(fs, *this),
      slots_(io_, *this),
      pool_(io_, slots_, *this),
      journal_(io_, slots_, pool_, *this) {}

// The exit hook: whatever path the program leaves by, open sets are closed
// (their outcome no longer matters to anyone).
Engine::~Engine() {
  if (!started_) return;
  EnterAllSets();
  while (!open_.empty()) {
    FileSet* set = open_.front().get();
    if (!CloseSet(set) && !open_.empty() && open_.front().get() == set) {
      pool_.ForgetSetPages(*set);
      Unlist(set);
    }
  }
}

// -- start-up and shut-down

platform::Status Engine::IsamStartup(std::uint8_t networkType, std::int32_t memoryReserve,
                                     std::uint16_t expandedFrames, std::uint32_t& frameWord) {
  (void)expandedFrames;  // no expanded memory here: always 0 frames there
  frameWord = 0;
  ResetStatus();
  if (started_) {
    Fail(kAlreadyStarted);
    return Outcome("IsamStartup");
  }
  flushAfterMark_ = false;
  // Network services. On this platform types 1, 2 and 8 all take region
  // locks on the dialog file with the node number as the station number;
  // type 0 takes none.
  switch (networkType) {
    case 0:
      MaxStation = 0;
      break;
    case 1:
    case 2:
    case 8:
      if (StationNumber < 1 || StationNumber > 250) {
        Fail(kNetworkStartFailed);
        return Outcome("IsamStartup");
      }
      MaxStation = 250;
      break;
    default:
      Fail(kNetworkStartFailed);
      return Outcome("IsamStartup");
  }
  NetworkType = networkType;
  std::int64_t frames;
  if (memoryReserve & kMinimumFrames) {
    frames = kMinFrames;
  } else {
    frames = std::max<std::int64_t>(0, kEngineMemory - memoryReserve) / kFrameCost;
  }
  if (frames < kMinFrames) {
    Fail(kTooFewFrames);
    return Outcome("IsamStartup");
  }
  pool_.Build(static_cast<int>(frames));
  sequence_ = std::make_unique<std::uint8_t[]>(kSequenceBytes);
  started_ = true;
  frameWord = static_cast<std::uint32_t>(frames);
  return {};
}

platform::Status Engine::IsamShutdown() {
  ResetStatus();
  if (!started_) {
    Fail(kNotStarted);
    return Outcome("IsamShutdown");
  }
  if (!IsamCloseAll().ok()) return Outcome("IsamShutdown");  // the engine stays started
  started_ = false;
  pool_.Free();
  sequence_.reset();
  return Outcome("IsamShutdown");
}

// -- entry and exit steps

platform::Status Engine::Outcome(const char* what) const {
  if (IsamStatusOk) return {};
  return platform::Status::Coded(what, IsamStatusCode, IsamDosError, {}, IsamSystemError);
}

platform::Status Engine::Finish(FileSet* set, [[maybe_unused]] bool done, const char* what) {
  assert(done || !IsamStatusOk);
  Exit(set);
  return Outcome(what);
}

FileSet* Engine::Find(IsamFileSet set) {
  for (const auto& s : open_) {
    if (s.get() == set) return s->marker == kValidityMarker ? s.get() : nullptr;
  }
  return nullptr;
}

// A handle is only looked into when it is in the open list, so a stale
// handle is refused without reading freed memory.
FileSet* Engine::Enter(IsamFileSet set, Demands demands, int keyNo) {
  ResetStatus();
  journal_.Begin();
  changing_ = demands.writeLock;
  if (!started_) {
    Fail(kNotStarted);
    return nullptr;
  }
  assert(pool_.FrameCount() >= kMinFrames && sequence_ != nullptr);
  FileSet* s = set == nullptr ? nullptr : Find(set);
  if (s == nullptr) {
    Fail(kBadHandle);
    return nullptr;
  }
  assert(s->marker == kValidityMarker);
  if (demands.writeLock && s->share && !s->share->writeLocked) {
    Fail(kNeedsWriteLock);
    return nullptr;
  }
  if (demands.checkKey && (keyNo < 1 || keyNo > s->keyCount)) {
    Fail(kKeyNumberOutOfRange);
    return nullptr;
  }
  // A read outside any lock of a shared set runs under a read lock of its
  // own, taken (and synchronised) here and given back by the exit step.
  if (s->share) {
    ShareState& sh = *s->share;
    sh.temporaryReadLock = false;
    if (demands.temporaryReadLock && !sh.writeLocked && !sh.readLocked && !sh.noLock) {
      if (!Synchronise(*s, SyncMode::kRead)) {
        if (IsamStatusCode == kDosFailure) Fail(kTemporaryLockFailed);
        return nullptr;
      }
      sh.temporaryReadLock = true;
    }
  }
  return s;
}

void Engine::EnterAllSets() {
  ResetStatus();
  journal_.Begin();
  if (!started_) Fail(kNotStarted);
}

// In a shared or read-only set a plain DOS failure (most often another
// station's lock) is reported as 10397, which the caller retries.
void Engine::Exit(FileSet* set) {
  if (!started_ || IsamStatusCode == kBadHandle || set == nullptr) return;
  if (changing_ && !IsamStatusOk && IsamDosError != 0 && Failure() != FailureKind::kRolledBack)
    set->changeFailed = true;
  changing_ = false;
  if (IsamStatusCode == kDosFailure && (set->readOnly || set->share)) {
    IsamStatusCode = kSharedDosFailure;
  }
  if (set->share && set->share->temporaryReadLock) {
    set->share->temporaryReadLock = false;
    if (!UnlockOwnSlot(*set)) Fail(kTemporaryLockRelease);
  }
}

// Inside a change group a success leaves the journal for the group's end,
// and a failure rolls the whole group back (and ends it).
bool Engine::EndJournaled(FileSet& set, bool ok, std::uint16_t rolledBack) {
  if (ok) {
    if (!journal_.InGroup()) ok = journal_.Commit(set);
  } else {
    const std::uint16_t code = IsamStatusCode;
    ClearFailure();
    Fail(journal_.RollBack(set) ? rolledBack : code);
    if (journal_.InGroup()) {
      journal_.EndGroup();
      groupSet_ = nullptr;
    }
  }
  pool_.ClearJournalPending();
  return ok;
}

platform::Status Engine::IsamBeginChangeGroup(IsamFileSet handle) {
  FileSet* set = Enter(handle, {.writeLock = true});
  if (set != nullptr && set->journal) {
    if (journal_.InGroup()) {
      Fail(kDamaged);  // groups do not nest
    } else {
      journal_.BeginGroup();
      groupSet_ = set;
    }
  }
  return Finish(set, set != nullptr && IsamStatusOk, "IsamBeginChangeGroup");
}

platform::Status Engine::IsamEndChangeGroup(IsamFileSet handle) {
  FileSet* set = Enter(handle, {});
  if (set != nullptr && journal_.InGroup() && groupSet_ == set) {
    journal_.EndGroup();
    groupSet_ = nullptr;
    // A commit that fails leaves the journal: the group is rolled back now
    // (or, should that fail too, at the next open), so the table and the
    // set agree on the state from before it.
    if (!journal_.Commit(*set)) {
      const std::uint16_t code = IsamStatusCode;
      ClearFailure();
      (void)journal_.RollBack(*set);
      pool_.ClearJournalPending();
      Fail(code);
    }
  }
  return Finish(set, set != nullptr && IsamStatusOk, "IsamEndChangeGroup");
}

// A group still open when its set is released or closed was given up (the
// run stopped inside it): its changes are rolled back, never published.
bool Engine::UndoOpenGroup(FileSet& set) {
  if (!journal_.InGroup() || groupSet_ != &set) return true;
  journal_.EndGroup();
  groupSet_ = nullptr;
  return journal_.RollBack(set);
}

bool Engine::WriteKeyChanges(FileSet& set) {
  assert(Journal::Durable(set));  // the images before the pages and headers
  if (!pool_.WriteSetPages(set, false)) return false;
  for (int k = 1; k <= set.keyCount; ++k) {
    if (set.spaces[k].headerChanged && !slots_.WriteKeyHeader(set, k)) return false;
  }
  return !set.flushOwnWrites || io_.Flush(set.index);
}

void Engine::Unlist(FileSet* set) {
  auto it = std::find_if(open_.begin(), open_.end(), [&](const auto& s) { return s.get() == set; });
  if (it != open_.end()) {
    (*it)->marker = 0;
    open_.erase(it);
  }
}

// -- close

// A shared set gives its lock back first (publishing its changes); a set
// that makes its own writes durable writes what the pool and the headers
// still hold. Either failure leaves the set open.
bool Engine::CloseSet(FileSet* set) {
  if (!UndoOpenGroup(*set)) return false;
  if (set->share && (set->share->writeLocked || set->share->readLocked) && !ReleaseSet(*set)) {
    return Fail(kCloseLockRelease);
  }
  if (set->flushOwnWrites && !set->readOnly && !set->journal && !set->changeFailed) {
    if (set->keyCount > 0) {
      if (!pool_.WriteSetPages(*set, true)) return false;
      for (int k = 1; k <= set->keyCount; ++k) {
        if (set->spaces[k].headerChanged && !slots_.WriteKeyHeader(*set, k)) return false;
      }
    }
    if (!slots_.WriteDataHeader(*set, 0)) return false;
  }
  set->share.reset();
  pool_.ForgetSetPages(*set);
  bool closed = io_.Close(set->dialog);
  closed = io_.Close(set->index) && closed;
  closed = io_.Close(set->data) && closed;
  Unlist(set);
  if (!closed) return Fail(kCloseFailed);
  return true;
}

platform::Status Engine::IsamClose(IsamFileSet& handle) {
  FileSet* set = Enter(handle, {});
  if (set != nullptr) {
    bool closed = CloseSet(set);
    if (closed || IsamStatusCode == kCloseFailed) handle = nullptr;
  }
  // The set no longer exists: the exit step has nothing to look at.
  Exit(nullptr);
  return Outcome("IsamClose");
}

platform::Status Engine::IsamCloseAll() {
  EnterAllSets();
  if (!IsamStatusOk) return Outcome("IsamCloseAll");
  std::uint16_t first = 0;
  // Copy the list: closing takes sets out of it, failures leave them in.
  std::vector<FileSet*> sets;
  sets.reserve(open_.size());
  for (const auto& s : open_) sets.push_back(s.get());
  for (FileSet* s : sets) {
    ClearFailure();
    if (!CloseSet(s) && first == 0) first = IsamStatusCode;
  }
  ClearFailure();
  if (first != 0) Fail(first);
  return Outcome("IsamCloseAll");
}

platform::Status Engine::IsamSetFlushAfterMark(bool flag) {
  EnterAllSets();
  if (IsamStatusOk) flushAfterMark_ = flag;
  return Outcome("IsamSetFlushAfterMark");
}

}  // namespace quil::isam
