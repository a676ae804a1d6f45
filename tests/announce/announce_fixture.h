// Announcements tests: a run frozen at 7 March 1992, 12:34:56, with the own
// address 1:234/56 and INMAIL in a temporary directory, and the expected
// bytes of packets built from literal field values (not by the writer).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "announce/announce_record.h"
#include "announce/announce_record.h"
#include "announce/announce_state.h"
#include "platform/clock.h"
#include "run/run.h"
#include "tests/support/temp_dir.h"

namespace quil::test {

using namespace std::string_literals;

// A 16-bit little-endian number.
inline std::string W(std::uint16_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// The packet header of the frozen moment, to the own address 1:234/56.
inline std::string ExpectedPacketHeader(std::uint16_t origZone, std::uint16_t origNet,
                                        std::uint16_t origNode, std::string password = "") {
  password.resize(8, '\0');
  return W(origNode) + W(56) + W(1992) + W(2) + W(7) + W(12) + W(34) + W(56) + W(0) + W(2) +
         W(origNet) + W(234) + "\x91\x03"s + password + W(origZone) + W(1) +
         std::string(20, '\0');
}

// The packed message header of the frozen moment, to 234/56.
inline std::string ExpectedMessageHeader(std::uint16_t origNet, std::uint16_t origNode) {
  return W(2) + W(origNode) + W(56) + W(origNet) + W(234) + W(0) + W(0) + "07 Mar 92  12:34:56\0"s;
}

class AnnounceTest : public ::testing::Test {
 protected:
  TempDir dir;
  quil::Run run{platform::Environment(), dir.path()};
  AnnounceState announce;
  AnnounceList announcements;

  void SetUp() override {
    std::filesystem::create_directories(dir.Sub("inmail"));
    DateTime moment;
    moment.year = 1992; moment.month = 3; moment.day = 7;
    moment.hour = 12; moment.minute = 34; moment.second = 56;
    run.clock = platform::Clock::Frozen(moment);
    run.config.inmail = dir.Sub("inmail/");
    run.config.origZone = "1";
    run.config.netNode = "234/56";
    run.tzText = "0";
  }

  // The MSGID serial of the n-th message (from 0) of a run that starts
  // without a serial file: the clock's seconds, then one more each.
  std::string Serial(int n = 0) const {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08x",
                  static_cast<unsigned>(run.clock.NowUnix() + n));
    return digits;
  }

  // Names of the files in INMAIL, sorted.
  std::vector<std::string> InmailNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Sub("inmail")))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Inmail(const std::string& name) const { return ReadFile(dir.Sub("inmail/" + name)); }
  std::string Log() const { return ReadFile(dir.Sub("QUIL.LOG")); }

  static AnnounceRecord Record(std::string_view postToArea, std::string_view origin,
                               std::string_view fileName, std::string_view size,
                               std::string_view description) {
    AnnounceRecord r;
    r.areaName = "QUILNET";
    r.postToArea = postToArea;
    r.origin = origin;
    r.fileName = fileName;
    r.size = size;
    r.date = "3/7/92";
    r.description = description;
    return r;
  }
};

}  // namespace quil::test
