// The run journal: see run_journal.h.
#include "run/run_journal.h"

#include <algorithm>
#include <cassert>

#include "platform/dos_error.h"
#include "run/checked_lines.h"
#include "text/strings.h"

namespace quil {
namespace {

bool ParseId(std::string_view text, std::uint64_t& id) {
  unsigned long long value = 0;
  if (!ParseDecimal(text, value, 0xFFFFFFFFFFFFull) || value == 0) return false;
  id = value;
  return true;
}

}  // namespace

std::vector<std::string> Intent::LinksMissing() const {
  std::vector<std::string> missing;
  for (const std::string& link : links)
    if (queued.count(link) == 0) missing.push_back(link);
  return missing;
}

RunJournal RunJournal::Read(const platform::FileSystem& fs, std::string path) {
  RunJournal journal;
  journal.fs_ = &fs;
  CheckedLines read = ReadCheckedLines(fs, path);
  // A journal that cannot be read has nothing to resume from.
  journal.damaged_ = read.damaged;
  journal.file_ = CheckedLineAppender(fs, std::move(path), read.endsTorn);
  for (const std::vector<std::string>& fields : read.lines) journal.Apply(fields);
  return journal;
}

Intent* RunJournal::Find(std::uint64_t id) {
  for (Intent& intent : intents_)
    if (intent.id == id) return &intent;
  return nullptr;
}

void RunJournal::Apply(const std::vector<std::string>& fields) {
  if (fields.empty() || fields[0].size() != 1) return;
  const char kind = fields[0][0];
  if (kind == 'O' || kind == 'C') {
    unsigned long long pid = 0;
    if (fields.size() < 2 || !ParseDecimal(fields[1], pid, 0x7FFFFFFF)) return;
    if (kind == 'O') databaseHolder_ = static_cast<long>(pid);
    else if (databaseHolder_ == static_cast<long>(pid)) databaseHolder_.reset();
    return;
  }
  std::uint64_t id = 0;
  if (fields.size() < 2 || !ParseId(fields[1], id)) return;
  nextId_ = std::max(nextId_, id + 1);
  if (kind == 'I') {
    if (fields.size() < 5 || Find(id) != nullptr) return;
    Intent intent;
    intent.id = id;
    intent.controlFile = fields[2];
    intent.fileName = fields[3];
    intent.destination = fields[4];
    intent.links.assign(fields.begin() + 5, fields.end());
    intents_.push_back(std::move(intent));
    return;
  }
  Intent* intent = Find(id);
  if (intent == nullptr) return;
  if (kind == 'E') {
    intents_.erase(intents_.begin() + (intent - intents_.data()));
    return;
  }
  if (kind != 'S' || fields.size() < 3 || fields[2].size() != 1) return;
  switch (static_cast<JournalStep>(fields[2][0])) {
    case JournalStep::kMoved: intent->moved = true; break;
    case JournalStep::kRecorded: intent->recorded = true; break;
    case JournalStep::kAnnounced: intent->announced = true; break;
    case JournalStep::kQueued:
      if (fields.size() >= 4) intent->queued.insert(fields[3]);
      break;
  }
}

std::vector<Intent> RunJournal::Unfinished() const { return intents_; }

platform::Status RunJournal::Append(const std::vector<std::string>& fields, bool durable) {
  return AppendLines({fields}, durable, JournalWrite::kNow);
}

platform::Status RunJournal::AppendLines(std::vector<std::vector<std::string>> lines, bool durable,
                                         JournalWrite when) {
  assert(fs_ != nullptr && "a journal is made by Read");
  for (const std::vector<std::string>& fields : lines) Apply(fields);
  if (when == JournalWrite::kWithNext) {
    held_.insert(held_.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    return {};
  }
  lines.insert(lines.begin(), std::make_move_iterator(held_.begin()), std::make_move_iterator(held_.end()));
  held_.clear();
  if (platform::Status appended = file_.AppendAll(lines); !appended.ok()) return appended;
  return durable ? file_.Sync() : platform::Status();
}

platform::Status RunJournal::Begin(Intent& intent) {
  intent.id = nextId_;
  std::vector<std::string> fields = {"I", std::to_string(intent.id), intent.controlFile, intent.fileName,
                                     intent.destination};
  fields.insert(fields.end(), intent.links.begin(), intent.links.end());
  return Append(fields, true);
}

platform::Status RunJournal::Mark(std::uint64_t id, JournalStep step, std::string_view detail,
                                  JournalWrite when) {
  std::vector<std::string> fields = {"S", std::to_string(id), std::string(1, static_cast<char>(step))};
  if (!detail.empty()) fields.emplace_back(detail);
  return AppendLines({std::move(fields)}, false, when);
}

platform::Status RunJournal::MarkEach(std::uint64_t id, JournalStep step, const std::vector<std::string>& details,
                                      JournalWrite when) {
  std::vector<std::vector<std::string>> lines;
  for (const std::string& detail : details)
    lines.push_back({"S", std::to_string(id), std::string(1, static_cast<char>(step)), detail});
  return AppendLines(std::move(lines), false, when);
}

platform::Status RunJournal::Finish(std::uint64_t id) { return Append({"E", std::to_string(id)}, false); }

platform::Status RunJournal::FinishEach(const std::vector<std::uint64_t>& ids) {
  std::vector<std::vector<std::string>> lines;
  lines.reserve(ids.size());
  for (std::uint64_t id : ids) lines.push_back({"E", std::to_string(id)});
  return AppendLines(std::move(lines), false, JournalWrite::kNow);
}

platform::Status RunJournal::NoteDatabaseOpen(long pid) { return Append({"O", std::to_string(pid)}, true); }

platform::Status RunJournal::NoteDatabaseClosed(long pid) { return Append({"C", std::to_string(pid)}, false); }

platform::Status RunJournal::Retire() {
  if (!intents_.empty() || databaseHolder_) return {};
  if (platform::Status closed = file_.Close(); !closed.ok()) return closed;
  platform::Status erased = fs_->Erase(file_.Path());
  return erased.Dos() == platform::kDosFileNotFound ? platform::Status() : erased;
}

}  // namespace quil
