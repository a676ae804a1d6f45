// Checked lines: see checked_lines.h.
#include "run/checked_lines.h"

#include <libdeflate.h>

#include <cassert>
#include <optional>

#include "platform/file.h"

namespace quil {
namespace {

std::uint32_t Crc(std::string_view text) { return libdeflate_crc32(0, text.data(), text.size()); }

// The loop runs one step past the end so that the last field is closed too: "a", tab, tab, "b"
// gives three fields, the middle one empty.
std::vector<std::string> SplitTabs(std::string_view text) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '\t') {
      fields.emplace_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return fields;
}

// The fields of one line, or nothing when it does not check.
std::optional<std::vector<std::string>> CheckedFields(std::string_view line) {
  // Eight digits, the tab and at least one body byte make ten; testing the size first keeps
  // line[8] in range.
  if (line.size() < 10 || line[8] != '\t') return std::nullopt;
  std::uint32_t stored = 0;
  for (char c : line.substr(0, 8)) {
    // Upper-case digits are refused, as CheckedLine writes only lower case.
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    stored = stored * 16 + static_cast<std::uint32_t>(digit);
  }
  std::string_view body = line.substr(9);
  if (Crc(body) != stored) return std::nullopt;
  return SplitTabs(body);
}

}  // namespace

std::string CheckedLine(const std::vector<std::string>& fields) {
  // Eight hex digits and a tab, the body, CR LF: made in place.
  constexpr std::size_t kCrcField = 9;
  // Counts a tab for each field, one more than is used: "ab" and "c" reserve 16 bytes for a line
  // of 15.
  std::size_t size = kCrcField + 2;
  for (const std::string& field : fields) size += field.size() + 1;
  std::string line(kCrcField, ' ');
  line.reserve(size);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += '\t';
    // A tab kept here would read back as two fields, and a CR LF would end the line early.
    for (char c : fields[i]) line += c == '\t' || c == '\r' || c == '\n' ? ' ' : c;
  }
  // Taken before CR LF is added, because the reader cuts the line end off before it checks the
  // body.
  std::uint32_t crc = Crc(std::string_view(line).substr(kCrcField));
  static constexpr char kHex[] = "0123456789abcdef";
  // Filled from the right, lowest four bits first, so a small CRC keeps its leading zeros.
  for (int i = 7; i >= 0; --i, crc >>= 4) line[static_cast<std::size_t>(i)] = kHex[crc & 0xF];
  line[8] = '\t';
  line += "\r\n";
  return line;
}

platform::Status CheckedLineAppender::Append(const std::vector<std::string>& fields) { return AppendAll({fields}); }

platform::Status CheckedLineAppender::AppendAll(const std::vector<std::vector<std::string>>& lines) {
  assert(fs_ != nullptr && "an appender is made for a file");
  if (lines.empty()) return {};
  if (!file_.IsOpen()) {
    if (platform::Status opened = file_.OpenAppend(*fs_, path_, true); !opened.ok()) return opened;
  }
  std::string bytes = needsLineEnd_ ? "\r\n" : "";
  for (const std::vector<std::string>& fields : lines) bytes += CheckedLine(fields);
  if (platform::Status written = file_.Write(bytes); !written.ok()) return written;
  needsLineEnd_ = false;
  return {};
}

platform::Status CheckedLineAppender::Sync() { return file_.IsOpen() ? file_.Sync() : platform::Status(); }

platform::Status CheckedLineAppender::Close() { return file_.IsOpen() ? file_.Close() : platform::Status(); }

CheckedLines ReadCheckedLines(const platform::FileSystem& fs, std::string_view path) {
  CheckedLines out;
  std::string contents;
  out.error = platform::ReadWholeFile(fs, path, contents).Dos();
  if (out.error != 0) return out;
  std::size_t pos = 0;
  while (pos < contents.size()) {
    std::size_t end = contents.find("\r\n", pos);
    if (end == std::string::npos) {
      out.damaged = out.endsTorn = true;
      break;
    }
    std::optional<std::vector<std::string>> fields =
        CheckedFields(std::string_view(contents).substr(pos, end - pos));
    pos = end + 2;
    if (fields)
      out.lines.push_back(std::move(*fields));
    else
      out.damaged = true;
  }
  return out;
}

}  // namespace quil
