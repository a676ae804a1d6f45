// The stored messages that still carry control files: see cleanup_messages.h.
#include "outbound/cleanup_messages.h"

#include <cstring>

#include "platform/dos_error.h"
#include "platform/file.h"
#include "text/strings.h"

namespace quil {
namespace {

constexpr std::size_t kHeaderSize = 190;
constexpr std::size_t kSenderAt = 0, kSenderSize = 36;
constexpr std::size_t kSubjectAt = 72, kSubjectSize = 72;
// The subject field keeps its last byte for the terminating zero.
constexpr std::size_t kSubjectChars = 71;

// A zero-terminated field of the header.
std::string_view Field(std::string_view header, std::size_t at, std::size_t size) {
  std::string_view field = header.substr(at, size);
  std::size_t zero = field.find('\0');
  return zero == std::string_view::npos ? field : field.substr(0, zero);
}

bool IsControlFileName(std::string_view name) {
  std::string extension = Upper(ExtensionOf(name));
  return extension == "TIC" || extension == "FLE";
}

// A message that went away between the directory search and the open has
// been sent: it refers to nothing any more.
bool Gone(int dosError) {
  return dosError == platform::kDosFileNotFound || dosError == platform::kDosPathNotFound;
}

}  // namespace

bool IsOwnMessageSender(std::string_view sender) {
  return StartsWith(sender, "QUIL v") || StartsWith(sender, "QUILPASS V");
}

std::optional<std::string> ControlNameInSubject(std::string_view subject) {
  std::vector<std::string> words = Words(subject.substr(0, kSubjectChars));
  for (auto word = words.rbegin(); word != words.rend(); ++word) {
    std::string name = JustFileName(*word);
    if (IsControlFileName(name)) return Upper(name);
  }
  return std::nullopt;
}

std::optional<std::string> ControlNameInHeader(std::string_view header) {
  if (header.size() < kHeaderSize) return std::nullopt;
  if (!IsOwnMessageSender(Field(header, kSenderAt, kSenderSize))) return std::nullopt;
  return ControlNameInSubject(Field(header, kSubjectAt, kSubjectSize));
}

void CollectMessageReferences(const platform::FileSystem& fs, const platform::Environment& env, std::string_view mailDirectory,
                              PendingControlNames& names, ReferenceScan& scan) {
  // Names are opened in a view rooted in MAIL: a hub's MAIL holds tens of
  // thousands of messages, and looking each path up component by component
  // would be most of the cost.
  std::optional<std::string> directory = fs.ResolveExisting(mailDirectory);
  if (!directory) return;
  const platform::FileSystem mail(env, *directory);
  char header[kHeaderSize];
  for (const platform::DirEntry& entry : mail.Find("", "*.MSG")) {
    platform::File file;
    int error = file.Open(mail, entry.name, platform::OpenMode::kRead).Dos();
    if (Gone(error)) continue;
    std::size_t got = 0;
    if (error == 0) error = file.ReadAt(0, header, kHeaderSize, got).Dos();
    file.CloseAfterReading();
    if (error != 0) {
      scan.Fail(entry.hostPath, error);
      continue;
    }
    if (got < kHeaderSize) continue;  // too short to be a message of ours
    const std::string_view whole(header, kHeaderSize);
    if (auto name = ControlNameInHeader(whole)) names.insert(*name);
    if (IsOwnMessageSender(Field(whole, kSenderAt, kSenderSize)))
      for (const std::string& word : Words(Field(whole, kSubjectAt, kSubjectSize)))
        if (std::string folder = SpoolReference(word); !folder.empty()) names.insert(std::move(folder));
  }
}

}  // namespace quil
