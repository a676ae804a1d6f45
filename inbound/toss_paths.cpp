// Full directory texts: see toss_paths.h.
#include "inbound/toss_paths.h"

#include "text/strings.h"

namespace quil {

// Turns a directory text into a full path ending in a separator, so that a file name can be
// appended directly.
std::string FullDirectoryText(const platform::FileSystem& fs, std::string_view directory) {
  std::string out;
  char separator = '/';
  if (platform::FileSystem::IsDosPath(directory)) {
    out = Upper(directory);
    separator = '\\';
  } else if (platform::FileSystem::IsFullPath(directory)) {
    out = std::string(directory);
  } else {
    out = fs.WorkingDirectory();
    if (!directory.empty()) out += "/" + std::string(directory);
  }
  // An ending slash of either kind is kept: "/in/" stays as it is, "/in" becomes "/in/".
  if (out.empty() || (out.back() != '\\' && out.back() != '/')) out += separator;
  return out;
}

}  // namespace quil
