// A TIC's Replaces lines: see replaces.h.
#include "inbound/replaces.h"

#include <optional>
#include <string>

#include "inbound/file_db_stop.h"
#include "inbound/toss_move.h"
#include "inbound/toss_names.h"
#include "inbound/toss_paths.h"
#include "run/log.h"
#include "text/strings.h"
#include "wildcat/file_database.h"

namespace quil {
namespace {

// The database keys a file by its name cut to 12; a longer name is not a
// file it holds, and its cut form could be another file's.
constexpr std::size_t kDatabaseNameLength = 12;

// The file moved, or nothing when it kept its place.
std::optional<ReplacedFile> ReplaceOne(Reporter& report, const platform::FileSystem& fs, const Configuration& config, WildcatState& wildcat, std::string_view mask,
                                       const platform::DirEntry& entry, std::uint16_t areaNumber) {
  const std::string prefix = "    * Replaces " + std::string(mask) + ": ";
  const std::string oldFiles = FullDirectoryText(fs, config.oldfiles.View());
  std::optional<std::string> name = FreeOldFilesName(fs, oldFiles, Upper(entry.name));
  if (!name) {
    LogLine(report, prefix + "no free name in OLDFILES for " + entry.name + ", kept");
    return std::nullopt;
  }
  const std::string to = oldFiles + *name;
  MoveResult moved = MoveFile(fs, entry.hostPath, to);
  if (moved.kind != MoveResult::kMoved) {
    LogLine(report, prefix + entry.name + " could not be moved to " + to + ", kept");
    return std::nullopt;
  }
  LogLine(report, prefix + entry.name + " moved to " + to);
  ReplacedFile replaced{entry.name, to};
  if (entry.name.size() <= kDatabaseNameLength)
    replaced.recordRemoved = FoundOrStop(report, wildcat, RemoveFileRecord(report, wildcat, entry.name, areaNumber));
  return replaced;
}

}  // namespace

bool MaskHasPath(std::string_view mask) { return mask.find_first_of(":\\/") != std::string_view::npos; }

bool MaskNamesNothing(std::string_view mask) { return mask.empty() || mask.front() == '*' || mask.front() == '?'; }

std::vector<ReplacedFile> ApplyReplaces(Reporter& report, const platform::FileSystem& fs, const Configuration& config, WildcatState& wildcat, const TicRecord& tic, std::string_view areaDirectory,
                   std::uint16_t areaNumber, std::string_view fileName, std::string_view newFileHost) {
  std::vector<ReplacedFile> replaced;
  for (const Text<80>& mask : tic.replaces) {
    if (MaskHasPath(mask.View())) {
      LogLine(report, "    * Replaces " + mask.Str() + " names a path or a drive: ignored");
      continue;
    }
    if (MaskNamesNothing(mask.View())) {
      LogLine(report, "    * Replaces " + mask.Str() + " starts with a wildcard, it would match any file: ignored");
      continue;
    }
    for (const platform::DirEntry& entry : fs.Find(areaDirectory, mask.View())) {
      if (EqualsIgnoreCase(entry.name, fileName) || fs.SameFile(entry.hostPath, newFileHost)) continue;
      if (std::optional<ReplacedFile> one = ReplaceOne(report, fs, config, wildcat, mask.View(), entry, areaNumber))
        replaced.push_back(std::move(*one));
    }
  }
  return replaced;
}

}  // namespace quil
