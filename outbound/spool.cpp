// Each link's copy of a forwarded file: see spool.h.
#include "outbound/spool.h"

#include <optional>

#include "outbound/attach_entry.h"
#include "platform/dos_error.h"
#include "platform/file_system.h"
#include "run/log.h"
#include "text/strings.h"

namespace quil {
namespace {

// Makes a folder no one else has in the spool: `base`, else base + ".1"
// and on; its host path. Empty when none can be made. The folders' names
// are this program's alone, so they are made as spelled: a look-up would
// keep (and watch) the spool's thousands of names for nothing.
std::string ClaimFolder(const platform::FileSystem& fs, const std::string& spool, std::string_view base, int& error) {
  std::string hostSpool = fs.Resolve(spool).value_or(spool);
  if (hostSpool.back() != '/') hostSpool += '/';
  for (int n = 0; n < 1000; ++n) {
    std::string folder = hostSpool + std::string(base);
    if (n > 0) folder += "." + std::to_string(n);
    error = fs.MakeDirectoryAsSpelled(folder).Dos();
    if (error == platform::kDosPathNotFound || error == platform::kDosFileNotFound) {
      // The spool itself is made with its first folder.
      int made = fs.MakeDirectory(spool).Dos();
      if (made != 0 && !fs.DirectoryExists(spool)) {
        error = made;
        return {};
      }
      hostSpool = fs.Resolve(spool).value_or(spool);
      if (hostSpool.back() != '/') hostSpool += '/';
      folder = hostSpool + std::string(base) + (n > 0 ? "." + std::to_string(n) : "");
      error = fs.MakeDirectoryAsSpelled(folder).Dos();
    }
    if (error == 0) return folder;
    if (error != platform::kDosAccessDenied || !fs.DirectoryExists(folder)) return {};  // refused, not taken
  }
  return {};
}

}  // namespace

SpooledCopy SpoolCopy(Reporter& report, const platform::FileSystem& fs, std::string_view outfiles,
                      const std::string& placed, std::string_view ownName, std::string_view base,
                      std::size_t attachLimit) {
  const std::string spool = std::string(outfiles) + std::string(kSpoolFolder) + "/";
  if (attachLimit > 0) {
    // The folder may get a suffix: the longest it can be is what must fit.
    std::string spoolForMailer = MailerPath(fs, spool);
    if (!spoolForMailer.empty() && spoolForMailer.back() != '/') spoolForMailer += '/';
    const std::size_t longest = spoolForMailer.size() + base.size() + 4 + 1 + ownName.size();
    if (longest > attachLimit) {
      LogLine(report, "    * " + spoolForMailer + std::string(base) + "/" + std::string(ownName) +
                          " is sent from its area: its path is too long for an attach");
      return {placed, false};
    }
  }
  int error = 0;
  const std::string folder = ClaimFolder(fs, spool, base, error);
  std::string copy = (folder.empty() ? spool + std::string(base) : folder) + "/" + std::string(ownName);
  if (!folder.empty()) {
    // The folder was just made: the copy's name needs no look-up in it,
    // and its host path is the mailer's.
    copy = folder + "/" + std::string(ownName);
    error = fs.LinkAsSpelled(placed, copy).Dos();
    if (error == platform::kDosNotSameDevice) error = fs.CopyFile(placed, copy).Dos();
    if (error == 0) return {copy, true};
    (void)fs.Erase(copy);
    (void)fs.RemoveDirectory(folder);
  }
  LogLine(report, "    * Unable to spool " + placed + " as " + copy + " - IOResult = " + std::to_string(error) +
                      ", sent from its area");
  return {placed, false};
}

std::string SpoolFolderOf(std::string_view path) {
  const std::size_t name = path.rfind('/');
  if (name == std::string_view::npos || name == 0) return {};
  const std::size_t folder = path.rfind('/', name - 1);
  if (folder == std::string_view::npos || folder == 0) return {};
  const std::size_t spool = path.rfind('/', folder - 1);
  if (spool == std::string_view::npos) return {};
  if (!EqualsIgnoreCase(path.substr(spool + 1, folder - spool - 1), kSpoolFolder)) return {};
  return Upper(path.substr(folder + 1, name - folder - 1));
}

bool IsSpoolCopyOf(const platform::FileSystem& fs, std::string_view linePath, std::string_view placed,
                   std::string_view ownName) {
  if (SpoolFolderOf(linePath).empty() || JustFileName(linePath) != ownName) return false;
  if (fs.SameFile(linePath, placed)) return true;
  std::optional<platform::FileInfo> copy = fs.Stat(linePath), area = fs.Stat(placed);
  return copy && area && copy->device != area->device && copy->size == area->size &&
         copy->mtimeUnix == area->mtimeUnix;
}

}  // namespace quil
