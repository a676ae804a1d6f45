// Platform room, internal: small helpers on host paths and stat results
// shared by the file-system and file code. Not for use outside platform/.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace quil::platform::host {

// dir + "/" + name, without doubling a '/' that dir already ends with.
std::string Join(std::string_view dir, std::string_view name);
// The directory part of a host path ("/a/b/c" -> "/a/b", "/a/b/" -> "/a",
// "/x" -> "/", "x" -> "."), for telling "file not found" from "path not
// found".
std::string Parent(std::string_view hostPath);
// The DOS error for a failed call on `hostPath`: ENOENT becomes 3 rather
// than 2 when the directory part is missing too.
int ErrorFor(int err, const std::string& hostPath);

// DOS read-only: the file has no write bit at all. Checked by the program
// itself, not left to the kernel, so it holds for root too.
inline bool IsReadOnlyMode(mode_t mode) { return (mode & 0222) == 0; }
FileInfo InfoFromStat(const struct stat& st);

}  // namespace quil::platform::host
