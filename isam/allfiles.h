// Indexed file engine room: what the table tool needs to know of the BBS's
// file database ALLFILES beyond its shape (create.h): the six-bit packing
// of key 1 (the file name) and a one-line description of a record. The
// program's own record and key building lives with the file database;
// this is the tool's small copy of key 1, kept apart from the engine.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quil::isam {

// Packs a text into n bytes, six bits per character, most significant bit
// first: "!".."_" (33..95) give their code minus 32, "a".."z" pack as
// "A".."Z", every other character gives 0. A partly filled last byte is
// completed with zero bits; bytes left over are zero.
[[nodiscard]] std::string PackSixBit(std::string_view text, std::size_t n);

// Key 1 of a file name: the name cut to 12 characters, padded with
// character 0 to 12, packed into 9 bytes.
[[nodiscard]] std::string FileNameKey(std::string_view fileName);

// "NAME  area N  SIZE bytes  [uploader]  description" of a stored record
// (the first bytes of a chained record; shorter input reads as zeros).
[[nodiscard]] std::string DescribeFileRecord(std::string_view record);

}  // namespace quil::isam
