// Indexed file engine room: the engine's interface. Tables of fixed-length
// records with B-tree indexes on string keys, in files byte-compatible
// with the BBS's own (data file DAT, index file IX, dialog file DIA), and a
// chained-record layer for variable-length records on top.
//
// All of the engine's state lives in an Engine: one per process in the
// program, as many as they like in tests. Every operation reports its
// outcome as its Status (the engine's code in Code(), the first DOS error
// met in Dos(), the operation in What()), and leaves it in the status pair
// too (IsamStatusOk, IsamStatusCode, codes.h), reset at its start, for the
// table tool and the engine's own tests; nothing is thrown. Order of calls: IsamStartup, then
// IsamOpen, record/key/chain operations on open sets, IsamClose or
// IsamCloseAll, IsamShutdown. The destructor is the exit hook: it closes
// whatever is still open.
//
// No operation on an open set allocates memory: the page frames are made
// at start-up, the chained-record buffer by ChainBufferAllocate, the set
// itself by IsamOpen.
//
// Files: engine.cpp (start-up, close, the entry and exit steps), open.cpp,
// records.cpp (record operations and the in-use mark), chain_records.cpp,
// keys.cpp and btree.cpp (key operations), page_pool.cpp (the page
// frames), journal.cpp (before-images and roll-back), sharing.cpp (locks,
// synchronisation and reload masks between stations).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "isam/codes.h"
#include "isam/dos_file.h"
#include "isam/file_set.h"
#include "isam/journal.h"
#include "isam/page.h"
#include "isam/page_pool.h"
#include "isam/reload_mask.h"
#include "isam/slot_space.h"
#include "platform/file_system.h"
#include "platform/status.h"

namespace quil::isam {

// What a failed operation's Status means for the caller (codes.h).
[[nodiscard]] inline FailureKind FailureOf(const platform::Status& status) {
  return FailureKindOf(static_cast<std::uint16_t>(status.Code()));
}

// The handle of an open table, null while closed.
using IsamFileSet = FileSet*;

// The bit of IsamStartup's memory reserve that asks for just the 8 frames.
inline constexpr std::int32_t kMinimumFrames = 0x40000000;

// How IsamOpen opens a set; call sites name what they ask for:
// IsamOpen(set, name, {.journal = true}).
struct OpenOptions {
  bool readOnly = false;  // no writes at all
  bool noLock = false;    // takes no locks and no station slot; implies readOnly
  bool journal = false;   // before-images in the dialog file; off when readOnly
  bool shared = false;    // coordinates with other stations through the dialog file
};

class Engine : public EngineStatus {
 public:
  explicit Engine(const platform::FileSystem& fs);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // This station's number (set before start-up for network types 1, 2, 8),
  // the highest station number, and the network type given to start-up.
  std::uint16_t StationNumber = 0;
  std::uint16_t MaxStation = 0;
  std::uint8_t NetworkType = 0;
  // The write lock's slot region is tried for as long as 1 + LockRetries
  // tries LockRetryDelay milliseconds apart take, every few milliseconds
  // (the open byte 3 times, the own slot twice, LockRetryDelay apart).
  int LockRetries = 40;
  int LockRetryDelay = 50;

  // Network type 0 (single user), 1, 2 or 8; memoryReserve with bit 30 set
  // asks for exactly 8 frames, without it for as many as the memory the
  // engine was made for (640 KB less the reserve) holds. `frames`, low
  // word: the frames made (0 on failure); high word: 0 (no expanded memory).
  [[nodiscard]] platform::Status IsamStartup(std::uint8_t networkType, std::int32_t memoryReserve,
                                             std::uint16_t expandedFrames, std::uint32_t& frames);
  // The same, for a caller that asks FrameCount() when it wants to know.
  [[nodiscard]] platform::Status IsamStartup(std::uint8_t networkType, std::int32_t memoryReserve,
                                             std::uint16_t expandedFrames) {
    std::uint32_t frames = 0;
    return IsamStartup(networkType, memoryReserve, expandedFrames, frames);
  }
  [[nodiscard]] platform::Status IsamShutdown();

  // `name` gives the three file names (file_names.h: ; split, forced
  // extensions). The steps are in open.cpp.
  [[nodiscard]] platform::Status IsamOpen(IsamFileSet& set, std::string_view name, OpenOptions options);
  [[nodiscard]] platform::Status IsamClose(IsamFileSet& set);
  [[nodiscard]] platform::Status IsamCloseAll();

  // Record operations; buffers hold at least the record length (10192).
  [[nodiscard]] platform::Status IsamInsertRecord(IsamFileSet set, std::int32_t& recNo,
                                                  std::span<const std::uint8_t> buffer);
  [[nodiscard]] platform::Status IsamRemoveRecord(IsamFileSet set, std::int32_t recNo);
  [[nodiscard]] platform::Status IsamFetchRecord(IsamFileSet set, std::int32_t recNo, std::span<std::uint8_t> buffer,
                       bool noSync);
  [[nodiscard]] platform::Status IsamStoreRecord(IsamFileSet set, std::int32_t recNo, std::span<const std::uint8_t> buffer,
                       bool noLockCheck);
  [[nodiscard]] platform::Status IsamSetFlushAfterMark(bool flag);

  // Key operations; key strings are cut to 30 characters.
  [[nodiscard]] platform::Status IsamInsertKey(IsamFileSet set, int keyNo, std::int32_t recNo, std::string_view key);
  [[nodiscard]] platform::Status IsamRemoveKey(IsamFileSet set, int keyNo, std::int32_t recNo, std::string_view key);
  [[nodiscard]] platform::Status IsamLookupKey(IsamFileSet set, int keyNo, std::int32_t& recNo, std::string_view key);
  // The texts of every entry of key `keyNo` that names record `recNo`, in
  // key order: the whole key is walked, for a record whose entries may
  // have been made from another version of it (not one of the BBS
  // engine's calls).
  [[nodiscard]] platform::Status IsamEntriesOf(IsamFileSet set, int keyNo, std::int32_t recNo,
                                               std::vector<std::string>& texts);

  // Locks between stations. For a set that is not shared these do nothing
  // and succeed (the Is/Holds queries answer false).
  [[nodiscard]] platform::Status IsamAcquireWrite(IsamFileSet set);
  [[nodiscard]] platform::Status IsamAcquireRead(IsamFileSet set);
  [[nodiscard]] platform::Status IsamRelease(IsamFileSet set);
  [[nodiscard]] platform::Status IsamReleaseAll();
  [[nodiscard]] bool IsamIsShared(IsamFileSet set);
  [[nodiscard]] bool IsamHoldsWrite(IsamFileSet set);
  [[nodiscard]] bool IsamHoldsRead(IsamFileSet set);

  // A change group: the changing operations on `set` between the two calls
  // are one, in journal mode: an operation that fails rolls back every
  // change since the group began (its code says so, 10001..10004, and the
  // group has ended), and a process stopped inside the group leaves a
  // journal that the next open rolls back whole. The end commits. Outside
  // journal mode both do nothing. Needs the write lock of a shared set;
  // groups do not nest.
  [[nodiscard]] platform::Status IsamBeginChangeGroup(IsamFileSet set);
  [[nodiscard]] platform::Status IsamEndChangeGroup(IsamFileSet set);

  // The kind of the current IsamStatusCode; does not touch the status.
  [[nodiscard]] FailureKind Failure() const { return FailureKindOf(IsamStatusCode); }

  // The chained-record layer. Its work buffer holds one section, so the
  // record length of the tables it is used on must not exceed `size`.
  [[nodiscard]] platform::Status ChainBufferAllocate(std::uint16_t size);
  [[nodiscard]] platform::Status ChainBufferRelease();
  [[nodiscard]] platform::Status ChainRecordInsert(IsamFileSet set, std::int32_t& recNo,
                                                   std::span<const std::uint8_t> data);
  [[nodiscard]] platform::Status ChainRecordUpdate(IsamFileSet set, std::int32_t recNo,
                                                   std::span<const std::uint8_t> data);
  // Removes the record's continuation sections, then its first section
  // (the chain is walked first: a damaged one is left untouched).
  [[nodiscard]] platform::Status ChainRecordRemove(IsamFileSet set, std::int32_t recNo);
  // Reads at most min(65520, data.size()) bytes; length receives the count.
  [[nodiscard]] platform::Status ChainRecordFetch(IsamFileSet set, std::int32_t recNo, std::span<std::uint8_t> data,
                        std::uint16_t& length);

  // For tests and tools: the number of page frames, page reads that went
  // to the disk, and the file access layer (its call count; the failures
  // tests plan).
  [[nodiscard]] int FrameCount() const { return pool_.FrameCount(); }
  [[nodiscard]] std::uint64_t PageDiskReads() const { return pool_.DiskReads(); }
  [[nodiscard]] bool Started() const { return started_; }
  [[nodiscard]] FileAccess& Files() { return io_; }

 private:
  const platform::FileSystem& fs_;
  FileAccess io_;
  SlotSpaces slots_;
  PagePool pool_;
  Journal journal_;
  bool started_ = false;
  bool flushAfterMark_ = false;
  std::vector<std::unique_ptr<FileSet>> open_;  // in the order opened
  std::vector<std::uint8_t> chainBuffer_;
  bool chainBufferAllocated_ = false;
  FileSet* groupSet_ = nullptr;  // the set of the open change group
  std::uint32_t jitter_ = 0;     // the state of the write lock's random steps
  // Work space of a redistribution: the items of two pages, their
  // separator and the new item (at most 62 + 1 + 61 + 1 of 39 bytes).
  std::unique_ptr<std::uint8_t[]> sequence_;
  // The marker and slots of a dialog file being read or broadcast.
  std::array<std::uint8_t, 2 + 513> dialogBuffer_{};

  // -- entry and exit steps (engine.cpp)
  // The operation `what` as the status pair holds it now.
  [[nodiscard]] platform::Status Outcome(const char* what) const;
  // The exit step, then the operation's result. A step that said false
  // left its failure in the pair (asserted); one that succeeded may still
  // have left a report there (a duplicate key), so the pair makes the
  // result.
  [[nodiscard]] platform::Status Finish(FileSet* set, bool done, const char* what);
  struct Demands {
    bool writeLock = false;
    bool checkKey = false;
    bool temporaryReadLock = false;
  };
  [[nodiscard]] FileSet* Enter(IsamFileSet set, Demands demands, int keyNo = 0);
  bool changing_ = false;  // the operation entered last changes the set
  void EnterAllSets();
  void Exit(FileSet* set);
  [[nodiscard]] FileSet* Find(IsamFileSet set);
  [[nodiscard]] bool CloseSet(FileSet* set);
  void Unlist(FileSet* set);
  // The end of a changing operation in journal mode: commit on success,
  // else roll back and report `rolledBack` when that worked.
  [[nodiscard]] bool EndJournaled(FileSet& set, bool ok, std::uint16_t rolledBack);
  // A journaled operation's changed pages (kept in the pool) and headers.
  [[nodiscard]] bool WriteKeyChanges(FileSet& set);
  [[nodiscard]] bool UndoOpenGroup(FileSet& set);
  [[nodiscard]] bool WriteDataChanges(FileSet& set);

  // -- the steps of an open (open.cpp)
  struct Opening;
  [[nodiscard]] Opening PlanOpen(OpenOptions options) const;
  [[nodiscard]] bool OpenDialog(FileSet& set, Opening& o);
  [[nodiscard]] bool LockOpenByte(FileSet& set, Opening& o);
  [[nodiscard]] bool OpenDataAndIndex(FileSet& set, bool readOnly);
  [[nodiscard]] bool ReadDialogState(FileSet& set, Opening& o);
  [[nodiscard]] bool MakeShareState(FileSet& set, const Opening& o);
  [[nodiscard]] bool RollBackLeftJournal(FileSet& set, Opening& o);
  [[nodiscard]] bool StartJournal(FileSet& set, const Opening& o);
  [[nodiscard]] bool AnnounceStation(FileSet& set, const Opening& o);
  [[nodiscard]] bool UnlockOpenByte(FileSet& set, Opening& o);
  [[nodiscard]] bool DropDialog(FileSet& set, const Opening& o);
  void UndoOpen(FileSet& set, const Opening& o);

  // -- records (records.cpp)
  [[nodiscard]] bool MarkInUse(FileSet& set);
  [[nodiscard]] bool InsertRecord(FileSet& set, std::int32_t& recNo, const std::uint8_t* buffer);
  [[nodiscard]] bool RemoveRecord(FileSet& set, std::int32_t recNo);
  [[nodiscard]] bool FetchRecord(FileSet& set, std::int32_t recNo, std::uint8_t* buffer);
  [[nodiscard]] bool StoreRecord(FileSet& set, std::int32_t recNo, const std::uint8_t* buffer);

  // -- keys (keys.cpp)
  [[nodiscard]] bool InsertKey(FileSet& set, int k, const EntryKey& e);
  [[nodiscard]] bool RemoveKey(FileSet& set, int k, const EntryKey& e);

  // -- sharing between stations (sharing.cpp)
  enum class SyncMode { kRead, kWrite };
  [[nodiscard]] int OwnSlot() const;
  [[nodiscard]] std::int64_t OwnSlotOffset(const FileSet& set) const;
  [[nodiscard]] bool LockRegion(FileSet& set, std::uint64_t offset, std::uint64_t length);
  [[nodiscard]] bool UnlockRegion(FileSet& set, std::uint64_t offset, std::uint64_t length);
  [[nodiscard]] bool LockWithRetries(FileSet& set, std::uint64_t offset, std::uint64_t length, int attempts);
  [[nodiscard]] bool LockSlotRegion(FileSet& set);
  [[nodiscard]] bool TakeWriteLock(FileSet& set);
  [[nodiscard]] bool GiveWriteLockBack(FileSet& set);
  [[nodiscard]] bool TakeOwnSlot(FileSet& set);
  [[nodiscard]] bool UnlockOwnSlot(FileSet& set);
  [[nodiscard]] bool ReadOwnSlot(FileSet& set, bool holdsWrite, bool& clean, ReloadMask& mask);
  [[nodiscard]] bool ReloadPerMask(FileSet& set, const ReloadMask& mask);
  [[nodiscard]] bool Synchronise(FileSet& set, SyncMode mode);
  [[nodiscard]] bool Broadcast(FileSet& set, ReloadMask mask);
  [[nodiscard]] ReloadMask ReleaseMask(FileSet& set);
  [[nodiscard]] bool WriteBackAtRelease(FileSet& set);
  [[nodiscard]] bool AcquireWrite(FileSet& set);
  [[nodiscard]] bool AcquireRead(FileSet& set);
  [[nodiscard]] bool ReleaseSet(FileSet& set);

  // -- chained records (chain_records.cpp)
  [[nodiscard]] FileSet* ChainSet(IsamFileSet set);
  [[nodiscard]] bool StoreTail(FileSet& set, const std::uint8_t* data, std::size_t n, std::int32_t& first);
  [[nodiscard]] bool WalkChain(FileSet& set, std::int32_t recNo, std::uint8_t* out, std::size_t limit,
                 std::size_t& got);
  // Removes the sections of a chain from `first` on, each after reading
  // its link; stops at the first failure (the status says which).
  void RemoveSectionsFrom(IsamFileSet handle, std::int32_t first, std::uint8_t* work, std::size_t length);

  // -- B-tree (btree.cpp)
  [[nodiscard]] bool Search(FileSet& set, int k, const EntryKey& e, bool& found, std::int32_t& recNo);
  [[nodiscard]] bool NextEntry(FileSet& set, int k, std::int32_t& recNo, const std::uint8_t*& text, int& length);
  [[nodiscard]] bool InsertEntry(FileSet& set, int k, const EntryKey& e, bool& present);
  [[nodiscard]] bool RemoveEntry(FileSet& set, int k, const EntryKey& e, bool& present);
  [[nodiscard]] bool Redistribute(FileSet& set, int k, std::int32_t p, std::int32_t q, int g,
                    std::uint8_t* carried, int r, bool& done);
  [[nodiscard]] bool Split(FileSet& set, int k, std::int32_t p, std::uint8_t* carried, int r);
  [[nodiscard]] bool Repair(FileSet& set, int k, std::int32_t a, int g, bool& shrink);
};

}  // namespace quil::isam
