// What becomes of a processed control file: see dispose.h.
#include "inbound/dispose.h"

#include <string>

#include "inbound/free_name.h"
#include "inbound/intake.h"
#include "inbound/toss_group.h"
#include "platform/dos_error.h"
#include "run/log.h"
#include "text/strings.h"

namespace quil {
namespace {

// Renames the control file to a free name near `wanted`; logs it and
// returns the name used.
std::string RenameKept(Reporter& report, const platform::FileSystem& fs, const std::string& path, std::string_view wanted) {
  auto target = FreeControlFileName(fs, wanted);
  std::string newName = target.value_or(std::string(wanted));
  LogLine(report, "    * Renamed : " + path + " to " + newName);
  int error = target ? fs.Rename(path, newName).Dos() : platform::kDosFileExists;
  if (error != 0)
    LogLine(report, "    * Unable to rename " + path + " - IOResult = " + std::to_string(error));
  return newName;
}

}  // namespace

void DisposeControlFile(Reporter& report, const platform::FileSystem& fs, const platform::Environment& env,
                        const platform::Clock& clock, RunSummary& summary, Intake* pass, TicRecord& tic,
                        std::string_view directory, std::string_view name, bool logDeleted) {
  const bool together = pass != nullptr && pass->commitTogether;
  const std::string path = std::string(directory) + std::string(name);
  ++summary.received;  // every control file taken up ends here
  summary.underWay = false;
  if (tic.rejected) {
    // What a toss of it wrote goes to disk before the control file goes.
    if (together) CommitTossed(report, fs, env, clock, *pass);
    ++summary.refused;
    const std::string wanted = ForceExtension(path, "BFF");
    tic.bffName = RenameKept(report, fs, path, wanted);
    // The Renamed line is cut to 79 like every log line; with long paths
    // the name chosen would not show in it.
    if (tic.bffName.View() != wanted)
      LogLine(report,
              "    * " + JustFileName(wanted) + " already exists - kept as " + JustFileName(tic.bffName.View()));
    return;
  }
  if (together) {
    tic.eraseAtCommit = true;
    tic.deletedLine = logDeleted;
    return;
  }
  ErasePassedOn(report, fs, tic.passedOn);
  EraseAcceptedControlFile(report, fs, directory, name, logDeleted);
}

void ErasePassedOn(Reporter& report, const platform::FileSystem& fs, const std::string& path) {
  if (path.empty()) return;
  int error = fs.Erase(path).Dos();
  if (error != 0 && error != platform::kDosFileNotFound)
    LogLine(report, "    * Unable to erase " + path + " - IOResult = " + std::to_string(error));
}

void EraseAcceptedControlFile(Reporter& report, const platform::FileSystem& fs, std::string_view directory,
                              std::string_view name, bool logDeleted) {
  if (logDeleted) LogLine(report, "    * Deleted : " + std::string(name));
  const std::string path = std::string(directory) + std::string(name);
  int error = fs.Erase(path).Dos();
  if (error == 0 || !fs.Stat(path)) return;
  LogLine(report, "    * Unable to erase " + std::string(name) + " - IOResult = " + std::to_string(error));
  RenameKept(report, fs, path, path);
}

}  // namespace quil
