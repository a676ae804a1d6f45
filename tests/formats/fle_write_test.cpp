// Writing forwarded FLE files: the exact lines, the sender rule, and the
// file on disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/fle_write.h"
#include "tests/inbound/inbound_fixture.h"

namespace quil {
namespace {

using Lines = std::vector<std::string>;

struct FleWriteFixture : ::testing::Test, test::InboundFixture {
  TicRecord tic;
  FleWriteFixture() {
    tic.areaName = "UTILS";
    tic.fileName = "FOO.ZIP";
    tic.description = "A test file";
    tic.origin = "1:234/6";
    tic.from = "1:234/6";
    tic.password = "SECRET";         // the received password goes nowhere
    tic.pathLines = {"1:234/6 1 x"};  // no path lines in an FLE file
    tic.crcText = "1234";
    tic.computedCrc = "ABCD";       // nor a CRC
    tic.seenBy = {{"1:234/6", ""}, {"1:234/9", "X"}, {"", ""}, {"1:234/99", ""}};
    tic.outName = "TK429084.FLE";
  }
};

TEST_F(FleWriteFixture, ExactLinesForEachTarget) {
  run->config.akaTable[0] = "1:234/50";
  run->config.akaTable[1] = "2:99/50";
  const ForwardTable targets = {{"1:234/7", "PW7", "F"}, {"1:234/8", "PW8", "FA2"}, {"1:234/9", "", "FA"}};
  // 1:234/9, received with a mark, is a target too: it is listed once.
  const Lines tail = {"Seenby 1:234/6",  "Seenby 1:234/50", "Seenby 2:99/50", "Seenby 1:234/5",
                      "Seenby 1:234/7", "Seenby 1:234/8",  "Seenby 1:234/9"};
  struct Case {
    std::size_t current;
    const char* fromLine;
  };
  const Case cases[] = {
      {0, "From: 1:234/5 PW7"},
      {1, "From: 2:99/50 PW8"},  // A2: the second AKA
      {2, "From: 1:234/5"},      // "A" without a digit; an empty password leaves no blank
  };
  for (const Case& c : cases) {
    Lines want = {"Area: UTILS", "FOO.ZIP", "A test file", "Origin: 1:234/6", c.fromLine, "Created by QUIL v3.51"};
    want.insert(want.end(), tail.begin(), tail.end());
    EXPECT_EQ(ForwardFleLines(run->config, tic, targets, c.current), want) << c.current;
  }
}

TEST_F(FleWriteFixture, AkaWithoutValueFallsBackToTheMainAddress) {
  const ForwardTable targets = {{"1:234/7", "PW7", "FA3"}};
  EXPECT_EQ(ForwardFleLines(run->config, tic, targets, 0)[4], "From: 1:234/5 PW7");
}

TEST_F(FleWriteFixture, LinesAreCutAndCannotBreak) {
  tic.description = std::string(70, 'd') + "\r\nPw EVIL" + std::string(20, 'e');
  const ForwardTable targets = {{"1:234/7", "PW7", "F"}};
  Lines lines = ForwardFleLines(run->config, tic, targets, 0);
  EXPECT_EQ(lines[2].size(), 79u);
  EXPECT_EQ(lines[2].find('\r'), std::string::npos);
  EXPECT_EQ(lines[2].find('\n'), std::string::npos);
}

TEST_F(FleWriteFixture, WritesTheFileWithCrLf) {
  const ForwardTable targets = {{"1:234/7", "PW7", "F"}};
  test::WriteFile(Path("out/TK429084.FLE"), "an older file of that name is replaced");
  ASSERT_TRUE(WriteForwardFle(*run, run->fs, run->config, run->config.outfiles.View(), tic, targets, 0).ok());
  std::string want;
  for (const std::string& line : ForwardFleLines(run->config, tic, targets, 0)) want += line + "\r\n";
  EXPECT_EQ(test::ReadFile(Path("out/TK429084.FLE")), want);
}

TEST_F(FleWriteFixture, AnUncreatableFileIsReturnedWithItsName) {
  const ForwardTable targets = {{"1:234/7", "PW7", "F"}};
  const platform::Status written =
      WriteForwardFle(*run, run->fs, run->config, Path("missing") + "/", tic, targets, 0);
  EXPECT_FALSE(written.ok());
  EXPECT_EQ(written.Path(), Path("missing") + "/" + tic.outName.Str());
}

}  // namespace
}  // namespace quil
