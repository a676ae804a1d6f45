// Indexed file engine room: rebuilding the index and the dialog file (see
// rebuild.h for what is kept, what is freed, and the order of changes).
#include "isam/rebuild.h"

#include <algorithm>
#include <map>
#include <cassert>
#include <optional>

#include "isam/check.h"
#include "isam/engine.h"
#include "isam/few_numbers.h"
#include "isam/file_names.h"
#include "isam/format.h"
#include "isam/piece_reader.h"
#include "isam/reload_mask.h"
#include "platform/dos_error.h"
#include "platform/file.h"

namespace quil::isam {

namespace {

// The dialog file's bytes a writer locks: the open byte, the marker and the
// slots of the most stations with the most keys.
constexpr std::uint64_t kStationLocks =
    kSlotRegionOffset + static_cast<std::uint64_t>(250 + 1) * kMaxSlotSize;
// The engine building the new index keeps the frames of a full start-up:
// a fixed 640 KB, and far fewer trips to the disk than 8 frames.
constexpr std::int32_t kBuildMemoryReserve = 5000;

std::string Num(std::int64_t v) { return std::to_string(v); }

class Rebuild {
 public:
  Rebuild(const platform::FileSystem& fs, std::string_view base, const TableShape& shape,
          const TableKeys& keys, RebuildReport& report)
      : fs_(fs), names_(DeriveFileNames(base)), shape_(shape), keys_(keys), r_(report) {
    // Takes the last three characters off the index name, so TABLE.IX gives TABLE-RB. This counts
    // on an extension of a dot and two letters.
    tempBase_ = names_.index.substr(0, names_.index.size() - 3) + "-RB";
  }

  void Run() {
    if (!LockStations()) return;
    // These steps only read the data file, so a refusal up to here leaves it as it was found.
    const bool found = ReadHeader() && FindFreeRecords() && FindRecords();
    if (found && MarkInUse()) {
      // The && chain stops at the first step that fails. WriteHeader has to stay last, because it
      // clears the in-use byte and so opens the table again.
      r_.rebuilt = BuildIndex() && FreeLeftOvers() && ReplaceIndex() && ResetDialog() &&
                   WriteHeader();
      // Reached only after MarkInUse succeeded; a failure to set the mark has its own message and
      // does not claim that the file is closed.
      if (!r_.rebuilt) {
        r_.problems.push_back("data: " + names_.data +
                              " stays marked in use (closed to the BBS) until a rebuild completes");
      }
    }
    (void)dialog_.UnlockRegion(0, kStationLocks);  // closing gives them back as well
  }

 private:
  // References to the caller's objects, which must outlive this one.
  const platform::FileSystem& fs_;
  SetFileNames names_;
  const TableShape& shape_;
  const TableKeys& keys_;
  RebuildReport& r_;
  std::string tempBase_;
  // dialog_ carries the station locks for the whole run. data_ is opened only by MarkInUse and
  // does the writing, while reading goes through read_.
  platform::File dialog_, data_;
  PieceReader read_;
  std::uint32_t length_ = 0;  // record length
  // Slot 0, the header's, is not counted, so record numbers run from 1 to slots_ inclusive.
  std::int32_t slots_ = 0;    // whole record slots in the data file
  // First free record, -1 for an empty chain. FreeLeftOvers moves it along, and WriteHeader stores
  // the final value with the count.
  std::int32_t freeHead_ = -1;
  std::int32_t freeCount_ = 0;
  // free_ holds the records of a sound free chain, owned_ the sections that belong to a record,
  // its first one included. A live section in neither is a left-over.
  SlotBits free_, owned_;
  // Buffer behind the view that Assemble returns; the next call overwrites it.
  std::string record_;

  bool Stop(std::string why) {
    r_.problems.push_back(std::move(why));
    return false;
  }
  bool Failed(const std::string& what, int dosError) {
    return Stop(what + " (DOS error " + Num(dosError) + ")");
  }
  bool Failed(const std::string& what, const platform::Status& failure) {
    return Failed(what, failure.Dos());
  }

  // -- finding what the data file holds (nothing is changed yet)

  bool LockStations() {
    platform::Status rc = dialog_.Open(fs_, names_.dialog, platform::OpenMode::kReadWrite);
    if (rc.Dos() == platform::kDosFileNotFound) {
      rc = dialog_.CreateNew(fs_, names_.dialog);
      if (rc.ok()) rc = dialog_.WriteAt(0, "", 1);
    }
    if (!rc.ok()) return Failed("dialog: cannot open " + names_.dialog, rc);
    rc = dialog_.LockRegion(0, kStationLocks, true);
    if (rc.Dos() == platform::kDosLockViolation) {
      return Stop("dialog: another station holds the table's locks; rebuild it while no station works on it");
    }
    return rc.ok() || Failed("dialog: cannot lock " + names_.dialog, rc);
  }

  bool ReadHeader() {
    if (platform::Status rc = read_.Open(fs_, names_.data); !rc.ok()) {
      return Failed("data: cannot read " + names_.data, rc);
    }
    const std::uint8_t* h = read_.Bytes(0, kDataHeaderSize);
    if (h == nullptr) return Stop("data: shorter than its 21-byte header");
    length_ = GetU32(h + kDataRecordLength);
    const int keyCount = h[kDataKeyCount];
    if (length_ != shape_.recordLength || keyCount != static_cast<int>(shape_.keys.size())) {
      return Stop("data: record length " + Num(length_) + " and " + Num(keyCount) +
                  " keys are not this table's " + Num(shape_.recordLength) + " and " +
                  Num(static_cast<std::int64_t>(shape_.keys.size())));
    }
    if (length_ < kSectionTail + 2) return Stop("data: records too short to be chained");
    const std::int32_t allocated = GetI32(h + kDataAllocated);
    const std::int64_t whole = static_cast<std::int64_t>(read_.Size() / length_) - 1;
    slots_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(whole, 0, INT32_MAX - 1));
    if (allocated > slots_) {
      r_.notes.push_back("data: the header counts " + Num(allocated) + " records, the file holds " +
                         Num(slots_) + ": the count is cut to the file");
    } else if (allocated < slots_) {
      r_.notes.push_back("data: " + Num(slots_ - std::max(allocated, 0)) +
                         " record slot(s) beyond the header's count (a writer stopped before "
                         "writing its header) kept");
    }
    freeHead_ = GetI32(h + kDataFreeHead);
    freeCount_ = GetI32(h + kDataFreeCount);
    return true;
  }

  // Empty when the section cannot be read. The slot number is widened first, since the byte offset
  // can pass 32 bits.
  std::string_view Section(std::int32_t n) {
    const std::uint8_t* b = read_.Bytes(static_cast<std::uint64_t>(n) * length_, length_);
    return b ? std::string_view(reinterpret_cast<const char*>(b), length_) : std::string_view();
  }
  // False for every section when the table supplies no such test.
  bool BeginsRecord(std::int32_t n) {
    return keys_.beginsRecord && keys_.beginsRecord(Section(n));
  }

  // The header's free chain, trusted only when sound throughout.
  bool FindFreeRecords() {
    SlotBits chain(slots_);
    std::int32_t count = 0;
    bool sound = true;
    for (std::int32_t n = freeHead_; n != -1;) {
      // The range is tested before the bit. A bit already set means a loop, and reaching the count
      // with a link still to follow means the chain is too long: with a count of 2, the chain 5,
      // 3, 8 fails at 8.
      if (n < 1 || n > slots_ || chain.Test(n) || count == freeCount_ || BeginsRecord(n)) {
        sound = false;
        break;
      }
      chain.Set(n);
      ++count;
      // A free record keeps the number of the next one in its first four bytes. A read error stops
      // the rebuild instead of passing for a damaged chain.
      const std::optional<std::int32_t> link = read_.I32(static_cast<std::uint64_t>(n) * length_);
      if (!link) return Failed("data: cannot read record " + Num(n), read_.ReadError());
      n = *link;
    }
    // Catches the chain that ends early, and a head of -1 with a count other than 0.
    sound = sound && count == freeCount_;
    if (sound) {
      free_ = std::move(chain);
      return true;
    }
    // Without the test, a free record that lost its place on the chain would look like the start
    // of a live one.
    if (!keys_.beginsRecord) {
      return Stop("data: the free chain is damaged, and this table's records cannot be told from "
                  "left-over sections without it");
    }
    r_.notes.push_back("data: the free chain is damaged: every section outside a record is freed anew");
    // With no record counted as free, the old free ones come out as left-overs and FreeLeftOvers
    // builds a new chain from -1.
    free_ = SlotBits(slots_);
    freeHead_ = -1;
    freeCount_ = 0;
    return true;
  }

  // Refuses 0 and numbers outside the file before looking at the bit, so a raw link can be passed
  // in.
  bool Live(std::int32_t n) const { return n >= 1 && n <= slots_ && !free_.Test(n); }

  // The sections after `first`, owned by it; false with the fault.
  bool WalkChain(std::int32_t first, std::string& fault) {
    std::int64_t bytes = 0;
    for (std::int32_t n = first, i = 0;; ++i) {
      const std::string_view s = Section(n);
      if (s.empty()) {
        fault = "section " + Num(n) + " cannot be read";
        return false;
      }
      const auto* b = reinterpret_cast<const std::uint8_t*>(s.data());
      // A section ends in six bytes: a 16-bit count of the bytes used, then the 32-bit number of
      // the next section.
      const std::uint32_t used = GetU16(b + length_ - 6);
      const std::int32_t link = GetI32(b + length_ - 4);
      // The mark costs a continuation one byte: of 100 bytes, the first section holds 94 and a
      // later one 93.
      const std::uint32_t capacity = i == 0 ? length_ - 6 : length_ - 7;
      if (i > 0 && b[0] != kContinuationMark) {
        fault = "continuation section " + Num(n) + " does not begin with byte 1";
        return false;
      }
      if (used > capacity) {
        fault = "section " + Num(n) + " claims " + Num(used) + " bytes, it holds " + Num(capacity);
        return false;
      }
      bytes += used;
      if (bytes > kChainMax) {
        fault = "more than 65520 bytes";
        return false;
      }
      // Slot 0 is the header and can never be a section, so a link of 0 ends the chain. Only this
      // last section may be partly filled.
      if (link == 0) return true;
      if (used < capacity) {
        fault = "section " + Num(n) + " holds " + Num(used) + " of " + Num(capacity) +
                " bytes, yet another section follows";
        return false;
      }
      // Sections already walked are owned, the first one too, so this test also ends a chain that
      // loops.
      if (!Live(link) || owned_.Test(link)) {
        fault = "section " + Num(n) + " links to " + Num(link) +
                (owned_.Test(link) ? ", a section of a record already" : ", no live record");
        return false;
      }
      owned_.Set(link);
      n = link;
    }
  }

  bool FindRecords() {
    owned_ = SlotBits(slots_);
    SlotBits heads(slots_);
    if (keys_.beginsRecord) {
      for (std::int32_t n = 1; n <= slots_; ++n) {
        if (Live(n) && BeginsRecord(n)) heads.Set(n);
      }
    } else {
      SlotBits linkedTo(slots_);
      for (std::int32_t n = 1; n <= slots_; ++n) {
        const std::string_view s = Live(n) ? Section(n) : std::string_view();
        // The 0 that ends a chain is harmless here, as the loop below starts at 1.
        if (!s.empty()) linkedTo.Set(GetI32(reinterpret_cast<const std::uint8_t*>(s.data()) + length_ - 4));
      }
      for (std::int32_t n = 1; n <= slots_; ++n) {
        if (Live(n) && !linkedTo.Test(n)) heads.Set(n);
      }
    }
    FewNumbers damaged;
    std::string firstFault;
    for (std::int32_t n = 1; n <= slots_; ++n) {
      if (!heads.Test(n)) continue;
      // Must come before the walk, so that a link back to the first section is refused.
      owned_.Set(n);
      std::string fault;
      if (!WalkChain(n, fault)) {
        // The walk goes on after a fault so that the message can name the other damaged records;
        // only the first fault is described in detail.
        if (damaged.Empty()) firstFault = "record " + Num(n) + ": " + fault;
        damaged.Add(n);
      }
      ++r_.records;
    }
    if (!damaged.Empty()) {
      return Stop("data: the chains of records " + damaged.Text() + " are damaged (" + firstFault +
                  "); a rebuild keeps records as they are, so nothing was changed");
    }
    heads_ = std::move(heads);
    return true;
  }

  // -- the changes, in the order that keeps the table closed until done

  bool MarkInUse() {
    if (platform::Status rc = data_.Open(fs_, names_.data, platform::OpenMode::kReadWrite); !rc.ok()) {
      return Failed("data: cannot open " + names_.data + " for writing", rc);
    }
    const std::uint8_t one = 1;
    platform::Status rc = data_.WriteAt(kDataInUse, &one, 1);
    if (rc.ok()) rc = data_.Sync();
    return rc.ok() || Failed("data: cannot mark " + names_.data + " in use", rc);
  }

  // The bytes of the record at `first` (its chain proved sound).
  std::string_view Assemble(std::int32_t first) {
    record_.clear();
    for (std::int32_t n = first, i = 0; n != 0; ++i) {
      const auto* b = reinterpret_cast<const std::uint8_t*>(Section(n).data());
      // Leaves out the continuation mark. Sections using 94 and 10 bytes give bytes 0 to 93 of the
      // first and 1 to 10 of the second, 104 in all.
      const std::size_t skip = i == 0 ? 0 : 1;
      record_.append(reinterpret_cast<const char*>(b) + skip, GetU16(b + length_ - 6));
      n = GetI32(b + length_ - 4);
    }
    return record_;
  }

  // The first key that allows no duplicates names a record; 0 when none.
  int NameKey() const {
    for (std::size_t k = 0; k < shape_.keys.size(); ++k)
      if (!shape_.keys[k].duplicates) return static_cast<int>(k) + 1;
    return 0;
  }

  // The record the old index names under `text` of key `key`, -1 when it
  // names none (read once, and only when two records meet).
  std::int32_t OldHolder(int key, const std::string& text) {
    if (!oldRead_) {
      oldRead_ = true;
      TableSnapshot old = ReadTable(fs_, names_.data.substr(0, names_.data.size() - 4),
                                    {.chainedRecords = false, .keysNameRecords = false, .allowInUse = true});
      if (static_cast<std::size_t>(key) <= old.keys.size())
        for (const TableSnapshot::KeyEntry& e : old.keys[static_cast<std::size_t>(key) - 1].entries)
          oldNames_.emplace(e.key, e.record);
    }
    auto it = oldNames_.find(text);
    return it == oldNames_.end() ? -1 : it->second;
  }

  // A record stored twice leaves the records: its sections become left
  // overs, freed with the others.
  void Drop(std::int32_t first, std::int32_t kept) {
    heads_.Clear(first);
    for (std::int32_t n = first; n != 0;) {
      owned_.Clear(n);
      const std::string_view s = Section(n);
      n = s.empty() ? 0 : GetI32(reinterpret_cast<const std::uint8_t*>(s.data()) + length_ - 4);
    }
    --r_.records;
    r_.notes.push_back("record " + Num(first) + ": the same key-1 entry as record " + Num(kept) +
                       ", which the index names: a second copy, removed");
  }

  // Pass one: the naming key's entry of every record, the records stored
  // twice dropped. The entries made are left out of pass two.
  bool EnterNames(Engine& engine, IsamFileSet set, int key) {
    for (std::int32_t n = 1; n <= slots_; ++n) {
      if (!heads_.Test(n)) continue;
      for (const RecordKey& k : keys_.keysOf(Assemble(n))) {
        if (k.key != key) continue;
        const platform::Status inserted = engine.IsamInsertKey(set, key, n, k.text);
        if (inserted.Code() == kInsertKeyDuplicate) {
          std::int32_t other = 0;
          if (!engine.IsamLookupKey(set, key, other, k.text).ok()) return false;
          if (OldHolder(key, k.text) == n) {
            platform::Status moved = engine.IsamRemoveKey(set, key, other, k.text);
            if (moved.ok()) moved = engine.IsamInsertKey(set, key, n, k.text);
            if (!moved.ok()) return false;
            Drop(other, n);
          } else {
            Drop(n, other);
          }
          break;
        }
        if (inserted.Code() == kKeyTooLong) {
          engine.ClearFailure();
          break;
        }
        if (!inserted.ok()) return false;
        ++r_.entries;
        break;
      }
    }
    return true;
  }

  bool BuildIndex() {
    if (platform::Status rc = CreateTable(fs_, tempBase_, shape_); !rc.ok()) {
      return Failed("index: cannot create " + tempBase_, rc);
    }
    Engine engine(fs_);
    std::uint32_t frames = 0;
    platform::Status opened = engine.IsamStartup(0, kBuildMemoryReserve, 0, frames);
    IsamFileSet set = nullptr;
    if (opened.ok()) opened = engine.IsamOpen(set, tempBase_, {});
    if (!opened.ok()) {
      return Stop("index: cannot open " + tempBase_ + ": engine status " + Num(opened.Code()));
    }
    std::vector<FewNumbers> refused(shape_.keys.size() + 1);
    const int nameKey = NameKey();
    if (nameKey != 0) (void)EnterNames(engine, set, nameKey);  // a failure stops the loop below
    for (std::int32_t n = 1; n <= slots_ && engine.IsamStatusOk; ++n) {
      if (!heads_.Test(n)) continue;
      std::vector<RecordKey> done;
      bool named = false;
      for (const RecordKey& k : keys_.keysOf(Assemble(n))) {
        if (k.key == nameKey && !named) {
          named = true;  // entered by pass one
          done.push_back(k);
          continue;
        }
        if (std::any_of(done.begin(), done.end(), [&](const RecordKey& d) {
              return d.key == k.key && d.text == k.text;
            })) {
          continue;  // the same entry twice counts once
        }
        if (k.key < 1 || k.key > static_cast<int>(shape_.keys.size())) {
          // The stop tells what is wrong; the table being built goes anyway.
          engine.IsamCloseAll().Ignore();
          return Stop("record " + Num(n) + ": key " + Num(k.key) + " is not a key of this table");
        }
        const platform::Status inserted = engine.IsamInsertKey(set, k.key, n, k.text);
        if (inserted.Code() == kInsertKeyDuplicate || inserted.Code() == kKeyTooLong) {
          refused[static_cast<std::size_t>(k.key)].Add(n);
          engine.ClearFailure();
          continue;
        }
        if (!inserted.ok()) break;
        done.push_back(k);
        ++r_.entries;
      }
    }
    const std::uint16_t failed = engine.IsamStatusCode;
    const platform::Status closed = engine.IsamClose(set);
    if (failed != kOk || !closed.ok()) {
      return Stop("index: building " + tempBase_ + " failed: engine status " +
                  Num(failed != kOk ? failed : closed.Code()));
    }
    // Nothing is open any more: the shutdown has nothing to lose.
    engine.IsamShutdown().Ignore();
    for (std::size_t k = 1; k < refused.size(); ++k) {
      if (refused[k].Empty()) continue;
      r_.problems.push_back("key " + Num(static_cast<std::int64_t>(k)) + ": records " +
                            refused[k].Text() +
                            " have no entry: their text is another record's, or too long");
    }
    platform::File index;
    platform::Status rc = index.Open(fs_, tempBase_ + ".IX", platform::OpenMode::kReadWrite);
    if (rc.ok()) rc = index.Sync();
    return rc.ok() || Failed("index: cannot make " + tempBase_ + ".IX durable", rc);
  }

  // Left-over sections go onto the free chain in front of the sound part,
  // lowest first; their links are written before the header that counts
  // them.
  bool FreeLeftOvers() {
    for (std::int32_t n = slots_; n >= 1; --n) {
      if (!Live(n) || owned_.Test(n)) continue;
      std::uint8_t link[4];
      PutI32(link, freeHead_);
      if (platform::Status rc = data_.WriteAt(static_cast<std::uint64_t>(n) * length_, link, 4); !rc.ok()) {
        return Failed("data: cannot free record " + Num(n), rc);
      }
      freeHead_ = n;
      ++freeCount_;
      ++r_.freed;
    }
    if (r_.freed > 0) {
      r_.notes.push_back("data: " + Num(r_.freed) +
                         " section(s) outside any record (left by interrupted changes) freed");
    }
    return true;
  }

  bool ReplaceIndex() {
    if (fs_.FileExists(names_.index)) {
      if (platform::Status rc = fs_.Erase(names_.index); !rc.ok()) {
        return Failed("index: cannot remove " + names_.index, rc);
      }
    }
    if (platform::Status rc = fs_.Rename(tempBase_ + ".IX", names_.index); !rc.ok()) {
      return Failed("index: cannot rename " + tempBase_ + ".IX to " + names_.index, rc);
    }
    (void)fs_.Erase(tempBase_ + ".DAT");  // the temporary table's empty data file
    return true;
  }

  bool ResetDialog() {
    platform::Status rc = dialog_.Truncate(1);
    if (rc.ok()) rc = dialog_.WriteAt(0, "", 1);
    if (rc.ok()) rc = dialog_.Sync();
    return rc.ok() || Failed("dialog: cannot reset " + names_.dialog, rc);
  }

  // A data file cut inside slot 0 gets the rest of its slot back (zeros,
  // as a new table has them): the header's slot is a whole record long.
  bool WriteHeader() {
    if (read_.Size() < length_) {
      const std::vector<std::uint8_t> zeros(length_ - read_.Size(), 0);
      if (platform::Status rc = data_.WriteAt(read_.Size(), zeros.data(), zeros.size()); !rc.ok()) {
        return Failed("data: cannot complete slot 0 of " + names_.data, rc);
      }
    }
    std::uint8_t h[kDataHeaderSize] = {};
    PutI32(h + kDataFreeHead, freeHead_);
    PutI32(h + kDataFreeCount, freeCount_);
    PutI32(h + kDataAllocated, slots_);
    PutU32(h + kDataRecordLength, length_);
    PutI32(h + kDataKeyCount, static_cast<std::int32_t>(shape_.keys.size()));
    h[kDataInUse] = 0;
    platform::Status rc = data_.WriteAt(0, h, sizeof h);
    if (rc.ok()) rc = data_.Sync();
    return rc.ok() || Failed("data: cannot write the header of " + names_.data, rc);
  }

  SlotBits heads_;
  bool oldRead_ = false;
  std::map<std::string, std::int32_t> oldNames_;
};

}  // namespace

// A true rebuilt can come with entries in problems, namely the keys that were refused, so a caller
// should look at both. The working object is a temporary and is gone before the report is
// returned.
RebuildReport RebuildTable(const platform::FileSystem& fs, std::string_view base,
                           const TableShape& shape, const TableKeys& keys) {
  RebuildReport report;
  assert(keys.keysOf);
  Rebuild(fs, base, shape, keys, report).Run();
  return report;
}

}  // namespace quil::isam
