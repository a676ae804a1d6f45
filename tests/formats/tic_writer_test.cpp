// Writing forwarded and hatch TIC files: the line layout, the own Path line
// and its time-zone offset, and what a full disk does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/control_lines.h"
#include "formats/tic_parse.h"
#include "formats/tic_writer.h"
#include "tests/inbound/inbound_fixture.h"

namespace quil {
namespace {

using test::InboundFixture;

TEST(OwnPathLine, TheSixthOfJanuary1992) {
  DateTime local{1992, 1, 6, 17, 0, 0, 0, 1};
  EXPECT_EQ(OwnPathLine("1:234/5", local, 0), "Path 1:234/5 694717200 Mon Jan 06 17:00:00 1992 GMT");
  // The offset is added to the local time: 7 hours back from midnight.
  DateTime nextDay{1992, 1, 7, 0, 0, 0, 0, 2};
  EXPECT_EQ(OwnPathLine("1:234/5", nextDay, -7 * 3600),
            "Path 1:234/5 694717200 Mon Jan 06 17:00:00 1992 GMT");
  // Over a year's end and a leap day.
  EXPECT_EQ(OwnPathLine("2:1/1", DateTime{2023, 12, 31, 22, 30, 5, 0, 0}, 5 * 3600),
            "Path 2:1/1 1704079805 Mon Jan 01 03:30:05 2024 GMT");
  EXPECT_EQ(OwnPathLine("2:1/1", DateTime{2024, 2, 29, 0, 0, 0, 0, 4}, 0),
            "Path 2:1/1 1709164800 Thu Feb 29 00:00:00 2024 GMT");
}

TEST(OwnPathLine, TimeZoneText) {
  const std::int64_t now = 1709649000;  // 2024-03-05 14:30:00 UTC
  EXPECT_EQ(PathLineOffsetSeconds("-7", now), -7 * 3600);
  EXPECT_EQ(PathLineOffsetSeconds("5", now), 5 * 3600);
  EXPECT_EQ(PathLineOffsetSeconds("+3", now), 3 * 3600);
  EXPECT_EQ(PathLineOffsetSeconds("0", now), 0);
  // A zone name or nothing: the system's own offset, so the stamp is true GMT.
  int system = platform::Clock::UtcOffsetSecondsAt(now);
  EXPECT_EQ(PathLineOffsetSeconds("", now), system);
  EXPECT_EQ(PathLineOffsetSeconds("Europe/Berlin", now), system);
  EXPECT_EQ(PathLineOffsetSeconds("EST5EDT", now), system);
  EXPECT_EQ(PathLineOffsetSeconds("-", now), system);
}

TicRecord ForwardedRecord() {
  TicRecord tic;
  tic.areaName = "UTILS";
  tic.origin = "1:234/6";
  tic.from = "1:234/6";
  tic.fileName = "FOO.ZIP";
  tic.description = "A test file";
  tic.crcText = "00a1b2c3";
  tic.computedCrc = "A1B2C3";
  tic.pathLines = {"1:234/6 694717200 Mon Jan 06 17:00:00 1992 GMT"};
  tic.seenBy = {{"1:234/6", ""}, {"1:234/9", "X"}};
  return tic;
}

ForwardTable Targets() {
  return {{"1:234/10", "PWTEN", ""}, {"1:234/11", "PW11", "A2"}, {"1:234/12", "PW12", "AF"}};
}

TEST(ForwardTic, FifteenLineLayout) {
  Configuration config;
  config.origZone = "1";
  config.netNode = "234/5";
  config.akaTable[0] = "2:345/6";
  config.akaTable[1] = "3:456/7";
  const std::vector<std::string> want = {
      "Area UTILS",
      "Origin 1:234/6",
      "From 3:456/7",  // the current target asks for AKA 2
      "To 1:234/11",   // the current target
      "File FOO.ZIP",
      "Desc A test file",
      "CRC A1B2C3",  // the computed CRC, not the one received
      "Size 0",      // the record's size
      "Created by QUIL v3.51",
      "Path 1:234/6 694717200 Mon Jan 06 17:00:00 1992 GMT",
      "Path OWN",
      "Seenby 1:234/6",  // no blank without a mark
      "Seenby 1:234/9 X",
      "Seenby 2:345/6",
      "Seenby 3:456/7",
      "Seenby 1:234/5",
      "Seenby 1:234/10",
      "Seenby 1:234/11",
      "Seenby 1:234/12",
      "Pw PW11",
  };
  EXPECT_EQ(ForwardTicLines(config, ForwardedRecord(), Targets(), 1, "Path OWN"), want);

  // AKA 15 is not set: the own main address stands in.
  auto third = ForwardTicLines(config, ForwardedRecord(), Targets(), 2, "Path OWN");
  EXPECT_EQ(third[2], "From 1:234/5");
  EXPECT_EQ(third[3], "To 1:234/12");
  EXPECT_EQ(third.back(), "Pw PW12");
  // A0 asks for the main address by name.
  ForwardTable own = Targets();
  own[1].flags = "*A0";
  EXPECT_EQ(ForwardTicLines(config, ForwardedRecord(), own, 1, "Path OWN")[2], "From 1:234/5");
}

// A tosser comparing seen-by texts takes a system listed twice, or with a
// blank after it, for two; each system is listed once, by its numbers.
TEST(ForwardTic, EachSystemOnceInTheSeenbyLines) {
  Configuration config;
  config.origZone = "1";
  config.netNode = "234/5";
  config.akaTable[0] = "2:345/6";
  config.akaTable[1] = "1:234/5";  // an AKA that repeats the main address
  TicRecord tic = ForwardedRecord();
  // The sender lists this system (it was the sender's target), an AKA, a
  // target, one system twice and another with a blank mark.
  tic.seenBy = {{"1:234/6", ""}, {"1:234/5", ""}, {"2:345/6", "X"}, {"1:234/10", ""},
                {"1:234/6", "Y"}, {"1:234/8", " "}};
  const std::vector<std::string> want = {"Seenby 1:234/6",  "Seenby 1:234/8",  "Seenby 2:345/6",
                                         "Seenby 1:234/5",  "Seenby 1:234/10", "Seenby 1:234/11",
                                         "Seenby 1:234/12"};
  EXPECT_EQ(ForwardSeenByLines(config, tic, Targets()), want);
  std::vector<std::string> seenBy;
  for (const std::string& line : ForwardTicLines(config, tic, Targets(), 0, "Path OWN"))
    if (line.rfind("Seenby ", 0) == 0) seenBy.push_back(line);
  EXPECT_EQ(seenBy, want);
}

// No written line ends in a blank: a keyword without a value stands alone,
// or (Desc, which a TIC may leave out) is not written.
TEST(ForwardTic, NoLineEndsInABlank) {
  Configuration config;
  config.origZone = "1";
  config.netNode = "234/5";
  struct Case {
    const char* what;
    std::string description, computedCrc, password;
    std::vector<std::string> expected;  // lines that must be there
    std::vector<std::string> absent;    // prefixes that must not
  } cases[] = {
      {"blanks after the description", "A test file   ", "A1B2C3", "PW", {"Desc A test file"}, {}},
      {"a description cut at a blank", std::string(74, 'd') + " more", "A1B2C3", "PW",
       {"Desc " + std::string(74, 'd')}, {}},
      {"no description", "", "A1B2C3", "PW", {}, {"Desc"}},
      {"the CRC of an empty file", "x", "", "PW", {"CRC 0"}, {}},
      {"a link without a password", "x", "A1B2C3", "", {"Pw"}, {}},
  };
  for (const Case& c : cases) {
    TicRecord tic = ForwardedRecord();
    tic.description = c.description;
    tic.computedCrc = c.computedCrc;
    const ForwardTable targets = {{"1:234/10", c.password, ""}};
    std::vector<std::string> lines = ForwardTicLines(config, tic, targets, 0, "Path OWN");
    for (const std::string& line : lines) {
      EXPECT_FALSE(line.empty()) << c.what;
      if (!line.empty()) {
        EXPECT_NE(line.back(), ' ') << c.what << ": '" << line << "'";
      }
      for (const std::string& prefix : c.absent) EXPECT_NE(line.rfind(prefix, 0), 0u) << c.what << ": " << line;
    }
    for (const std::string& line : c.expected)
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << c.what << ": " << line;
  }
}

TEST(ForwardTic, ListsEndAtTheirFirstEmptyEntryAndKeepEverythingBefore) {
  Configuration config;
  config.origZone = "1";
  config.netNode = "234/5";
  TicRecord tic = ForwardedRecord();
  tic.pathLines.clear();
  tic.seenBy.clear();
  for (int i = 0; i < 30; ++i) tic.pathLines.emplace_back("1:1/" + std::to_string(i));
  tic.pathLines.emplace_back("");
  tic.pathLines.emplace_back("1:9/9 after the empty one");
  for (int i = 0; i < 250; ++i) tic.seenBy.push_back({"1:2/" + std::to_string(i), ""});
  ForwardTable targets;
  for (int i = 0; i < 120; ++i) targets.push_back({"1:3/" + std::to_string(i), "P", ""});
  targets.push_back({"", "", ""});
  targets.push_back({"1:3/999", "P", ""});

  auto lines = ForwardTicLines(config, tic, targets, 0, "Path OWN");
  std::size_t paths = 0, seen = 0;
  for (const auto& line : lines) {
    paths += line.rfind("Path 1:1/", 0) == 0;
    seen += line.rfind("Seenby ", 0) == 0;
    EXPECT_EQ(line.find("after the empty one"), std::string::npos);
    EXPECT_EQ(line.find("1:3/999"), std::string::npos);
  }
  EXPECT_EQ(paths, 30u);
  EXPECT_EQ(seen, 250u + 1 + 120);
}

// A file that brings 100,000 seen-by lines is passed on within 1 MB: its
// own lines always, the received path lines, then the seen-by lines that
// still fit; with less room the path lines go too.
TEST(ForwardTic, AForwardedFileStaysWithinItsLimit) {
  Configuration config;
  config.origZone = "1";
  config.netNode = "234/5";
  config.akaTable[0] = "2:5/5";
  TicRecord tic = ForwardedRecord();
  tic.seenBy.clear();
  for (int i = 0; i < 100000; ++i) tic.seenBy.push_back({"1:2/" + std::to_string(i), ""});
  for (int i = 0; i < 40; ++i) tic.pathLines.emplace_back("1:1/" + std::to_string(i) + " 694717200");
  const ForwardTable targets = Targets();
  auto bytes = [](const std::vector<std::string>& lines) {
    std::size_t n = 0;
    for (const auto& line : lines) n += line.size() + 2;
    return n;
  };
  auto count = [](const std::vector<std::string>& lines, std::string_view prefix) {
    std::size_t n = 0;
    for (const auto& line : lines) n += line.rfind(prefix, 0) == 0;
    return n;
  };

  ForwardedLines full = FitForwardTicLines(config, tic, targets, 0, "Path OWN");
  EXPECT_LE(bytes(full.lines), kMaxForwardedBytes);
  EXPECT_GT(bytes(full.lines), kMaxForwardedBytes - 30);
  EXPECT_EQ(full.pathLeftOut, 0u);
  EXPECT_EQ(count(full.lines, "Path 1:"), 41u);
  EXPECT_EQ(count(full.lines, "Seenby 1:2/") + full.seenByLeftOut, 100000u);
  EXPECT_GT(full.seenByLeftOut, 0u);
  // The own lines close the file, whole: AKA, main address, every target, password.
  std::vector<std::string> tail(full.lines.end() - 6, full.lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Seenby 2:5/5", "Seenby 1:234/5", "Seenby 1:234/10",
                                            "Seenby 1:234/11", "Seenby 1:234/12", "Pw PWTEN"}));
  EXPECT_EQ(LeftOutLine("TK000001.TIC", full),
            "    * TK000001.TIC over 1 MB: " + std::to_string(full.seenByLeftOut) + " Seenby and 0 Path lines left out");

  // Room for the own lines and a few path lines only.
  ForwardedLines tight = FitForwardTicLines(config, tic, targets, 0, "Path OWN", 500);
  EXPECT_LE(bytes(tight.lines), 500u);
  EXPECT_EQ(tight.seenByLeftOut, 100000u);
  EXPECT_GT(tight.pathLeftOut, 0u);
  EXPECT_EQ(count(tight.lines, "Path OWN"), 1u);
  EXPECT_EQ(tight.lines.back(), "Pw PWTEN");

  // A file within the limit loses nothing and logs nothing.
  ForwardedLines small = FitForwardTicLines(config, ForwardedRecord(), targets, 0, "Path OWN");
  EXPECT_EQ(small.lines, ForwardTicLines(config, ForwardedRecord(), targets, 0, "Path OWN"));
  EXPECT_EQ(LeftOutLine("X.TIC", small), "");
}

TEST(ForwardTic, LinesAreCutAndCarryNoBreaks) {
  Configuration config;
  config.origZone = "1";
  config.netNode = "234/5";
  TicRecord tic = ForwardedRecord();
  tic.description = std::string("harmless\rPw X\nmore\0", 19) + std::string(70, 'd');
  auto lines = ForwardTicLines(config, tic, Targets(), 0, "Path OWN");
  EXPECT_EQ(lines[5], ("Desc " + std::string("harmless Pw X more ", 19) + std::string(70, 'd')).substr(0, 79));
  for (const auto& line : lines) {
    EXPECT_LE(line.size(), 79u);
    EXPECT_EQ(line.find_first_of(std::string("\r\n\0", 3)), std::string::npos);
  }
}

TEST(ForwardTic, WrittenFileReadsBack) {
  InboundFixture f;
  f.run->config.akaTable[0] = "2:345/6";
  TicRecord tic = ForwardedRecord();
  tic.outName = "TK429084.TIC";
  ASSERT_TRUE(WriteForwardTic(*f.run, f.run->fs, f.run->clock, f.run->config, f.run->tzText,
                              f.run->config.outfiles.View(), tic, Targets(), 0)
                  .ok());

  std::string bytes = test::ReadFile(f.Path("out/TK429084.TIC"));
  // The fixture's clock stands at 2024-03-05 14:30:00 and TZ is "0".
  EXPECT_NE(bytes.find("\r\nPath 1:234/5 1709649000 Tue Mar 05 14:30:00 2024 GMT\r\n"), std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - 10), "Pw PWTEN\r\n");

  TicRecord back;
  for (const auto& line : SplitControlLines(bytes)) ParseTicLine(line, back, "1");
  EXPECT_EQ(back.areaName.Str(), "UTILS");
  EXPECT_EQ(back.from.Str(), "1:234/5");
  EXPECT_EQ(back.crcText.Str(), "A1B2C3");
  EXPECT_EQ(back.password.Str(), "PWTEN");
  ASSERT_EQ(back.PathCount(), 2u);
  ASSERT_EQ(back.SeenByCount(), 2u + 1 + 1 + 3);
  EXPECT_EQ(back.seenBy[1].mark.Str(), "X");
}

TEST(ForwardTic, FailuresAreReturnedWithTheControlFilesName) {
  InboundFixture f;
  TicRecord tic = ForwardedRecord();
  tic.outName = "TK000001.TIC";
  // A directory that is not there.
  const platform::Status uncreated = WriteForwardTic(*f.run, f.run->fs, f.run->clock, f.run->config, f.run->tzText,
                                                     f.Path("nowhere") + "/", tic, Targets(), 0);
  EXPECT_EQ(uncreated.Dos(), platform::kDosPathNotFound);
  EXPECT_EQ(uncreated.Path(), f.Path("nowhere") + "/TK000001.TIC");
  // A full disk: every write fails after the file was created.
  ASSERT_EQ(symlink("/dev/full", f.Path("out/TK000001.TIC").c_str()), 0);
  const platform::Status unwritten = WriteForwardTic(*f.run, f.run->fs, f.run->clock, f.run->config, f.run->tzText,
                                                     f.run->config.outfiles.View(), tic, Targets(), 0);
  EXPECT_FALSE(unwritten.ok());
  EXPECT_EQ(unwritten.Path(), f.run->config.outfiles.Str() + "TK000001.TIC");
}

TEST(HatchTic, EightLinesWithoutPathOrSeenby) {
  Configuration config;
  config.origZone = "1";
  config.netNode = "234/5";
  HatchTic hatch{"UTILS", "C:\\FILES\\NEW.ZIP", "Brand new", "1F2E", "HATCHPW"};
  const std::vector<std::string> want = {
      "Area UTILS",      "Origin 1:234/5", "From 1:234/5",          "File NEW.ZIP",
      "Desc Brand new", "CRC 1F2E",       "Created by QUIL v3.51", "Pw HATCHPW",
  };
  EXPECT_EQ(HatchTicLines(config, hatch), want);

  InboundFixture f;
  ASSERT_TRUE(WriteHatchTicFile(f.run->fs, f.run->config, f.In("TK000001.TIC"), hatch).ok());
  std::string expected;
  for (const auto& line : want) expected += line + "\r\n";
  EXPECT_EQ(test::ReadFile(f.In("TK000001.TIC")), expected);
}

}  // namespace
}  // namespace quil
