// Inbound room: writing TIC files (forwarded files and hatched files).
//
// Forwarded TIC, for the current target of the ForwardTable, in this order
// (every line cut to 79 characters, blanks at its end dropped, ended with
// CR LF):
//    1 "Area " areaName
//    2 "Origin " origin               as received
//    3 "From " sender                 own main address, or AKA n for a target
//                                     whose flags hold "A" + hex digit n > 0
//                                     when that AKA is set
//    4 "To " target address           the current target, as its node line
//                                     names it
//    5 "File " the name the file is sent under (TicRecord::SentName): its
//      own name, also where the BBS area holds it under a DOS name; not cut
//      "Lfile " that name again, when it is no DOS name; not cut
//    6 "Desc " description            left out when there is none
//      every passed-on line           as received, in order (tic_pass_on.h);
//                                     not cut to 79
//    7 "CRC " computedCrc             the CRC worked out here, not the one
//                                     received ("0" for a CRC of 0)
//      "Size " fileSize               the size of the file sent, in bytes (a
//                                     received Size line is never passed on)
//    8 "Created by QUIL v3.51"
//    9 "Path " line                   every received path line, up to the first empty one
//   10 own Path line                  "Path " main seconds "www nnn dd " hh:mm:ss year " GMT"
//   11 "Seenby " address [" " mark]   every received seen-by entry, up to the first
//                                     empty address, but those 12 to 14 list
//   12 "Seenby " AKA                  every AKA, up to the first empty one
//   13 "Seenby " own main address
//   14 "Seenby " target address       every target of the table, the current one too
//   15 "Pw " current target's password
// Every system is listed once in the Seenby lines (compared by the written
// form of its address, one text per system): a received entry that
// repeats an earlier one or names an own address or a target is left out.
//
// Hatch TIC: "Area ", "Origin " + own main address, "From " + own main
// address, "File " + the name without directory, "Desc ", "CRC ", the
// "Created by" line and "Pw " + the hatch password; no Path or Seenby lines.
//
// A value never carries a CR, LF or NUL into a written line: each becomes a
// blank, so no value can start a line of its own in another system's reader.
//
// A forwarded control file is at most kMaxForwardedBytes long. Reading keeps
// every path and seen-by line a file brings (forwarding must know them
// all), but a file with 100,000 seen-by lines must not make QUIL send out
// copies of several megabytes each. Its own lines (the head, its own Path
// line, its AKAs, main address and the targets, the password) are always
// written; received Path lines then received Seenby lines fill what room
// is left, in order, so the seen-by lines go first, and the path lines only
// when even they do not fit. The writer logs one line for a file cut so:
//   "    * " outName " over 1 MB: " n " Seenby and " m " Path lines left out"
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/forward_table.h"
#include "formats/tic_record.h"
#include "platform/file.h"
#include "run/run.h"
#include "text/pictures.h"

namespace quil {

inline constexpr std::string_view kCreatedByLine = "Created by QUIL v3.51";

// A line as written into a control file: cut to 79, line breaks and NUL
// bytes turned into blanks, no blank at its end.
std::string ControlFileLine(std::string_view text);

// The sender address of control files for a target with these flags.
std::string SenderAddress(const Configuration& config, std::string_view targetFlags);

// Seconds to add to the local time for the Path line: a TZ text holding a
// whole number of hours means that many hours; anything else (absent, a
// zone name) the offset that turns the local time of `unixNow` into UTC.
int PathLineOffsetSeconds(std::string_view tzText, std::int64_t unixNow);
// "Path <address> <seconds> Www Nnn dd hh:mm:ss yyyy GMT" for the moment
// `local` + `offsetSeconds`.
std::string OwnPathLine(std::string_view mainAddress, const DateTime& local, int offsetSeconds);
// The same for the run's clock and TZ text.
std::string OwnPathLine(const platform::Clock& clock, const Configuration& config, std::string_view tzText);

// The seen-by set of a forwarded control file (TIC or FLE): every received
// seen-by entry, every configured AKA, the own address, then every target
// of this file, so the receiving systems do not send it to each other;
// each system once.
std::vector<std::string> ForwardSeenByLines(const Configuration& config, const TicRecord& tic,
                                            const ForwardTable& targets);

inline constexpr std::size_t kMaxForwardedBytes = 1024 * 1024;

struct ForwardedLines {
  std::vector<std::string> lines;
  std::size_t seenByLeftOut = 0;
  std::size_t pathLeftOut = 0;
};

// What the forwarded TICs of one received file share, made once for all
// its targets: every line but the sender's ("From") and the password.
struct ForwardTicParts {
  std::vector<std::string> beforeFrom;  // Area, Origin
  std::vector<std::string> afterFrom;   // File to "Created by"
  std::vector<std::string> paths;       // the received Path lines
  std::string ownPath;                  // this system's Path line
  std::vector<std::string> receivedSeenBys;
  std::vector<std::string> ownSeenBys;  // the AKAs, the own address, every target
};
[[nodiscard]] ForwardTicParts ForwardTicPartsOf(const Configuration& config, const TicRecord& tic,
                                                const ForwardTable& targets, std::string_view ownPathLine);

// The forwarded TIC for one target as it is written (CR LF after every
// line), at most `limit` bytes: the shared lines, the target's From line
// after Origin and its Pw line last; the received Path lines that fit
// after every own line, then the received Seenby lines that fit after all
// of those.
struct ForwardedText {
  std::string text;
  std::size_t seenByLeftOut = 0;
  std::size_t pathLeftOut = 0;
};
[[nodiscard]] ForwardedText FitForwardTicText(const ForwardTicParts& parts, const Configuration& config,
                                              const ForwardTarget& target, std::size_t limit = kMaxForwardedBytes);

// The same as lines, for target number `current` (0-based).
ForwardedLines FitForwardTicLines(const Configuration& config, const TicRecord& tic,
                                  const ForwardTable& targets, std::size_t current,
                                  std::string_view ownPathLine, std::size_t limit = kMaxForwardedBytes);
// The log line of a file cut to fit, empty when nothing was left out.
std::string LeftOutLine(std::string_view outName, std::size_t seenByLeftOut, std::size_t pathLeftOut);
inline std::string LeftOutLine(std::string_view outName, const ForwardedLines& fitted) {
  return LeftOutLine(outName, fitted.seenByLeftOut, fitted.pathLeftOut);
}
// head, then as many `paths` as fit, `middle`, as many `seenBys` as fit
// after all paths, and `tail`; own lines always.
ForwardedLines FitLines(std::vector<std::string> head, const std::vector<std::string>& paths,
                        std::vector<std::string> middle, const std::vector<std::string>& seenBys,
                        std::vector<std::string> tail, std::size_t limit);
// The received seen-by lines, each system once and none of the own ones,
// and the own ones (AKAs, main, targets), each system once.
std::vector<std::string> ReceivedSeenByLines(const TicRecord& tic, const Configuration& config,
                                             const ForwardTable& targets);
std::vector<std::string> OwnSeenByLines(const Configuration& config, const ForwardTable& targets);

// The lines of a forwarded TIC for target number `current` (0-based).
std::vector<std::string> ForwardTicLines(const Configuration& config, const TicRecord& tic,
                                         const ForwardTable& targets, std::size_t current,
                                         std::string_view ownPathLine);
// Writes directory + tic.outName for target number `current` (0-based),
// through `claimed` when the caller holds it open (made empty when its
// name was drawn). A file that cannot be created, written or closed is
// returned as the failure, its name as the path (control_file.h).
[[nodiscard]] platform::Status WriteForwardTic(Reporter& report, const platform::FileSystem& fs,
                                               const platform::Clock& clock, const Configuration& config,
                                               std::string_view tzText, std::string_view directory,
                                               const TicRecord& tic, const ForwardTable& targets, std::size_t current,
                                               platform::File claimed = {});
// The same from the shared lines of the received file, for `target`.
[[nodiscard]] platform::Status WriteForwardTic(Reporter& report, const platform::FileSystem& fs,
                                               const Configuration& config, std::string_view directory,
                                               const TicRecord& tic, const ForwardTicParts& parts,
                                               const ForwardTarget& target, platform::File claimed);

struct HatchTic {
  std::string areaName;
  std::string fileName;  // the directory part, if any, is left out
  std::string description;
  std::string crcText;
  std::string password;
};

std::vector<std::string> HatchTicLines(const Configuration& config, const HatchTic& hatch);
// Writes the hatch TIC to `path`; a failure is returned as for
// WriteForwardTic.
[[nodiscard]] platform::Status WriteHatchTicFile(const platform::FileSystem& fs, const Configuration& config,
                                                 std::string_view path, const HatchTic& hatch);

}  // namespace quil
