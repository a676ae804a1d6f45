// Indexed file engine room: key 1 and record lines for the table tool
// (see allfiles.h). Record offsets: file size 4, file name 8 (text of 12),
// uploader 48 (text of 25), description 74 (text of 60), long description
// length 135, area number 143.
#include "isam/allfiles.h"

#include <cstdint>

namespace quil::isam {

namespace {

int Code6(unsigned char c) {
  if (c >= 33 && c <= 95) return c - 32;
  if (c >= 97 && c <= 122) return c - 64;
  return 0;
}

std::string TextAt(std::string_view record, std::size_t at, std::size_t capacity) {
  if (at >= record.size()) return "";
  std::size_t n = static_cast<unsigned char>(record[at]);
  if (n > capacity) n = capacity;
  return std::string(record.substr(at + 1, n));
}

std::uint32_t NumberAt(std::string_view record, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) {
    std::size_t p = at + static_cast<std::size_t>(i);
    v = (v << 8) | (p < record.size() ? static_cast<unsigned char>(record[p]) : 0u);
  }
  return v;
}

}  // namespace

std::string PackSixBit(std::string_view text, std::size_t n) {
  std::string out(n, '\0');
  std::size_t bit = 0;
  for (unsigned char c : text) {
    if (bit >= n * 8) break;
    int code = Code6(c);
    for (int b = 5; b >= 0 && bit < n * 8; --b, ++bit) {
      if (code & (1 << b)) out[bit / 8] = static_cast<char>(out[bit / 8] | (0x80 >> (bit % 8)));
    }
  }
  return out;
}

std::string FileNameKey(std::string_view fileName) {
  std::string padded(fileName.substr(0, 12));
  padded.resize(12, '\0');
  return PackSixBit(padded, 9);
}

std::string DescribeFileRecord(std::string_view record) {
  std::string line = TextAt(record, 8, 12);
  line.resize(12, ' ');
  line += "  area " + std::to_string(NumberAt(record, 143, 2));
  line += "  " + std::to_string(static_cast<std::int32_t>(NumberAt(record, 4, 4))) + " bytes";
  std::string uploader = TextAt(record, 48, 25);
  if (!uploader.empty()) line += "  [" + uploader + "]";
  std::string description = TextAt(record, 74, 60);
  if (!description.empty()) line += "  " + description;
  std::uint32_t longLength = NumberAt(record, 135, 2);
  if (longLength != 0) line += "  (+" + std::to_string(longLength) + " bytes long description)";
  return line;
}

}  // namespace quil::isam
