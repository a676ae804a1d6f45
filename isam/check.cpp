// Indexed file engine room: the table checker (see check.h). It reads the
// three files whole and walks them with the layouts of format.h, trusting
// nothing: every offset is tested against the bytes present, every walk
// is bounded, every loop is caught.
#include "isam/check.h"

#include <algorithm>
#include <functional>
#include <optional>

#include "isam/file_names.h"
#include "isam/format.h"
#include "isam/journal.h"
#include "isam/page.h"
#include "isam/reload_mask.h"
#include "platform/file.h"

namespace quil::isam {

namespace {

std::string Num(std::int64_t v) { return std::to_string(v); }

std::string Hex(std::string_view s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string Few(const std::vector<std::int32_t>& numbers) {
  std::string out;
  for (std::size_t i = 0; i < numbers.size() && i < 10; ++i) {
    if (i) out += ", ";
    out += Num(numbers[i]);
  }
  if (numbers.size() > 10) out += " and " + Num(static_cast<std::int64_t>(numbers.size() - 10)) + " more";
  return out;
}

class Checker {
 public:
  Checker(const platform::FileSystem& fs, std::string_view base, const CheckOptions& options,
          TableSnapshot& t)
      : fs_(fs), names_(DeriveFileNames(base)), options_(options), t_(t) {}

  void Run() {
    if (platform::ReadWholeFile(fs_, names_.data, dat_) != 0) {
      Problem("data: cannot read " + names_.data);
      return;
    }
    if (DataHeader()) {
      t_.dataRead = true;
      std::vector<std::int32_t> chain = WalkFree(
          "data", "record", t_.freeHead, t_.freeCount, t_.allocated,
          [&](std::int32_t n) { return I32(dat_, static_cast<std::uint64_t>(n) * t_.recordLength); });
      t_.freeRecords.insert(chain.begin(), chain.end());
      if (t_.keyCount > 0) Index();
      if (options_.chainedRecords) Chains();
      if (options_.keysNameRecords) EntriesNameRecords();
    }
    Dialog();
  }

 private:
  const platform::FileSystem& fs_;
  SetFileNames names_;
  const CheckOptions& options_;
  TableSnapshot& t_;
  std::string dat_, ix_;
  std::uint32_t rowSize_ = 0;

  void Problem(std::string text) { t_.problems.push_back(std::move(text)); }

  static std::optional<std::int32_t> I32(const std::string& buf, std::uint64_t at) {
    if (at + 4 > buf.size()) return std::nullopt;
    return GetI32(reinterpret_cast<const std::uint8_t*>(buf.data() + at));
  }
  static const std::uint8_t* Bytes(const std::string& buf, std::uint64_t at) {
    return reinterpret_cast<const std::uint8_t*>(buf.data() + at);
  }

  std::vector<std::int32_t> WalkFree(const std::string& label, const std::string& what,
                                     std::int32_t head, std::int32_t count, std::int32_t allocated,
                                     const std::function<std::optional<std::int32_t>(std::int32_t)>& link) {
    std::vector<std::int32_t> chain;
    std::set<std::int32_t> seen;
    for (std::optional<std::int32_t> n = head; *n != -1;) {
      if (*n < 1 || *n > allocated) {
        Problem(label + ": free chain link " + Num(*n) + " outside 1.." + Num(allocated));
        break;
      }
      if (!seen.insert(*n).second) {
        Problem(label + ": free chain loops: " + what + " " + Num(*n) + " comes round again");
        break;
      }
      chain.push_back(*n);
      std::optional<std::int32_t> next = link(*n);
      if (!next) {
        Problem(label + ": free chain runs past the end of the file at " + what + " " + Num(*n));
        break;
      }
      n = next;
    }
    if (static_cast<std::int64_t>(chain.size()) != count) {
      Problem(label + ": free chain holds " + Num(static_cast<std::int64_t>(chain.size())) + " " +
              what + "s, the header counts " + Num(count));
    }
    return chain;
  }

  bool DataHeader() {
    if (dat_.size() < kDataHeaderSize) {
      Problem("data: " + Num(static_cast<std::int64_t>(dat_.size())) +
              " bytes, shorter than the 21-byte header");
      return false;
    }
    const std::uint8_t* h = Bytes(dat_, 0);
    t_.freeHead = GetI32(h + kDataFreeHead);
    t_.freeCount = GetI32(h + kDataFreeCount);
    t_.allocated = GetI32(h + kDataAllocated);
    t_.recordLength = GetU32(h + kDataRecordLength);
    t_.keyCount = h[kDataKeyCount];
    t_.inUse = h[kDataInUse];
    if (t_.inUse > 1 || (t_.inUse == 1 && !options_.allowInUse)) {
      Problem("data: in-use byte is " + Num(t_.inUse) + " (the file was not closed properly)");
    }
    if (GetI32(h + kDataKeyCount) != t_.keyCount) {
      Problem("data: key count word is not the key count " + Num(t_.keyCount) +
              " extended to 32 bits");
    }
    if (t_.keyCount > kMaxKeys) {
      Problem("data: " + Num(t_.keyCount) + " keys, at most 10");
      return false;
    }
    if (t_.recordLength < kDataHeaderSize || t_.recordLength > kChainMax) {
      Problem("data: record length " + Num(t_.recordLength) + " outside 21..65520");
      return false;
    }
    if (t_.allocated < 0 || t_.freeCount < 0 || t_.freeCount > t_.allocated) {
      Problem("data: counts allocated " + Num(t_.allocated) + ", free " + Num(t_.freeCount) +
              " are impossible");
      if (t_.allocated < 0) return false;
    }
    std::uint64_t need = (static_cast<std::uint64_t>(t_.allocated) + 1) * t_.recordLength;
    if (dat_.size() < need) {
      Problem("data: " + Num(static_cast<std::int64_t>(dat_.size())) + " bytes, but " +
              Num(t_.allocated) + " records need " + Num(static_cast<std::int64_t>(need)));
    }
    return true;
  }

  void Index() {
    if (platform::ReadWholeFile(fs_, names_.index, ix_) != 0) {
      Problem("index: cannot read " + names_.index);
      return;
    }
    std::uint32_t offset = 0;
    std::int32_t rows = 0;
    for (int k = 1; k <= t_.keyCount; ++k) {
      std::string label = "key " + Num(k);
      if (offset + kKeyHeaderSize > ix_.size()) {
        Problem(label + ": header at " + Num(offset) + " lies past the end of the index file");
        return;
      }
      const std::uint8_t* h = Bytes(ix_, offset);
      TableSnapshot::Key key;
      key.freeHead = GetI32(h + kKeyFreeHead);
      key.freeCount = GetI32(h + kKeyFreeCount);
      key.allocated = GetI32(h + kKeyAllocated);
      key.pageSize = GetU32(h + kKeyPageSize);
      key.root = GetI32(h + kKeyRoot);
      key.duplicates = h[kKeyDuplicates] != 0;
      key.entryCount = GetI32(h + kKeyEntryCount);
      key.rowOffset = offset;
      KeyLengthResult length = KeyLengthFromPageSize(key.pageSize);
      if (length.code == kPageSizeNotInFormula) {
        Problem(label + ": page size " + Num(key.pageSize) + " does not fit 6 + 62 * (key length + 9)");
        return;
      }
      if (length.code == kKeyLengthOutOfRange) {
        Problem(label + ": page size " + Num(key.pageSize) + " gives a key length outside 1..30");
        return;
      }
      key.keyLength = length.keyLength;
      if (h[kKeyDuplicates] > 1 || h[kKeyReserved] != 0) {
        Problem(label + ": duplicates byte " + Num(h[kKeyDuplicates]) + ", reserved byte " +
                Num(h[kKeyReserved]) + " (expected 0 or 1, and 0)");
      }
      if (key.allocated < 0 || key.freeCount < 0 || key.freeCount > key.allocated ||
          key.root < 0 || key.root > key.allocated || key.entryCount < 0) {
        Problem(label + ": header values allocated " + Num(key.allocated) + ", free " +
                Num(key.freeCount) + ", root " + Num(key.root) + ", entries " +
                Num(key.entryCount) + " are impossible");
      }
      rows = std::max(rows, key.allocated);
      offset += key.pageSize;
      t_.keys.push_back(std::move(key));
    }
    rowSize_ = offset;
    if (ix_.size() % rowSize_ != 0) {
      Problem("index: " + Num(static_cast<std::int64_t>(ix_.size())) +
              " bytes is not a whole number of " + Num(rowSize_) + "-byte rows");
    }
    std::uint64_t need = (static_cast<std::uint64_t>(rows) + 1) * rowSize_;
    if (ix_.size() < need) {
      Problem("index: " + Num(static_cast<std::int64_t>(ix_.size() / rowSize_)) +
              " rows, but pages up to " + Num(rows) + " need " + Num(rows + 1));
    }
    for (int k = 1; k <= t_.keyCount; ++k) Tree(k);
  }

  std::uint64_t PageOffset(const TableSnapshot::Key& key, std::int32_t page) const {
    return static_cast<std::uint64_t>(page) * rowSize_ + key.rowOffset;
  }

  void Tree(int k) {
    TableSnapshot::Key& key = t_.keys[k - 1];
    const std::string label = "key " + Num(k);
    const int L = key.keyLength;
    std::vector<std::int32_t> freeList = WalkFree(
        label, "page", key.freeHead, key.freeCount, key.allocated,
        [&](std::int32_t n) { return I32(ix_, PageOffset(key, n)); });
    std::set<std::int32_t> freePages(freeList.begin(), freeList.end());
    std::set<std::int32_t> reached;
    std::set<int> leafDepths;
    std::function<void(std::int32_t, int)> visit = [&](std::int32_t n, int depth) {
      if (n < 1 || n > key.allocated) {
        Problem(label + ": link to page " + Num(n) + ", outside 1.." + Num(key.allocated));
        return;
      }
      if (!reached.insert(n).second) {
        Problem(label + ": page " + Num(n) + " is reached twice");
        return;
      }
      if (freePages.count(n)) {
        Problem(label + ": page " + Num(n) + " is in the tree and on the free chain");
        return;
      }
      if (depth > kMaxDepth) {
        Problem(label + ": the tree is deeper than 8 levels");
        return;
      }
      std::uint64_t at = PageOffset(key, n);
      if (at + kPageItems > ix_.size()) {
        Problem(label + ": page " + Num(n) + " lies past the end of the index file");
        return;
      }
      // A page view needs room for a whole page; copy what the file holds.
      std::uint8_t buf[kMaxPageSize] = {};
      std::size_t present = std::min<std::uint64_t>(key.pageSize, ix_.size() - at);
      std::copy_n(Bytes(ix_, at), present, buf);
      PageView page(buf, L);
      const int count = page.Count();
      if (count < 1 || count > kMaxItems || static_cast<std::size_t>(page.UsedBytes()) > present) {
        Problem(label + ": page " + Num(n) + " has item count " + Num(count) + ", outside 1..62");
        return;
      }
      key.depth = std::max(key.depth, depth);
      if (depth > 1 && count < kMinItems) {
        Problem(label + ": page " + Num(n) + " holds " + Num(count) +
                " items, fewer than 31 (only the root may)");
      }
      bool anyChild = page.Leftmost() != 0, allChildren = page.Leftmost() != 0;
      for (int i = 1; i <= count; ++i) {
        anyChild = anyChild || page.Child(i) != 0;
        allChildren = allChildren && page.Child(i) != 0;
      }
      if (!anyChild) {
        leafDepths.insert(depth);
      } else if (!allChildren) {
        Problem(label + ": page " + Num(n) + " has both empty and non-empty child links");
      }
      if (page.Leftmost() != 0) visit(page.Leftmost(), depth + 1);
      for (int i = 1; i <= count; ++i) {
        int length = page.KeyLengthOf(i);
        if (length > L) {
          Problem(label + ": page " + Num(n) + " item " + Num(i) + " has key length " +
                  Num(length) + ", above " + Num(L));
          length = L;
        }
        key.entries.push_back(
            {std::string(reinterpret_cast<const char*>(page.KeyText(i)), length), page.Record(i)});
        if (page.Child(i) != 0) visit(page.Child(i), depth + 1);
      }
    };
    if (key.root != 0) visit(key.root, 1);
    if (leafDepths.size() > 1) Problem(label + ": leaves lie at different depths");
    int disorder = 0;
    for (std::size_t i = 1; i < key.entries.size(); ++i) {
      const auto& a = key.entries[i - 1];
      const auto& b = key.entries[i];
      int c = CompareEntries(reinterpret_cast<const std::uint8_t*>(a.key.data()),
                             static_cast<int>(a.key.size()), a.record,
                             reinterpret_cast<const std::uint8_t*>(b.key.data()),
                             static_cast<int>(b.key.size()), b.record, key.duplicates);
      if (c >= 0 && ++disorder <= 5) {
        Problem(label + ": entries " + Num(static_cast<std::int64_t>(i)) + " and " +
                Num(static_cast<std::int64_t>(i + 1)) + " out of order: " + Hex(a.key) +
                " (record " + Num(a.record) + ") then " + Hex(b.key) + " (record " +
                Num(b.record) + ")");
      }
    }
    if (disorder > 5) Problem(label + ": ... and " + Num(disorder - 5) + " more out of order");
    if (key.entryCount != static_cast<std::int64_t>(key.entries.size())) {
      Problem(label + ": header entry count " + Num(key.entryCount) + ", the tree holds " +
              Num(static_cast<std::int64_t>(key.entries.size())));
    }
    std::int64_t inFile = ix_.size() >= key.rowOffset + key.pageSize
                              ? (ix_.size() - key.rowOffset - key.pageSize) / rowSize_
                              : 0;
    inFile = std::min<std::int64_t>(inFile, key.allocated);
    std::vector<std::int32_t> lost;
    for (std::int32_t n = 1; n <= inFile; ++n) {
      if (!reached.count(n) && !freePages.count(n)) lost.push_back(n);
    }
    if (!lost.empty()) Problem(label + ": pages " + Few(lost) + " are neither in the tree nor free");
  }

  bool Live(std::int32_t n) const {
    return n >= 1 && n <= t_.allocated && !t_.freeRecords.count(n) &&
           (static_cast<std::uint64_t>(n) + 1) * t_.recordLength <= dat_.size();
  }

  void EntriesNameRecords() {
    for (std::size_t k = 0; k < t_.keys.size(); ++k) {
      std::vector<std::int32_t> bad;
      for (const auto& e : t_.keys[k].entries) {
        if (!Live(e.record) || (options_.chainedRecords && t_.chains.count(e.record) == 0)) {
          bad.push_back(e.record);
        }
      }
      if (!bad.empty()) {
        Problem("key " + Num(static_cast<std::int64_t>(k + 1)) + ": entries name records " +
                Few(bad) + ", which are not live (first) records");
      }
    }
  }

  // First sections are the records key 1 names, then any live record that
  // no other live record links to.
  void Chains() {
    const std::uint32_t L = t_.recordLength;
    if (L < kSectionTail + 2) {
      Problem("data: record length " + Num(L) + " leaves no room for chained sections");
      return;
    }
    std::int64_t inFile =
        std::min<std::int64_t>(t_.allocated, static_cast<std::int64_t>(dat_.size() / L) - 1);
    std::vector<std::int32_t> live;
    for (std::int32_t n = 1; n <= inFile; ++n) {
      if (!t_.freeRecords.count(n)) live.push_back(n);
    }
    auto linkOf = [&](std::int32_t n) {
      return GetI32(Bytes(dat_, static_cast<std::uint64_t>(n) * L + L - 4));
    };
    std::map<std::int32_t, std::int32_t> owner;
    auto walk = [&](std::int32_t first) {
      std::vector<std::int32_t> chain{first};
      owner[first] = first;
      for (std::int32_t n = linkOf(first); n != 0; n = linkOf(n)) {
        if (!Live(n)) {
          Problem("record " + Num(first) + ": section " + Num(chain.back()) + " links to " +
                  Num(n) + (t_.freeRecords.count(n) ? ", a free record" : ", no record slot"));
          break;
        }
        if (owner.count(n)) {
          Problem(owner[n] == first ? "record " + Num(first) + ": its chain loops at section " + Num(n)
                                    : "record " + Num(first) + ": section " + Num(n) +
                                          " is already in the chain of record " + Num(owner[n]));
          break;
        }
        owner[n] = first;
        chain.push_back(n);
      }
      std::string data;
      for (std::size_t i = 0; i < chain.size(); ++i) {
        const std::uint8_t* s = Bytes(dat_, static_cast<std::uint64_t>(chain[i]) * L);
        std::uint32_t used = GetU16(s + L - 6);
        std::uint32_t capacity = i == 0 ? L - 6 : L - 7;
        if (i > 0 && s[0] != kContinuationMark) {
          Problem("record " + Num(first) + ": continuation section " + Num(chain[i]) +
                  " does not begin with byte 1");
        }
        if (used > capacity) {
          Problem("record " + Num(first) + ": section " + Num(chain[i]) + " claims " + Num(used) +
                  " bytes, it holds " + Num(capacity));
          used = capacity;
        } else if (used < capacity && i + 1 < chain.size()) {
          Problem("record " + Num(first) + ": section " + Num(chain[i]) + " holds " + Num(used) +
                  " of " + Num(capacity) + " bytes, yet another section follows");
        }
        data.append(reinterpret_cast<const char*>(s + (i == 0 ? 0 : 1)), used);
      }
      if (data.size() > static_cast<std::size_t>(kChainMax)) {
        Problem("record " + Num(first) + ": " + Num(static_cast<std::int64_t>(data.size())) +
                " bytes, more than a fetch returns (65520)");
      }
      t_.chains[first] = std::move(chain);
      t_.chainedData[first] = std::move(data);
    };
    std::set<std::int32_t> named;
    if (!t_.keys.empty()) {
      for (const auto& e : t_.keys[0].entries) {
        if (Live(e.record)) named.insert(e.record);
      }
    }
    for (std::int32_t r : named) {
      if (owner.count(r)) {
        Problem("key 1: the entry for record " + Num(r) + " names a section of record " + Num(owner[r]));
      } else {
        walk(r);
      }
    }
    std::set<std::int32_t> targets;
    for (std::int32_t n : live) {
      if (!owner.count(n)) targets.insert(linkOf(n));
    }
    std::vector<std::int32_t> unreferenced;
    for (std::int32_t n : live) {
      if (!owner.count(n) && !targets.count(n)) unreferenced.push_back(n);
    }
    for (std::int32_t n : unreferenced) walk(n);
    if (!unreferenced.empty() && !t_.keys.empty()) {
      Problem("data: no key-1 entry names the record(s) " + Few(unreferenced));
    }
    std::vector<std::int32_t> lost;
    for (std::int32_t n : live) {
      if (!owner.count(n)) lost.push_back(n);
    }
    if (!lost.empty()) Problem("data: sections " + Few(lost) + " form a loop that no record begins");
  }

  void Dialog() {
    std::string dia;
    if (!fs_.FileExists(names_.dialog)) return;
    if (platform::ReadWholeFile(fs_, names_.dialog, dia) != 0) {
      Problem("dialog: cannot read " + names_.dialog);
      return;
    }
    if (dia.size() == 1) return;
    const std::size_t size = dia.size();
    const std::size_t slot = SlotSizeFor(t_.keyCount);
    if (size >= 3 && GetU16(Bytes(dia, 1)) == kSlotsValidMarker) {
      std::string want;
      bool shaped;
      if (options_.maxStation < 0) {
        shaped = size >= 3 + slot && (size - 3) % slot == 0 && (size - 3) / slot <= 256;
        want = "a whole number of " + Num(static_cast<std::int64_t>(slot)) + "-byte slots";
      } else {
        const std::size_t full = (static_cast<std::size_t>(options_.maxStation) + 1) * slot + 3;
        shaped = size == full;
        want = Num(static_cast<std::int64_t>(full)) + " bytes";
      }
      if (!shaped) {
        Problem("dialog: " + Num(static_cast<std::int64_t>(size)) +
                " bytes with the marker 2000; a clean shared one holds " + want);
      }
      return;
    }
    Journal(dia);
  }

  // A journal is read record by record as the roll-back reads it; what
  // stands after a record cut short was never written.
  void Journal(const std::string& dia) {
    int records = 0;
    for (std::size_t at = 1; at + 2 <= dia.size();) {
      const int marker = GetU16(Bytes(dia, at));
      if (marker == kJournalEndMarker) break;
      if (marker == kHeaderImageMarker) {
        at += kHeaderImageRecordSize;
        ++records;
        continue;
      }
      if (marker >= 1 && marker <= kMaxItems) {
        if (at + 4 > dia.size()) break;  // cut short
        const int key = GetU16(Bytes(dia, at + 2));
        if (key >= 1 && key <= static_cast<int>(t_.keys.size())) {
          at += 14 + static_cast<std::size_t>(marker) * (t_.keys[key - 1].keyLength + 9);
          ++records;
          continue;
        }
      }
      Problem("dialog: journal record at offset " + Num(static_cast<std::int64_t>(at)) +
              " (marker " + Num(marker) + ") cannot be replayed");
      return;
    }
    t_.journalRecords = records;
    if (!options_.allowInUse) {
      Problem("dialog: a journal of " + Num(records) +
              " record(s) is pending: a process stopped in the middle of a change (the next "
              "open rolls it back)");
    }
  }
};

}  // namespace

TableSnapshot ReadTable(const platform::FileSystem& fs, std::string_view base,
                        const CheckOptions& options) {
  TableSnapshot t;
  Checker(fs, base, options, t).Run();
  return t;
}

std::vector<std::string> CheckTable(const platform::FileSystem& fs, std::string_view base,
                                    const CheckOptions& options) {
  return ReadTable(fs, base, options).problems;
}

}  // namespace quil::isam
