// The flow-file lines that still list control files: see cleanup_flow.h.
#include "outbound/cleanup_flow.h"

#include "outbound/flow_queue.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "text/strings.h"

namespace quil {
namespace {

// The search pattern "*.?LO" lets through any character before "LO", so the extension is checked
// again here against the five flow flavours, in any letter case.
bool IsFlowFileName(std::string_view name) {
  std::string extension = Upper(ExtensionOf(name));
  return extension == "FLO" || extension == "CLO" || extension == "HLO" || extension == "DLO" ||
         extension == "ILO";
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "outbound.002" for the OUTBOUND directory named "outbound".
bool IsZoneDirectoryName(std::string_view name, std::string_view base) {
  // The exact length is tested first, which keeps every index below inside the name. With base
  // "outbound" (8 characters) a name must have 12: the dot at index 8 and the hex digits at 9 to
  // 11.
  if (name.size() != base.size() + 4 || name[base.size()] != '.') return false;
  if (!EqualsIgnoreCase(name.substr(0, base.size()), base)) return false;
  return IsHexDigit(name[base.size() + 1]) && IsHexDigit(name[base.size() + 2]) &&
         IsHexDigit(name[base.size() + 3]);
}

// "006d012c.pnt": eight hex digits and ".pnt", in any case.
bool IsPointDirectoryName(std::string_view name) {
  if (name.size() != 12 || !EqualsIgnoreCase(name.substr(8), ".pnt")) return false;
  for (char c : name.substr(0, 8))
    if (!IsHexDigit(c)) return false;
  return true;
}

bool Gone(int dosError) {
  return dosError == platform::kDosFileNotFound || dosError == platform::kDosPathNotFound;
}

}  // namespace

// Control files are matched by name alone, so directory and mark are dropped: "^/out/ab.tic" and
// "^ab.tic" both give "AB.TIC". The upper case matches the form CleanOne looks up; without it a
// waiting file would seem to be sent and be deleted.
std::string PendingLineName(std::string_view line) {
  std::string text = Trim(line);
  if (text.empty() || text[0] == '~') return {};
  std::string name = JustFileName(text);
  // A line without a directory keeps its mark in front of the name.
  if (name.size() == text.size() && std::string_view("#^-@!").find(name[0]) != std::string_view::npos)
    name.erase(0, 1);
  return Upper(name);
}

void AddPendingLines(std::string_view contents, PendingControlNames& names) {
  std::size_t start = 0;
  while (start < contents.size()) {
    std::size_t end = contents.find('\n', start);
    if (end == std::string_view::npos) end = contents.size();
    std::string_view line = contents.substr(start, end - start);
    std::string name = PendingLineName(line);
    if (!name.empty()) {
      names.insert(std::move(name));
      if (std::string folder = SpoolReference(Trim(line)); !folder.empty()) names.insert(std::move(folder));
    }
    start = end + 1;
  }
}

std::vector<std::string> OutboundDirectories(const platform::FileSystem& fs, std::string_view outbound) {
  std::vector<std::string> dirs;
  std::optional<std::string> host = fs.ResolveExisting(outbound);
  if (!host || !fs.DirectoryExists(*host)) return dirs;
  std::string self = *host;
  while (self.size() > 1 && self.back() == '/') self.pop_back();
  dirs.push_back(self + "/");

  std::size_t slash = self.rfind('/');
  // When OUTBOUND is the root directory it has no name of its own, so no siblings can be matched
  // and only the directory itself is returned.
  if (slash == std::string::npos || slash + 1 >= self.size()) return dirs;
  // For "/outbound" the part before the slash is empty, so the root has to be named explicitly.
  const std::string parent = slash == 0 ? "/" : self.substr(0, slash);
  const std::string base = self.substr(slash + 1);
  // In name order, as FindDirectories gives them.
  for (const platform::DirEntry& entry : fs.FindDirectories(parent)) {
    if (IsZoneDirectoryName(entry.name, base)) dirs.push_back(entry.hostPath + "/");
  }
  return dirs;
}

std::vector<std::string> PointDirectories(const platform::FileSystem& fs, const std::string& zoneDirectory) {
  std::vector<std::string> dirs;
  // In name order, as FindDirectories gives them.
  for (const platform::DirEntry& entry : fs.FindDirectories(zoneDirectory)) {
    if (IsPointDirectoryName(entry.name)) dirs.push_back(entry.hostPath + "/");
  }
  return dirs;
}

void CollectFlowReferences(const platform::FileSystem& fs, std::string_view outbound, PendingControlNames& names,
                           ReferenceScan& scan) {
  std::string contents;
  std::vector<std::string> flowDirectories;
  for (const std::string& dir : OutboundDirectories(fs, outbound)) {
    flowDirectories.push_back(dir);
    for (std::string& points : PointDirectories(fs, dir)) flowDirectories.push_back(std::move(points));
  }
  for (const std::string& dir : flowDirectories) {
    for (const platform::DirEntry& entry : fs.Find(dir, "*.?LO")) {
      if (!IsFlowFileName(entry.name)) continue;
      int error = platform::ReadWholeFile(fs, entry.hostPath, contents).Dos();
      if (Gone(error)) continue;  // the mailer sent everything and removed it
      if (error != 0) {
        scan.Fail(entry.hostPath, error);
        continue;
      }
      AddPendingLines(contents, names);
    }
  }
  // Entries the mailer kept us from appending wait in the program's own
  // queue; their control files are as pending as those in flow files.
  if (fs.FileExists(kFlowQueueName)) {
    int error = platform::ReadWholeFile(fs, kFlowQueueName, contents).Dos();
    if (error != 0 && !Gone(error)) scan.Fail(kFlowQueueName, error);
  }
  for (const QueuedFlowEntry& entry : ReadFlowQueue(fs)) {
    for (const std::string& line : entry.lines) {
      std::string name = PendingLineName(line);
      if (!name.empty()) names.insert(std::move(name));
      if (std::string folder = SpoolReference(line); !folder.empty()) names.insert(std::move(folder));
    }
  }
}

}  // namespace quil
