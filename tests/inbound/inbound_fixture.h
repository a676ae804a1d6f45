// Test support for the inbound room: a run over a temporary tree with
// INFILES (in/), OUTFILES (out/) and a small set of node lines, and helpers
// to write TIC files and read what the processing logged and showed.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "formats/tic_record.h"
#include "run/configuration.h"
#include "tests/support/run_fixture.h"

namespace quil::test {

// A node line of an area.
inline NodeLink Link(std::string_view area, std::string_view address, std::string_view password,
                     std::string_view flags, bool crc = false) {
  NodeLink link;
  link.EditArea().areaName = area;
  link.address = address;
  link.password = password;
  link.flags = flags;
  link.EditArea().crcCheck = crc;
  link.EditArea().wcAreaNumber = "7";
  return link;
}

// TIC text from lines, each ended with CR LF.
inline std::string TicText(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (std::string_view line : lines) {
    out.append(line);
    out.append("\r\n");
  }
  return out;
}

struct InboundFixture : RunFixture {
  InboundFixture() {
    MakeDir("in");
    MakeDir("out");
    Configuration& c = run->config;
    c.infiles = Path("in") + "/";
    c.outfiles = Path("out") + "/";
    c.origZone = "1";
    c.netNode = "234/5";
    run->tzText = "0";
    run->nodeLinks = {
        Link("UTILS", "1:234/6", "SECRET", "*"),
        Link("UTILS", "1:234/7", "PW7", "&"),
        Link("UTILS", "1:234/8", "PW8", "C"),
        Link("CHECKED", "1:234/6", "SECRET", "*", true),
    };
  }

  std::string In(std::string_view name) const { return Path("in/" + std::string(name)); }
  void WriteIn(std::string_view name, std::string_view bytes) const { WriteFile(In(name), bytes); }

  // An accepted-looking TIC for FOO.ZIP from 1:234/6 in UTILS, with extra
  // lines after the standard ones.
  static std::string GoodTic(std::string_view area = "UTILS", std::string_view file = "FOO.ZIP",
                             std::string_view extra = "") {
    return "Area " + std::string(area) + "\r\nOrigin 1:234/6\r\nFrom 1:234/6\r\nFile " +
           std::string(file) + "\r\nDesc A test file\r\n" + std::string(extra) + "Pw secret\r\n";
  }

  // Log lines after the first `skip` ones.
  std::vector<std::string> LogFrom(std::size_t skip = 0) const {
    auto lines = LogLines();
    return std::vector<std::string>(lines.begin() + static_cast<long>(std::min(skip, lines.size())),
                                    lines.end());
  }

  // Text and colour in the ActivityWindow (its text area begins at screen
  // column 7, row 8).
  std::string WindowText(int row, int col, std::size_t length) const {
    return ScreenText(row + 7, col + 6, length);
  }
  std::uint8_t WindowAttr(int row, int col) const { return run->screen.At(row + 7, col + 6).attr; }
};

}  // namespace quil::test
