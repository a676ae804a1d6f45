// Outbound room: the names of control files, drawn from ControlFileCounter.
//
// The counter starts, at the first name of a run, at the MS-DOS packed date
// and time of that moment (7 March 1992 12:34:56 packs to 409429084) and
// grows by one per name. A base name is a two-letter prefix ("TK" for
// forwarded and hatch control files, "WI" for hatches of the full-screen
// form) and the counter's last six decimal digits: TK429084, TK429085.
//
// Six digits, not "characters 2 to 9 of the first nine", which is the same
// for nine-digit counters but drops the changing last digit once the
// counter has ten (from 27 December 2009 on): consecutive files then got
// one name and overwrote control files still waiting for the mailer, and a
// link received another link's password. A name that is already taken in
// the directory (a control file of an earlier run still waiting) is
// skipped by advancing the counter, so a waiting file is never replaced.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "run/run.h"

namespace quil {

struct OutboundState;

// The counter's next value: the packed date and time of now at the first
// call of a run, one more at every later call.
[[nodiscard]] std::int32_t AdvanceControlFileCounter(const platform::Clock& clock, OutboundState& outbound);

// `prefix` + the last six decimal digits of the counter (taken as the
// unsigned 32-bit value, so the dates after 2043 that turn the signed
// counter negative still give six digits).
std::string ControlFileBaseName(std::int32_t counter, std::string_view prefix);

// The next free control-file name in `directory`: base name + `extension`
// (".TIC", ".FLE"), advancing the counter past every name that exists
// there in any case. The name is claimed by creating it, empty and
// exclusively, so the writer that follows fills a file no one else can
// have made meanwhile. Both forwarding and hatching draw their names here. When every
// one of the million names is taken the run stops as for a control file
// that cannot be created (code 2).
std::string NextControlFileName(Reporter& report, const platform::FileSystem& fs, const platform::Clock& clock, OutboundState& outbound, std::string_view directory, std::string_view prefix,
                                std::string_view extension);

// NextControlFileName for a hatch: the base name must be free under every
// extension in `directory` and in each of `alsoAround` (OUTFILES, where the
// forwarded copies wait for the mailer, and the file area), so a hatch never
// takes the name of an earlier one that was refused (TK325158.BFF, .BF0),
// waits under another extension or went on as a forwarded control file.
// An earlier run of the same 2-second tick started its counter where this
// one does: the counter first moves past every counter name (TK or WI and
// six digits) still lying there that is at most kNamesAheadOfTheClock ahead
// of the clock's, so a hatch after one that was tossed in the same tick
// comes after that run's names, not on its first one.
std::string NextUnusedControlFileName(Reporter& report, const platform::FileSystem& fs,
                                      const platform::Clock& clock, OutboundState& outbound,
                                      std::string_view directory, std::string_view prefix,
                                      std::string_view extension,
                                      const std::vector<std::string>& alsoAround = {});

// How far ahead of the clock's packed time a run's counter names may have
// run (one per name: a long run forwarding many files in a short time).
inline constexpr std::uint32_t kNamesAheadOfTheClock = 100000;

// The same, with the claimed file kept open for the writer (one open per
// control file, not two).
struct ClaimedControlFile {
  std::string name;
  platform::File file;
};
[[nodiscard]] ClaimedControlFile ClaimControlFileName(Reporter& report, const platform::FileSystem& fs,
                                                      const platform::Clock& clock, OutboundState& outbound,
                                                      std::string_view directory, std::string_view prefix,
                                                      std::string_view extension);

}  // namespace quil
