// Inbound room: the FILE_ID.DIZ of a received archive.
//
// Archives on BBSes carry their own description in a member FILE_ID.DIZ;
// when a TIC brings no long description, that text is the one the file
// database gets. The archive is read in place, member by member, and
// nothing is ever written to disk. Every cost is bounded, as the archive
// comes from the network: at most kDizEntryLimit members are looked at,
// at most kDizByteLimit bytes of the member are read (a member that
// unpacks to a gigabyte costs 64 KiB), and only formats whose members can
// be skipped without unpacking them are read (zip, lha, rar), without
// outer compression. An archive of another format, a damaged or encrypted
// one, or no archive at all is simply not read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "inbound/received_file.h"
#include "platform/file.h"

namespace quil {

inline constexpr std::size_t kDizEntryLimit = 300;
inline constexpr std::size_t kDizByteLimit = 64 * 1024;

struct DizText {
  std::string bytes;   // at most kDizByteLimit
  bool cut = false;    // the member is longer
};

// False when the file's first bytes show it is none of the archives read
// here, nor a program that may be a self-extracting one.
[[nodiscard]] bool MayBeArchive(const FileHead& head);

// The FILE_ID.DIZ member (any letter case, at the archive's top) of the
// archive open in `archive`, read from its start; nothing when there is
// none or the archive cannot be read.
[[nodiscard]] std::optional<DizText> ReadFileIdDiz(platform::File& archive);

}  // namespace quil
