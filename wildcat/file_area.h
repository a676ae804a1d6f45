// BBS system files room: FILEAREA.DAT, the list of the BBS's file areas.
//
// Record k (from 0) of FILEAREA.DAT, 303 bytes, describes file area k + 1.
// QUIL uses one field of it:
//
//   offset  width                    field
//   31      length byte + up to 255  areaPath (directory of the area,
//                                    ending in a backslash)
//
// Tossing and hatching open the file, read the one record they need and
// close it again for every file they handle, holding no lock: the BBS may
// have the file open on other nodes. This room only reads FILEAREA.DAT.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/file.h"
#include "text/text.h"

namespace quil {

struct Run;

struct FileAreaRecord {
  static constexpr std::size_t kSize = 303;
  static constexpr std::size_t kAreaPathAt = 31;

  std::array<std::uint8_t, kSize> bytes{};

  // The directory as stored in FILEAREA.DAT (case and form kept).
  Text<255> AreaPath() const;
};

enum class FileAreaStatus {
  kOk,
  kCannotPosition,  // no record n - 1 to position to (n below 1)
  kCannotRead,      // the record is not there (n beyond the last) or unreadable
};

inline constexpr std::string_view kCannotPositionMessage =
    "Unable to position to the correct file area number!!";
inline constexpr std::string_view kCannotReadMessage = "Unable to read the correct file area record!!";

// The open FILEAREA.DAT.
class FileArea {
 public:
  // Opens WILDCAT directory + FILEAREA.DAT; when it cannot be opened, shows
  // "* ERROR * " at row 21, column 3 and "FILEAREA.DAT does NOT exist IN
  // the WILDCAT! directory!! " at column 13 of the screen (not logged) and
  // stops the run with code 1.
  static FileArea Open(Run& run);

  // Reads the record of area number n (counted from 1).
  FileAreaStatus Read(long n, FileAreaRecord& record);
  void Close() { file_.CloseAfterReading(); }

 private:
  platform::File file_;
};

inline FileArea OpenFileArea(Run& run) { return FileArea::Open(run); }
inline FileAreaStatus ReadFileArea(FileArea& area, long n, FileAreaRecord& record) {
  return area.Read(n, record);
}

// The area number of an area number text: a decimal number, or 0 (which no
// record has) for anything else, as the BBS's own conversion gives.
long AreaNumberOf(std::string_view text);

// Opens FILEAREA.DAT, reads area n's record and closes the file. When the
// record cannot be positioned to or read, shows "* ERROR * " and the
// message in the ActivityWindow (or on the screen when the windows are not
// open) at `row`, columns 3 and 13, logs the message and stops the run with
// code 1.
FileAreaRecord ReadFileAreaOrStop(Run& run, long n, int row);

}  // namespace quil
