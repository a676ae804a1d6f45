// Test support for the outbound room: a run over a temporary tree with
// OUTFILES (o/), OUTBOUND (outbound/), MAIL (mail/) and a passthrough
// directory (p/) holding the file being forwarded (short names, so that a
// file's path and its control file's path fit one 71-character subject), the own address
// 1:234/5 and the clock frozen at 7 March 1992 12:34:56, when control
// files are named TK429084, TK429085, ...
#pragma once

#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "formats/tic_record.h"
#include "outbound/outbound_state.h"
#include "run/configuration.h"
#include "tests/support/run_fixture.h"

namespace quil::test {

inline const DateTime k1992{1992, 3, 7, 12, 34, 56, 0, 6};

inline NodeLink OutLink(std::string_view area, std::string_view address, std::string_view password,
                     std::string_view flags) {
  NodeLink link;
  link.EditArea().areaName = area;
  link.address = address;
  link.password = password;
  link.flags = flags;
  link.EditArea().wcAreaNumber = "P";
  return link;
}

struct OutboundFixture : RunFixture {
  OutboundState outbound;
  explicit OutboundFixture(OutboundMode mode = OutboundMode::kBinkley,
                           const DateTime& now = k1992, platform::Environment env = {})
      : RunFixture(std::move(env), now) {
    for (const char* dir : {"o", "outbound", "mail", "p"}) MakeDir(dir);
    Configuration& c = run->config;
    c.outfiles = Path("o") + "/";
    c.outbound = Path("outbound") + "/";
    c.mail = Path("mail") + "/";
    c.origZone = "1";
    c.netNode = "234/5";
    c.outboundMode = mode;
    run->tzText = "0";
    // Tests that meet a held busy flag should not wait long for it.
    outbound.busyWaitMs = 200;
    outbound.busyRetryMs = 20;
    Write("p/FOO.ZIP", "the file");
  }

  // A received TIC for p/FOO.ZIP in UTILS from 1:234/6, tossed into
  // the passthrough directory.
  TicRecord Tic() const {
    TicRecord tic;
    tic.areaName = "UTILS";
    tic.origin = "1:234/6";
    tic.from = "1:234/6";
    tic.fileName = "FOO.ZIP";
    tic.description = "A test file";
    tic.computedCrc = "1234ABCD";
    tic.wcAreaNumber = "P";
    tic.destinationDirectory = Path("p") + "/";
    return tic;
  }

  std::string FilePath() const { return Path("p/FOO.ZIP"); }
  std::string Out(std::string_view name) const { return Path("o/" + std::string(name)); }

  // Names of the entries of a directory under the tree, sorted, without
  // the ".keep" the fixture puts there.
  std::vector<std::string> Names(std::string_view rel) const;

  // Log lines that begin with `prefix`.
  std::vector<std::string> LogWith(std::string_view prefix) const {
    std::vector<std::string> out;
    for (const std::string& line : LogLines())
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }
};


// Sets a file's modification time `secondsAgo` before `now` (Unix time).
inline void AgeFile(const std::string& hostPath, std::int64_t now, long secondsAgo) {
  struct timeval times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(now - secondsAgo);
  times[0].tv_usec = times[1].tv_usec = 0;
  ::utimes(hostPath.c_str(), times);
}

}  // namespace quil::test
