// Checked lines: the file format of the small records QUIL keeps beside
// QUIL.LOG (the run journal, the announcement queue), which must survive a
// kill in the middle of a write.
//
// Text lines, appended only. Each is
//
//   CCCCCCCC<TAB>field<TAB>field...<CR><LF>
//
// CCCCCCCC is the CRC-32 (eight lower-case hexadecimal digits) of
// everything after the first TAB up to the line end. A line whose CRC does
// not match, or that has no line end, is what a kill in the middle of a
// write leaves: it is skipped, and the lines after it (written by a later
// run, which starts on a fresh line) still count. Fields never hold a TAB,
// CR or LF: they are blanked on writing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/file_system.h"

namespace quil {

// One line for `fields`, with its CRC and CR LF.
[[nodiscard]] std::string CheckedLine(const std::vector<std::string>& fields);

struct CheckedLines {
  std::vector<std::vector<std::string>> lines;  // the fields of every line that checks
  bool damaged = false;     // some line did not check, or the last had no line end
  bool endsTorn = false;    // the file ends without a line end: append "\r\n" first
  int error = 0;            // the DOS error of the read (2 for a file that is not there)
};

// Reads the file at `path`.
[[nodiscard]] CheckedLines ReadCheckedLines(const platform::FileSystem& fs, std::string_view path);

// Appends checked lines to a file: one write per call, the file opened (and
// made when missing) at the first. A file that ended in a torn line gets a
// line end first, so the torn line stays alone and the new one checks.
class CheckedLineAppender {
 public:
  CheckedLineAppender() = default;
  // `endsTorn` as ReadCheckedLines found the file.
  CheckedLineAppender(const platform::FileSystem& fs, std::string path, bool endsTorn)
      : fs_(&fs), path_(std::move(path)), needsLineEnd_(endsTorn) {}

  // The failed step with the system's errno kept, so the stop can say
  // why ("No space left on device") beside the DOS number.
  [[nodiscard]] platform::Status Append(const std::vector<std::string>& fields);
  // Several lines in one write.
  [[nodiscard]] platform::Status AppendAll(const std::vector<std::vector<std::string>>& lines);
  [[nodiscard]] platform::Status Sync();   // success when nothing was appended yet
  [[nodiscard]] platform::Status Close();  // likewise
  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  const platform::FileSystem* fs_ = nullptr;
  std::string path_;
  platform::File file_;
  bool needsLineEnd_ = false;
};

}  // namespace quil
