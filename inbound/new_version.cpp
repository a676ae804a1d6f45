// A new version under an old stamp: see new_version.h.
#include "inbound/new_version.h"

#include <optional>
#include <string>

#include "formats/tic_record.h"
#include "inbound/file_crc.h"

namespace quil {

bool IsNewVersion(const platform::FileSystem& fs, ReceivedFile& received, std::string_view receivedCrc,
                  std::string_view copyPath, const platform::FileInfo& copy) {
  if (copy.size != received.checked.size) return true;
  std::string mine(receivedCrc);
  if (mine.empty()) {
    std::optional<std::uint32_t> crc = ComputeOpenFileCrc32(received.file);
    if (!crc) return false;  // unreadable now: the move will find that out
    mine = CrcText(*crc);
  }
  std::optional<std::uint32_t> theirs = ComputeFileCrc32(fs, copyPath);
  return theirs && CrcText(*theirs) != mine;
}

}  // namespace quil
