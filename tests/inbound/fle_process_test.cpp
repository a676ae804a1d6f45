// Processing received FLE files: the accepted road with what it hands to
// tossing, every refusal with its log lines and window places, and the
// disposal of the FLE file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "inbound/fle_process.h"
#include "run/log.h"
#include "run/windows.h"
#include "tests/inbound/inbound_fixture.h"

namespace quil {
namespace {

using test::TicText;
using Lines = std::vector<std::string>;

// 19 bytes; WhatTossingIsGiven expects this length as the file size.
constexpr const char* kFileBytes = "the file's contents";

// Log lines are written whole.
std::string Cut79(std::string_view line) { return std::string(line); }

// What the processing handed to tossing.
struct Tossed {
  int calls = 0;
  TicRecord tic;
  NodeLink accepted;
  // Starts as a word no test expects, so an empty password handed over can be told from a toss
  // that was never called.
  std::string filePassword = "unset";
  bool refuse = false;  // the toss refuses the file, as a duplicate would
};

struct FleFixture : ::testing::Test, test::InboundFixture {
  WildcatState wildcat;
  Tossed tossed;
  // The lambda captures this and writes to the member, so it keeps working after Reset puts a
  // fresh Tossed in place.
  TossOperation toss = [this](quil::Run&, TicRecord& tic, const NodeLink& accepted, std::string_view pw,
                              ReceivedFile&) {
    ++tossed.calls;
    tossed.tic = tic;
    tossed.accepted = accepted;
    tossed.filePassword = pw;
    // Set on the caller's record after the copy was taken: the processing sees the refusal, while
    // tossed.tic keeps the state in which it was handed over.
    if (tossed.refuse) tic.rejected = true;
  };

  // The accepted link's files come to its own inbox, here INFILES: an FLE
  // in the shared INFILES is refused.
  FleFixture() {
    OpenWindows(*run);
    run->config.inboxes = {Inbox{"1:234/6", run->config.infiles}};
  }

  std::string InDir() const { return run->config.infiles.Str(); }
  void Process() { ProcessInboundFles(*run, "", toss); }
  // Removes the log so that LogLines holds the lines of the next case only, and takes back a
  // refusal set through tossed.refuse.
  void Reset() {
    std::filesystem::remove(Path("QUIL.LOG"));
    tossed = Tossed{};
  }

  // The first six lines count by position: area, file, description, origin, sender with password,
  // creator. The tail therefore starts at line seven, where Seenby and Pw lines may stand.
  static std::string GoodFle(std::string_view fromLine = "From: 1:234/6 SECRET",
                             std::string_view fileLine = "FOO.ZIP", std::string_view tail = "") {
    return "Area: UTILS\r\n" + std::string(fileLine) + "\r\nA test file\r\nOrigin: 1:234/6\r\n" +
           std::string(fromLine) + "\r\nCreated by QUIL v3.51\r\n" + std::string(tail);
  }

  Lines Started(std::string_view name) const {
    return {std::string(kBlankLogLine), " Start Processing : " + std::string(name)};
  }
  // The Working WITH line is expected twice here but once in the password refusals: the first
  // comes before the sender is checked, the second only after it is accepted.
  Lines Accepted(std::string_view name) const {
    Lines all = Started(name);
    all.insert(all.end(), {"    * Working WITH : FOO.ZIP", "    * Working WITH : FOO.ZIP",
                           " Finished processing : " + std::string(name), "    * Deleted : " + std::string(name)});
    return all;
  }
  // middle holds the lines between the start and the finish, the part that differs by reason. The
  // new name is cut at the last dot, so TK000001.FLE becomes TK000001.BFF.
  Lines Refused(std::string_view name, const Lines& middle) const {
    Lines all = Started(name);
    all.insert(all.end(), middle.begin(), middle.end());
    all.push_back(" Finished processing : " + std::string(name));
    std::string stem(name.substr(0, name.rfind('.')));
    all.push_back(Cut79("    * Renamed : " + InDir() + std::string(name) + " to " + InDir() + stem + ".BFF"));
    return all;
  }
};

// The refusal's reason first, then the area, the sender and the masked password.
Lines NoMatch(std::string_view reason, std::string_view area, std::string_view from, std::string_view maskedPw) {
  return {"    *  " + std::string(reason), "    *  AREA = " + std::string(area),
          "    *  NET/NODE = " + std::string(from), "    *  PASSWORD = " + std::string(maskedPw)};
}

Lines Join(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(FleFixture, AcceptedFilesAreTossedAndErased) {
  struct Case {
    const char* what;
    std::string fle;
    const char* from;
  };
  // The bare form shows that keywords are optional and that 234/6 becomes 1:234/6. In the last
  // case three passwords are given and only the final one is right, so acceptance proves that it
  // replaced the others.
  const Case cases[] = {
      {"as the program writes it", GoodFle(), "1:234/6"},
      {"bare lines, zone added", "utils\r\nfoo.zip\r\nA test file\r\n234/6\r\n234/6 secret\r\n\r\n", "1:234/6"},
      {"FILE keyword and blank", GoodFle("From: 1:234/6 SECRET", "FILE FOO.ZIP"), "1:234/6"},
      {"FILE: keyword", GoodFle("From: 1:234/6 SECRET", "FILE: FOO.ZIP"), "1:234/6"},
      {"password from a Pw line", GoodFle("From: 1:234/6", "FOO.ZIP", "Pw secret\r\n"), "1:234/6"},
      {"a later Pw line wins", GoodFle("From: 1:234/6 WRONG", "FOO.ZIP", "Pw WRONG2\r\nPw SECRET\r\n"), "1:234/6"},
  };
  WriteIn("foo.zip", kFileBytes);  // found case-blind
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    WriteIn("TK000001.FLE", c.fle);
    Process();
    EXPECT_EQ(LogLines(), Accepted("TK000001.FLE"));
    // Stops the test here on failure, as the recorded fields below mean nothing without a toss.
    ASSERT_EQ(tossed.calls, 1);
    EXPECT_EQ(tossed.tic.from.Str(), c.from);
    EXPECT_EQ(tossed.accepted.address.Str(), "1:234/6");
    EXPECT_FALSE(test::Exists(In("TK000001.FLE")));
    EXPECT_FALSE(test::Exists(In("TK000001.BFF")));
  }
}

TEST_F(FleFixture, WhatTossingIsGiven) {
  // Set on the sender's link, not in the FLE file, to show that the accepted link supplies the
  // area number of the record.
  run->nodeLinks[0].wcAreaNumber = "12";
  WriteIn("FOO.ZIP", kFileBytes);
  std::string description(70, 'w');
  // The only blank is at index 40, so the short description expected below is 41 characters long:
  // forty letters and the blank itself, not a cut inside the second word.
  description.replace(40, 1, " ");
  // The Brag line merely fills the sixth place. After it, an address counts with or without the
  // Seenby keyword, and a mark after the address is put in upper case.
  WriteIn("TK000001.FLE", "Area: UTILS\r\nFOO.ZIP\r\n" + description +
                              "\r\nOrigin: 234/9\r\nFrom: 1:234/6 SECRET\r\nBrag: hello\r\n"
                              "Seenby 1:234/9\r\n1:234/6 x\r\nSeenby 2:5/6\r\n");
  Process();
  ASSERT_EQ(tossed.calls, 1);
  const TicRecord& t = tossed.tic;
  EXPECT_EQ(t.areaName.Str(), "UTILS");
  EXPECT_EQ(t.fileName.Str(), "FOO.ZIP");
  EXPECT_EQ(t.description.Str(), description);
  EXPECT_EQ(t.shortDescription.Str(), description.substr(0, 41));
  // The file says 234/9; the zone is added to the origin as it is to the sender.
  EXPECT_EQ(t.origin.Str(), "1:234/9");
  EXPECT_EQ(t.password.Str(), "SECRET");
  EXPECT_EQ(t.wcAreaNumber.Str(), "12");
  EXPECT_EQ(t.fileSize, static_cast<std::int32_t>(std::string(kFileBytes).size()));
  EXPECT_NE(t.fileTime, 0u);
  // No CRC travels with an FLE file, and none is worked out.
  EXPECT_TRUE(t.computedCrc.Empty());
  EXPECT_TRUE(t.crcText.Empty());
  EXPECT_TRUE(t.pathLines.empty());
  Lines seen;
  for (const SeenByEntry& s : t.seenBy) seen.push_back(s.address.Str() + "|" + s.mark.Str());
  EXPECT_EQ(seen, (Lines{"1:234/9|", "1:234/6|X", "2:5/6|"}));
  // The control password travels in the record only; the separate password argument stays empty.
  EXPECT_EQ(tossed.filePassword, "");
  EXPECT_FALSE(run->flags.nothingProcessed);
}

TEST_F(FleFixture, NothingAfterTheSixthLineGivesNoSeenBy) {
  WriteIn("FOO.ZIP", kFileBytes);
  // Three ways to end: right after line six, with one blank line more, and with the last CR LF
  // missing. None may produce an empty seen-by entry.
  for (const std::string& fle : {GoodFle(), GoodFle() + "\r\n", GoodFle().substr(0, GoodFle().size() - 2)}) {
    Reset();
    WriteIn("TK000001.FLE", fle);
    Process();
    ASSERT_EQ(tossed.calls, 1);
    // The message is evaluated only when the expectation fails, that is when seenBy has an entry,
    // so front() is never called on an empty list.
    EXPECT_TRUE(tossed.tic.seenBy.empty()) << tossed.tic.seenBy.front().address.Str();
  }
}

// Each refusal's log lines, and its reason on standard error too (a run
// under a mailer or a timer has no screen), with the echo and the file.
TEST_F(FleFixture, EveryRefusalWithItsLogLines) {
  struct Case {
    const char* what;
    std::string fle;
    Lines middle;
  };
  std::string err;
  run->standardError = [&err](std::string_view text) { err += text; };
  const Case cases[] = {
      {"file missing", GoodFle("From: 1:234/6 SECRET", "BAR.ZIP"),
       {"    * BAR.ZIP does NOT exist IN Inbound FILE area!"}},
      {"lower-case keyword stays in the name", GoodFle("From: 1:234/6 SECRET", "file: FOO.ZIP"),
       {"    *  FOO.ZIP does NOT exist IN Inbound FILE area!"}},
      {"no file name at all", GoodFle("From: 1:234/6 SECRET", ""), {"    *  does NOT exist IN Inbound FILE area!"}},
      {"a path out of INFILES", GoodFle("From: 1:234/6 SECRET", "../OUTSIDE.TXT"),
       {"    * OUTSIDE.TXT does NOT exist IN Inbound FILE area!"}},
      {"empty FLE file", "", {"    *  does NOT exist IN Inbound FILE area!"}},
      {"sender linked without * or &", GoodFle("From: 1:234/8 PW8"),
       Join({"    * Working WITH : FOO.ZIP", "    * We DO NOT accept files from this system: 1:234/8"},
            NoMatch("The node line of 1:234/8 in area UTILS has no * flag: it sends no files", "UTILS", "1:234/8", "P**"))},
      {"sender linked with & only", GoodFle("From: 1:234/7 PW7"),
       Join({"    * Working WITH : FOO.ZIP"}, NoMatch("1:234/7 is a passive (&) link of area UTILS: it sends no files", "UTILS", "1:234/7", "P**"))},
      {"no password", GoodFle("From: 1:234/6"), Join({"    * Working WITH : FOO.ZIP"}, NoMatch("Wrong password from 1:234/6 for area UTILS", "UTILS", "1:234/6", ""))},
      {"wrong password", GoodFle("From: 1:234/6 SECREX"),
       Join({"    * Working WITH : FOO.ZIP"}, NoMatch("Wrong password from 1:234/6 for area UTILS", "UTILS", "1:234/6", "S*****"))},
      // The password is not trimmed: a second blank makes it another one.
      {"password after two blanks", GoodFle("From: 1:234/6  SECRET"),
       Join({"    * Working WITH : FOO.ZIP"}, NoMatch("Wrong password from 1:234/6 for area UTILS", "UTILS", "1:234/6", " ******"))},
      {"file stops after line 2", "Area: UTILS\r\nFOO.ZIP\r\n",
       Join({"    * Working WITH : FOO.ZIP"}, NoMatch("Unknown node: 1: has no node line in area UTILS", "UTILS", "1:", ""))},
  };
  WriteIn("FOO.ZIP", kFileBytes);
  Write("OUTSIDE.TXT", "not to be touched");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    WriteIn("TK000001.FLE", c.fle);
    err.clear();
    Process();
    EXPECT_EQ(LogLines(), Refused("TK000001.FLE", c.middle));
    // The reason is the refusal line (the sender check's first of four).
    const std::string& reason = c.middle.size() > 1 ? c.middle[c.middle.size() - 4] : c.middle.back();
    const std::size_t start = reason.find_first_not_of(" *");
    EXPECT_NE(err.find(reason.substr(start)), std::string::npos) << err;
    EXPECT_EQ(err.rfind("quil: ", 0), 0u) << err;
    EXPECT_EQ(tossed.calls, 0);
    EXPECT_FALSE(test::Exists(In("TK000001.FLE")));
    EXPECT_EQ(test::ReadFile(In("TK000001.BFF")), c.fle);
    std::filesystem::remove(In("TK000001.BFF"));
  }
  EXPECT_EQ(test::ReadFile(Path("OUTSIDE.TXT")), "not to be touched");
  EXPECT_EQ(test::ReadFile(In("FOO.ZIP")), kFileBytes);
}

TEST_F(FleFixture, MissingFileEndsTheReadingAtOnce) {
  // The named file is missing: nothing after line 2 is taken.
  WriteIn("TK000001.FLE", GoodFle("From: 1:234/6 SECRET", "BAR.ZIP", "Seenby 1:234/9\r\n"));
  // Calls the single-file function with a record of its own, since a refused file never reaches
  // the toss that would have copied it.
  TicRecord tic;
  ProcessInboundFle(*run, "TK000001.FLE", tic, toss);
  EXPECT_TRUE(tic.rejected);
  EXPECT_EQ(tic.fileName.Str(), "BAR.ZIP");
  EXPECT_TRUE(tic.description.Empty());
  EXPECT_TRUE(tic.from.Empty());
  EXPECT_TRUE(tic.seenBy.empty());
  EXPECT_EQ(tic.bffName.Str(), InDir() + "TK000001.BFF");
}

TEST_F(FleFixture, RefusedByTossingIsRenamed) {
  WriteIn("FOO.ZIP", kFileBytes);
  WriteIn("TK000001.FLE", GoodFle());
  // Occupies the usual name, so the refusal has to take BF0, with the last letter replaced by a
  // digit, and leave the older file untouched.
  WriteIn("TK000001.BFF", "an older refusal");
  tossed.refuse = true;
  Process();
  EXPECT_EQ(tossed.calls, 1);
  Lines log = LogLines();
  // Guards the indexes below, which count back from the end of the log.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3], " Finished processing : TK000001.FLE");
  EXPECT_EQ(log[log.size() - 2], Cut79("    * Renamed : " + InDir() + "TK000001.FLE to " + InDir() + "TK000001.BF0"));
  EXPECT_EQ(log.back(), "    * TK000001.BFF already exists - kept as TK000001.BF0");
  EXPECT_EQ(test::ReadFile(In("TK000001.BFF")), "an older refusal");
  EXPECT_EQ(test::ReadFile(In("TK000001.BF0")), GoodFle());
}

TEST_F(FleFixture, UnopenableFleIsLeftWhereItIs) {
  // The search found it, but it cannot be opened (gone by the time it is).
  TicRecord tic;
  // No such file was written, so opening it fails. It is neither renamed nor erased, and the log
  // has no finishing line.
  ProcessInboundFle(*run, "TK000001.FLE", tic, toss);
  EXPECT_EQ(LogLines(), (Lines{std::string(kBlankLogLine), " Start Processing : TK000001.FLE",
                               "    * Unable to open TK000001.FLE"}));
  EXPECT_EQ(WindowText(8, 30, 27), "Unable TO open TK000001.FLE");
  EXPECT_EQ(WindowText(3, 2, 10), std::string(10, ' ')) << "the window is cleared";
  EXPECT_FALSE(test::Exists(In("TK000001.BFF")));
  EXPECT_FALSE(run->flags.nothingProcessed);
}

TEST_F(FleFixture, WindowTextsAtTheirPlaces) {
  WriteIn("FOO.ZIP", kFileBytes);
  WriteIn("TK000001.FLE", GoodFle("From: 1:234/8 PW8"));
  run->screen.Write(21, 1, std::string(80, '#'), 0x07);  // below the ActivityWindow
  ProcessInboundFles(*run, "", toss);
  EXPECT_EQ(WindowText(3, 2, 25), "Processing : TK000001.FLE");
  EXPECT_EQ(WindowAttr(3, 2), 0x1E);
  EXPECT_EQ(WindowAttr(3, 15), 0x1F);
  const std::string noMatch = "    *  The node line of 1:234/8 in area UTILS has no * flag: it sends no files";
  EXPECT_EQ(WindowText(5, 15, 52), noMatch.substr(0, 52));
  EXPECT_EQ(WindowText(6, 15, 19), "    *  AREA = UTILS");
  EXPECT_EQ(WindowText(7, 15, 25), "    *  NET/NODE = 1:234/8");
  EXPECT_EQ(WindowText(8, 15, 21), "    *  PASSWORD = P**");
  // Screen rows 15 to 22, columns 2 to 79 were cleared before the four
  // lines: the refusal line shown on window row 8 (screen row 15) is gone.
  EXPECT_EQ(WindowText(8, 36, 20), std::string(20, ' '));
  EXPECT_EQ(ScreenText(21, 1, 80), "#" + std::string(78, ' ') + "#");
  EXPECT_EQ(run->screen.At(21, 2).attr, 0x1F);

  WriteIn("TK000002.FLE", GoodFle("From: 1:234/6 SECRET", "GONE.ZIP"));
  ProcessInboundFles(*run, "", toss);
  EXPECT_EQ(WindowText(5, 15, 51), "    * GONE.ZIP does NOT exist IN Inbound FILE area!");
  EXPECT_EQ(WindowText(8, 15, 10), std::string(10, ' ')) << "the window is cleared for each FLE";
}

TEST_F(FleFixture, HatchRunsStillLogTheDeletion) {
  run->flags.hatchCommandLine = true;
  // Points the hatch directory at the inbound directory, where the test puts both files.
  run->hatch.directory = Path("in") + "/";
  WriteIn("FOO.ZIP", kFileBytes);
  WriteIn("WI000001.FLE", GoodFle());
  Process();
  EXPECT_EQ(LogLines(), Accepted("WI000001.FLE"));
  EXPECT_FALSE(run->flags.fromDatabase) << "an FLE file never names a file of the database";
}

TEST_F(FleFixture, EveryFleOnceInNameOrderAndNothingElse) {
  WriteIn("FOO.ZIP", kFileBytes);
  WriteIn("TK000002.FLE", GoodFle());
  // Names a missing file, so one run covers an accepted and a refused FLE, and the refusal does
  // not stop the run.
  WriteIn("tk000001.fle", GoodFle("From: 1:234/6 SECRET", "BAR.ZIP"));
  WriteIn("TK000003.TIC", "Area UTILS\r\n");
  Process();
  Lines log = LogLines();
  Lines starts;
  for (const std::string& line : log)
    if (line.rfind(" Start Processing : ", 0) == 0) starts.push_back(line.substr(20));
  EXPECT_EQ(starts, (Lines{"TK000002.FLE", "tk000001.fle"}));  // byte order: upper case first
  EXPECT_TRUE(test::Exists(In("TK000003.TIC")));
  // The stem keeps its lower case; only the extension is replaced.
  EXPECT_TRUE(test::Exists(In("tk000001.BFF")));
  EXPECT_FALSE(test::Exists(In("TK000002.FLE")));

  // Clears the log, so that an empty one afterwards proves the second run found no FLE file.
  Reset();
  Process();  // the renamed file is not taken up again
  EXPECT_TRUE(LogLines().empty());
}

TEST_F(FleFixture, NoFleFileLeavesNothingProcessed) {
  Process();
  EXPECT_TRUE(run->flags.nothingProcessed);
  // Without an FLE file not even the blank line that opens each entry is logged.
  EXPECT_TRUE(LogLines().empty());
}

}  // namespace
}  // namespace quil
