// The record of files received: see duplicate_record.h.
#include "inbound/duplicate_record.h"

#include <algorithm>
#include <vector>

#include "platform/dos_error.h"
#include "run/checked_lines.h"
#include "run/log.h"
#include "text/strings.h"

namespace quil {
namespace {

constexpr std::size_t kFields = 6;
constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;

bool Digits(std::string_view s, std::size_t most) {
  return !s.empty() && s.size() <= most && s.find_first_not_of("0123456789") == std::string_view::npos;
}

std::vector<std::string> FieldsOf(const DuplicateKey& key, std::int64_t when) {
  return {"D", key.fileName, std::to_string(key.size), key.crc, key.area, std::to_string(when)};
}

// The entry of one checked line; nothing when its fields are not one.
std::optional<std::pair<DuplicateKey, std::int64_t>> EntryOf(const std::vector<std::string>& f) {
  if (f.size() != kFields || f[0] != "D" || f[1].empty() || f[4].empty() || !Digits(f[2], 18) ||
      !Digits(f[5], 18) || f[3].size() > 8)
    return std::nullopt;
  DuplicateKey key{f[4], f[1], std::stoull(f[2]), f[3]};
  return std::make_pair(key, static_cast<std::int64_t>(std::stoll(f[5])));
}

std::string Beside(std::string_view logName, std::string_view name) {
  return JustDirectory(logName) + std::string(name);
}

}  // namespace

std::string DuplicateKey::Text() const {
  return area + '\t' + fileName + '\t' + std::to_string(size) + '\t' + crc;
}

DuplicateRecord DuplicateRecord::Load(Reporter& report, const platform::FileSystem& fs, const platform::Clock& clock,
                                      const Configuration& config, std::string_view logName) {
  DuplicateRecord record;
  record.loaded_ = true;
  record.path_ = Beside(logName, kDuplicateRecordName);
  const std::string newPath = Beside(logName, kDuplicateRecordNewName);

  CheckedLines read = ReadCheckedLines(fs, record.path_);
  if (read.error == platform::kDosFileNotFound && fs.Stat(newPath)) {
    // A kill between writing the new record and giving it the name.
    read = ReadCheckedLines(fs, newPath);
    if (read.error == 0 && !fs.Rename(newPath, record.path_).ok()) record.writable_ = false;
  }
  if (read.error != 0 && read.error != platform::kDosFileNotFound) {
    LogLine(report, "    * Unable to read " + std::string(kDuplicateRecordName) +
                        " - IOResult = " + std::to_string(read.error) + ", no duplicate check this run");
    record.writable_ = false;
    return record;
  }

  std::vector<Entry> kept;
  bool damaged = read.damaged;
  const std::int64_t oldest = clock.NowUnix() - static_cast<std::int64_t>(config.dupeDays) * kSecondsPerDay;
  for (const std::vector<std::string>& fields : read.lines) {
    auto entry = EntryOf(fields);
    if (!entry) {
      damaged = true;
      continue;
    }
    if (entry->second >= oldest) kept.push_back(Entry{entry->first, entry->second});
  }
  // The bound holds per area: a flood of files into one area pushes out
  // only that area's oldest entries, never another area's.
  std::unordered_map<std::string, std::size_t> perArea;
  bool over = false;
  for (const Entry& e : kept) over |= ++perArea[e.key.area] > kMaxDuplicateEntriesPerArea;
  if (over) {
    std::stable_sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) { return a.when > b.when; });
    perArea.clear();
    std::erase_if(kept, [&](const Entry& e) { return ++perArea[e.key.area] > kMaxDuplicateEntriesPerArea; });
  }
  // Whatever was dropped (old, or over the bound) leaves the file too.
  const bool dropped = kept.size() != read.lines.size();
  for (const Entry& e : kept) {
    auto [it, added] = record.seen_.emplace(e.key.Text(), e.when);
    if (!added) it->second = std::max(it->second, e.when);
  }
  if (damaged)
    LogLine(report, "    * " + std::string(kDuplicateRecordName) + " was damaged - rebuilt with " +
                        std::to_string(kept.size()) + " entries");
  if (damaged || dropped) {
    int error = record.Rewrite(fs, logName, kept);
    if (error != 0) {
      LogLine(report,
              "    * Unable to write " + std::string(kDuplicateRecordName) + " - IOResult = " + std::to_string(error));
      record.writable_ = false;
    }
  }
  // A rewritten record ends in a whole line; one kept as it was may not.
  record.file_ = CheckedLineAppender(fs, record.path_, !(damaged || dropped) && read.endsTorn);
  return record;
}

int DuplicateRecord::Rewrite(const platform::FileSystem& fs, std::string_view logName,
                             const std::vector<Entry>& entries) {
  std::string bytes;
  for (const Entry& e : entries) bytes += CheckedLine(FieldsOf(e.key, e.when));
  const std::string newPath = Beside(logName, kDuplicateRecordNewName);
  platform::Status written = platform::WriteWholeFile(fs, newPath, bytes, platform::IfExists::kReplace,
                                                      platform::DirectorySync::kSkip);
  if (!written.ok()) return written.Dos();
  int error = fs.Erase(path_).Dos();
  if (error != 0 && error != platform::kDosFileNotFound) return error;
  return fs.Rename(newPath, path_).Dos();
}

std::optional<std::int64_t> DuplicateRecord::Seen(const DuplicateKey& key) const {
  auto it = seen_.find(key.Text());
  if (it == seen_.end()) return std::nullopt;
  return it->second;
}

int DuplicateRecord::Add(const DuplicateKey& key, std::int64_t when) {
  seen_[key.Text()] = when;
  if (!writable_) return 0;
  return file_.Append(FieldsOf(key, when)).Dos();
}

}  // namespace quil
