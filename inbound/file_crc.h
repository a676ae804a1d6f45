// Inbound room: the CRC-32 of a file and the check of a received CRC.
//
// The CRC is the standard one of the ZIP format (reflected polynomial
// 0xEDB88320, start value all ones, result complemented), computed by
// libdeflate, which folds the data with carry-less multiplication where the
// processor has it: several times zlib's speed, and the CRC of every
// received file is a large share of a toss. The file is read in large
// blocks; the block size does not change the result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "inbound/received_file.h"
#include "platform/file_system.h"
#include "platform/open_regular.h"

namespace quil {

// The CRC-32 of the whole file; nothing when it cannot be opened or read.
std::optional<std::uint32_t> ComputeFileCrc32(const platform::FileSystem& fs, std::string_view path);
// The CRC-32 of an open file, read from its start; nothing on a read error.
std::optional<std::uint32_t> ComputeOpenFileCrc32(platform::RegularFile& file);
// The same of the received file, whose head it keeps (received.head); a
// failed read leaves its error in received.failure.
std::optional<std::uint32_t> ComputeReceivedCrc32(ReceivedFile& received);
// The same as a CrcText.
std::optional<std::string> ComputeFileCrc(const platform::FileSystem& fs, std::string_view path);

// A received CRC text read as a hexadecimal number: blanks around it,
// letter case and leading zeros do not matter ("00a1b2c3" is 0xA1B2C3).
// The empty text is 0, the CrcText of 0. Nothing for a text that is not a
// hexadecimal number of at most 32 bits.
std::optional<std::uint32_t> ParseCrcText(std::string_view text);

// True when the received CRC text names the same value as the computed
// CrcText. Peers write the CRC in eight digits with leading zeros, or in
// lower case; comparing the texts would refuse those intact files.
bool CrcMatches(std::string_view received, std::string_view computed);

}  // namespace quil
