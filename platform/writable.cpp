// Directory write access: see writable.h.
#include "platform/writable.h"

#include <unistd.h>

namespace quil::platform {

bool DirectoryWritable(const FileSystem& fs, std::string_view directory) {
  if (!fs.DirectoryExists(directory)) return false;
  std::optional<std::string> host = fs.ResolveExisting(directory);
  // access also needs X_OK, since making an entry in a directory takes search permission besides
  // write permission. No host path gives false.
  if (!host) host = fs.Resolve(directory);
  return host && ::access(host->c_str(), W_OK | X_OK) == 0;
}

}  // namespace quil::platform
