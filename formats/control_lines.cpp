// Reading control files line by line: see control_lines.h.
#include "formats/control_lines.h"

#include "platform/dos_error.h"

namespace quil {
namespace {

// Large blocks: a control file is small, but a hostile one need not be.
constexpr std::size_t kBlockSize = 64 * 1024;

}  // namespace

int ControlLineReader::Open(const platform::FileSystem& fs, std::string_view path) {
  pos_ = end_ = 0;
  eof_ = gaveLine_ = false;
  error_ = 0;
  return file_.Open(fs, path);
}

bool ControlLineReader::Fill() {
  if (eof_ || !file_.IsOpen()) {
    eof_ = true;
    return false;
  }
  if (buffer_.size() < kBlockSize) buffer_.resize(kBlockSize);
  std::size_t got = 0;
  int error = file_.Read(buffer_.data(), buffer_.size(), got);
  if (error != 0 || got == 0) {
    error_ = error;
    eof_ = true;
    return false;
  }
  pos_ = 0;
  end_ = got;
  return true;
}

bool ControlLineReader::Next(std::string& line) {
  line.clear();
  bool consumed = false;
  for (;;) {
    if (pos_ == end_ && !Fill()) break;
    char c = buffer_[pos_++];
    consumed = true;
    if (c == '\r') {
      // CR LF is one line end; a CR alone is one too.
      if (pos_ < end_ || Fill()) {
        if (buffer_[pos_] == '\n') ++pos_;
      }
      if (error_ != 0) return false;
      gaveLine_ = true;
      return true;
    }
    if (c == '\n') {
      gaveLine_ = true;
      return true;
    }
    if (line.size() < kMaxLine) line.push_back(c == '\0' ? ' ' : c);
  }
  if (error_ != 0) return false;
  if (consumed || !gaveLine_) {
    gaveLine_ = true;
    return true;
  }
  return false;
}

int ControlLineReader::Close() {
  if (!file_.IsOpen()) return platform::kDosInvalidHandle;
  return file_.Close();
}

std::vector<std::string> SplitControlLines(std::string_view contents) {
  ControlLineReader reader;
  reader.buffer_.assign(contents.begin(), contents.end());
  reader.end_ = reader.buffer_.size();
  std::vector<std::string> lines;
  std::string line;
  while (reader.Next(line)) lines.push_back(line);
  return lines;
}

}  // namespace quil
