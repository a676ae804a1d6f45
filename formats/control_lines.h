// Inbound room: reading a control file (TIC or FLE) line by line.
//
// A line ends with CR LF, a lone LF or a lone CR: systems that write their
// control files with Unix or old Mac line ends are read line by line, not
// as one long line. So a value never holds a line end. A NUL byte inside a
// line is read as a blank. A line is kept to its first 255 characters; the
// rest of a longer line is read and dropped.
//
// At least one line is read, so an empty file reads as one empty line; a
// file ending in a line end has no empty line after its last one.
//
// The control file is opened as a regular file without following a link
// (platform/open_regular.h): a link or a FIFO named like a control file is
// not read. Reads come in large blocks; the file stays open until Close(),
// so the caller decides when the control file is closed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/open_regular.h"

namespace quil {

class ControlLineReader {
 public:
  static constexpr std::size_t kMaxLine = 255;

  // Opens the control file; the DOS error number, 0 on success.
  int Open(const platform::FileSystem& fs, std::string_view path);
  bool IsOpen() const { return file_.IsOpen(); }

  // The next line into `line`; false at the end of the file or after a
  // read error (see Error()).
  bool Next(std::string& line);
  // The DOS error number of a failed read, 0 when every read succeeded.
  int Error() const { return error_; }

  // Closes the file; the DOS error number, 6 (invalid handle) when it was
  // never opened.
  int Close();

 private:
  friend std::vector<std::string> SplitControlLines(std::string_view contents);
  bool Fill();

  platform::RegularFile file_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool eof_ = false;
  bool gaveLine_ = false;
  int error_ = 0;
};

// Splits text already in memory by the same rules (tests, FLE helpers).
std::vector<std::string> SplitControlLines(std::string_view contents);

}  // namespace quil
