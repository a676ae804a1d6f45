// Inbound room: a received file, open from its check to its move.
//
// A control file names a file in INFILES that another system sent. What
// is checked (that it is a regular file and no link, its CRC, its size and
// time) and what is tossed must be one file: so the file is opened once,
// without following a link, its facts are taken from that open file, the
// CRC is read through it, and the move compares the placed file with those
// facts (toss_move.h). A name changed to point elsewhere, or contents
// written between the check and the move, are found there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/open_regular.h"

namespace quil {

// The first bytes of a file: enough to tell an archive from a file that
// is none without opening it again.
struct FileHead {
  std::array<unsigned char, 8> bytes{};
  std::size_t size = 0;  // fewer than 8 for a shorter file
};

struct ReceivedFile {
  platform::RegularFile file;
  platform::FileInfo checked;  // size, time, device and inode when it was opened
  // Taken by the CRC's read of the checked file (file_crc.h); nothing
  // before it, or when that read failed.
  std::optional<FileHead> head;
  // Why the last OpenReceivedFile failed (kUnreadable), or the CRC's read
  // of the file: the system's error.
  platform::Status failure;
};

// Why a received file could not be opened.
enum class ReceivedOpen { kOpened, kMissing, kLink, kNotRegular, kUnreadable };

// Opens `path` into `received` and takes its facts.
[[nodiscard]] ReceivedOpen OpenReceivedFile(const platform::FileSystem& fs, std::string_view path,
                                            ReceivedFile& received);

// True when the open file is still the one checked: same device, inode,
// size and modification time.
[[nodiscard]] bool StillAsChecked(const platform::FileInfo& now, const platform::FileInfo& checked);

}  // namespace quil
