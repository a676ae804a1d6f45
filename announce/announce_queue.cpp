// The announcement queue: see announce_queue.h.
#include "announce/announce_queue.h"

#include <cassert>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "run/checked_lines.h"

namespace quil {
namespace {

// The kind "A" and the eleven record fields. It must grow together with FieldsOf and RecordOf.
constexpr std::size_t kFields = 12;

// The order here is the file format, and RecordOf reads it back by index. Changing one without the
// other, or reordering both, would misread a queue left by an earlier run.
std::vector<std::string> FieldsOf(const AnnounceRecord& r) {
  return {"A",
          r.postToFrom.Str(),
          r.postToSubject.Str(),
          r.postToNote.Str(),
          r.postToOrigin.Str(),
          r.areaName.Str(),
          r.postToArea.Str(),
          r.origin.Str(),
          r.fileName.Str(),
          r.description.Str(),
          r.size.Str(),
          r.date.Str()};
}

// Indexes up to f[11] without a check; Read calls it only for lines of at least kFields fields.
AnnounceRecord RecordOf(const std::vector<std::string>& f) {
  AnnounceRecord r;
  r.postToFrom = f[1];
  r.postToSubject = f[2];
  r.postToNote = f[3];
  r.postToOrigin = f[4];
  r.areaName = f[5];
  r.postToArea = f[6];
  r.origin = f[7];
  r.fileName = f[8];
  r.description = f[9];
  r.size = f[10];
  r.date = f[11];
  return r;
}

std::string SerialText(std::uint32_t serial) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(serial));
  return digits;
}

std::optional<std::uint32_t> SerialOf(const std::string& text) {
  if (text.size() != 8 || text.find_first_not_of("0123456789abcdef") != std::string::npos) return std::nullopt;
  const std::uint32_t serial = static_cast<std::uint32_t>(std::stoul(text, nullptr, 16));
  if (serial == 0) return std::nullopt;
  return serial;
}

// An M line: the area's announcements above it that have no message yet
// get this one's serial.
void AssignSerial(AnnounceList& pending, const std::string& area, std::uint32_t serial) {
  for (AnnounceRecord& r : pending)
    if (r.msgidSerial == 0 && r.postToArea.View() == area) r.msgidSerial = serial;
}

// A D line: that message is posted.
void DropPosted(AnnounceList& pending, const std::string& area, std::uint32_t serial) {
  std::erase_if(pending, [&](const AnnounceRecord& r) { return r.msgidSerial == serial && r.postToArea.View() == area; });
}

}  // namespace

AnnounceQueue AnnounceQueue::Read(const platform::FileSystem& fs, std::string path) {
  AnnounceQueue queue;
  queue.fs_ = &fs;
  CheckedLines read = ReadCheckedLines(fs, path);
  queue.damaged_ = read.damaged;
  queue.file_ = CheckedLineAppender(fs, std::move(path), read.endsTorn);
  for (const std::vector<std::string>& fields : read.lines) {
    const bool posting = fields.size() >= 3 && (fields[0] == "M" || fields[0] == "D");
    if (fields.size() >= kFields && fields[0] == "A") {
      queue.pending_.push_back(RecordOf(fields));
    } else if (std::optional<std::uint32_t> serial = posting ? SerialOf(fields[2]) : std::nullopt) {
      if (fields[0] == "M")
        AssignSerial(queue.pending_, fields[1], *serial);
      else
        DropPosted(queue.pending_, fields[1], *serial);
    } else {
      queue.damaged_ = true;
    }
  }
  return queue;
}

platform::Status AnnounceQueue::NotePosting(std::string_view postToArea, std::uint32_t serial) {
  assert(fs_ != nullptr && "a queue is made by Read");
  platform::Status appended = file_.Append({"M", std::string(postToArea), SerialText(serial)});
  return !appended.ok() ? appended : file_.Sync();
}

platform::Status AnnounceQueue::NotePosted(std::string_view postToArea, std::uint32_t serial) {
  assert(fs_ != nullptr && "a queue is made by Read");
  return file_.Append({"D", std::string(postToArea), SerialText(serial)});
}

platform::Status AnnounceQueue::Add(const AnnounceRecord& record) {
  assert(fs_ != nullptr && "a queue is made by Read");
  if (platform::Status appended = file_.Append(FieldsOf(record)); !appended.ok()) return appended;
  pending_.push_back(record);
  return {};
}

platform::Status AnnounceQueue::Sync() { return file_.Sync(); }

platform::Status AnnounceQueue::Clear() {
  if (platform::Status closed = file_.Close(); !closed.ok()) return closed;
  pending_.clear();
  platform::Status erased = fs_->Erase(file_.Path());
  return erased.Dos() == platform::kDosFileNotFound ? platform::Status() : erased;
}

}  // namespace quil
