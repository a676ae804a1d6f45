// CRC-32 of files and received CRC texts: see file_crc.h.
#include "inbound/file_crc.h"

#include <libdeflate.h>

#include <algorithm>
#include <memory>

#include "formats/tic_record.h"
#include "platform/file.h"
#include "text/strings.h"

namespace quil {
namespace {

constexpr std::size_t kBlockSize = 256 * 1024;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One block for every file of the run: a run reads hundreds of files, and a
// fresh block would be allocated and cleared for each. The program reads
// one file at a time, so one block serves.
unsigned char* Block() {
  static const std::unique_ptr<unsigned char[]> block(new unsigned char[kBlockSize]);
  return block.get();
}

// The CRC of what is left to read of an open file; `head`, when given,
// gets its first bytes, and `failure`, when given, why a read failed.
template <typename Reader>
std::optional<std::uint32_t> CrcOfTheRest(Reader& file, FileHead* head = nullptr,
                                          platform::Status* failure = nullptr) {
  unsigned char* block = Block();
  std::uint32_t crc = 0;
  for (bool first = true;; first = false) {
    std::size_t got = 0;
    if (platform::Status read = file.Read(block, kBlockSize, got); !read.ok()) {
      if (failure != nullptr) *failure = read;
      return std::nullopt;
    }
    if (first && head != nullptr) {
      head->size = std::min(got, head->bytes.size());
      std::copy_n(block, head->size, head->bytes.begin());
    }
    if (got == 0) break;
    crc = libdeflate_crc32(crc, block, got);
  }
  return crc;
}

}  // namespace

std::optional<std::uint32_t> ComputeFileCrc32(const platform::FileSystem& fs, std::string_view path) {
  platform::File file;
  if (!file.Open(fs, path, platform::OpenMode::kRead).ok()) return std::nullopt;
  std::optional<std::uint32_t> crc = CrcOfTheRest(file);
  file.CloseAfterReading();
  return crc;
}

std::optional<std::uint32_t> ComputeOpenFileCrc32(platform::RegularFile& file) {
  if (!file.Rewind().ok()) return std::nullopt;
  return CrcOfTheRest(file);
}

std::optional<std::uint32_t> ComputeReceivedCrc32(ReceivedFile& received) {
  received.head.reset();
  if (platform::Status rewound = received.file.Rewind(); !rewound.ok()) {
    received.failure = rewound;
    return std::nullopt;
  }
  FileHead head;
  std::optional<std::uint32_t> crc = CrcOfTheRest(received.file, &head, &received.failure);
  if (crc) received.head = head;
  return crc;
}

std::optional<std::string> ComputeFileCrc(const platform::FileSystem& fs, std::string_view path) {
  auto crc = ComputeFileCrc32(fs, path);
  if (!crc) return std::nullopt;
  return CrcText(*crc);
}

std::optional<std::uint32_t> ParseCrcText(std::string_view text) {
  std::string trimmed = Trim(text);
  std::size_t first = trimmed.find_first_not_of('0');
  std::string_view digits =
      first == std::string::npos ? std::string_view() : std::string_view(trimmed).substr(first);
  if (digits.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    int d = HexDigit(c);
    if (d < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint32_t>(d);
  }
  return value;
}

bool CrcMatches(std::string_view received, std::string_view computed) {
  auto a = ParseCrcText(received);
  auto b = ParseCrcText(computed);
  return a && b && *a == *b;
}

}  // namespace quil
