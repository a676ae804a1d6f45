// Processing received TICs: every refusal with its exact log lines, the
// accepted road, the window texts, and the disposal of the TIC.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <filesystem>

#include "inbound/file_crc.h"
#include "inbound/free_name.h"
#include "inbound/process_tics.h"
#include "inbound/toss_file.h"
#include "run/log.h"
#include "run/windows.h"
#include "tests/inbound/inbound_fixture.h"

namespace quil {
namespace {

using test::InboundFixture;
using test::TicText;
using Lines = std::vector<std::string>;

// FOO.ZIP holds these bytes in the tests below, so its size, its CRC and whether it was left
// untouched can be checked against this one constant.
constexpr const char* kFileBytes = "the file's contents";

// Log lines are cut to 79 characters; with the long paths of a temporary
// tree a Renamed line loses its end.
// Log lines are written whole.
std::string Cut79(std::string_view line) { return std::string(line); }

// Gets the CRC by writing the bytes to a file of its own temporary directory and running the real
// ComputeFileCrc32 over it, then prints it as eight lower-case hex digits with leading zeros. Log
// lines show the form CrcText gives, so callers pass the result through ParseCrcText and CrcText
// before comparing it with the log.
std::string Crc8(std::string_view bytes) {
  test::TempDir dir;
  test::WriteFile(dir.Sub("F"), bytes);
  platform::FileSystem fs(platform::Environment{}, dir.path());
  // Eight hex digits and the terminating zero.
  char text[9];
  std::snprintf(text, sizeof text, "%08x", ComputeFileCrc32(fs, "F").value());
  return text;
}

// What the checks handed to tossing.
struct TossCall {
  std::string fileName, infiles, shortDescription, uploader, wcAreaNumber, acceptedAddress, computedCrc;
  std::uint64_t fileSize;
  std::uint32_t fileTime;
  bool fromDatabase;
};

// Runs the real checks with a recorder in place of tossing. A test writes a TIC, calls Process or
// ProcessOne, and compares QUIL.LOG as a whole with the lines Refused or Accepted build, so an
// extra, missing or reordered line fails the test.
struct ProcessFixture : ::testing::Test, InboundFixture {
  WildcatState wildcat;
  // A missing file is refused at once here, as with HOLDDAYS 0; holding is
  // shown over whole runs.
  ProcessFixture() {
    OpenWindows(*run);
    run->config.holdDays = 0;
  }

  std::vector<TossCall> tossed;
  // Makes the recorder mark the TIC as rejected, as a toss that refuses its file does.
  bool tossRefuses = false;
  // The returned operation captures `this` and appends to `tossed`, so it must not outlive the
  // fixture. It leaves the received file where it is, which lets a test run several TICs against
  // one FOO.ZIP.
  TossOperation Recorder() {
    return [this](quil::Run& r, TicRecord& tic, const NodeLink& accepted, std::string_view password,
                  ReceivedFile&) {
      EXPECT_EQ(password, "");
      tossed.push_back({tic.fileName.Str(), r.config.infiles.Str(), tic.shortDescription.Str(),
                        tic.uploader.Str(), tic.wcAreaNumber.Str(), accepted.address.Str(),
                        tic.computedCrc.Str(), tic.fileSize, tic.fileTime, r.flags.fromDatabase});
      // The call is recorded first, so a refused toss still counts in `tossed`.
      if (tossRefuses) tic.rejected = true;
    };
  }
  // Goes through the directory search, so it takes whatever TICs lie in INFILES at that time.
  void Process() { ProcessInboundTics(*run, TossUploader(wildcat), Recorder()); }
  // Hands over one name without a search, so the TIC need not exist. Each call starts from a fresh
  // TicRecord; nothing read from an earlier TIC carries over.
  void ProcessOne(std::string_view name) {
    TicRecord tic;
    ProcessInboundTic(*run, name, tic, WithUploader(TossUploader(wildcat), Recorder()));
  }

  std::string InDir() const { return run->config.infiles.Str(); }
  // The blank line comes first, so the start line has index 1 in the log and the first line about
  // the TIC itself has index 2. Several tests below index by this.
  Lines Started(std::string_view name) const {
    return {std::string(kBlankLogLine), " Start Processing : " + std::string(name)};
  }
  // Puts `middle` between the start and finish lines and ends with the rename to .BFF. The rename
  // comes after the finish line because the TIC is disposed of last.
  Lines Refused(std::string_view name, Lines middle) const {
    Lines all = Started(name);
    all.insert(all.end(), middle.begin(), middle.end());
    all.push_back(" Finished processing : " + std::string(name));
    // Cut at the last dot: TK000001.TIC gives the stem TK000001 and so TK000001.BFF.
    std::string stem(name.substr(0, name.rfind('.')));
    all.push_back(Cut79("    * Renamed : " + InDir() + std::string(name) + " to " + InDir() + stem + ".BFF"));
    return all;
  }
  // The log of a TIC that passed the checks and was erased. Tests for a different disposal take
  // the last line off and add their own.
  Lines Accepted(std::string_view name, std::string_view file = "FOO.ZIP") const {
    Lines all = Started(name);
    all.push_back("    * Working WITH : " + std::string(file));
    all.push_back(" Finished processing : " + std::string(name));
    all.push_back("    * Deleted : " + std::string(name));
    return all;
  }
};

// The refusal's reason first, then the area, the sender and the masked password.
Lines NoMatch(std::string_view reason, std::string_view area, std::string_view from, std::string_view maskedPw) {
  return {"    *  " + std::string(reason), "    *  AREA = " + std::string(area),
          "    *  NET/NODE = " + std::string(from), "    *  PASSWORD = " + std::string(maskedPw)};
}

// `a` is taken by value, so the caller's list is not changed.
Lines Join(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(ProcessFixture, EveryRefusalWithItsLogLines) {
  const std::string crc = Crc8(kFileBytes);
  struct Case {
    const char* what;
    std::string tic;
    Lines middle;
  };
  const Case cases[] = {
      {"file missing", GoodTic("UTILS", "BAR.ZIP"),
       {"    *  BAR.ZIP does not exist in INBOUND file area!"}},
      {"sender linked without * or &",
       TicText({"Area utils", "From 234/8", "File FOO.ZIP", "Pw pw8"}),
       Join({"    * We DO NOT accept files from this system: 1:234/8"}, NoMatch("The node line of 1:234/8 in area UTILS has no * flag: it sends no files", "UTILS", "1:234/8", "P**"))},
      {"sender linked with & only", TicText({"Area UTILS", "From 1:234/7", "File FOO.ZIP", "Pw PW7"}),
       NoMatch("1:234/7 is a passive (&) link of area UTILS: it sends no files", "UTILS", "1:234/7", "P**")},
      {"no PW line", TicText({"Area UTILS", "From 1:234/6", "File FOO.ZIP"}),
       NoMatch("Wrong password from 1:234/6 for area UTILS", "UTILS", "1:234/6", "")},
      {"wrong password", TicText({"Area UTILS", "From 1:234/6", "File FOO.ZIP", "Pw secreX"}),
       NoMatch("Wrong password from 1:234/6 for area UTILS", "UTILS", "1:234/6", "S*****")},
      {"unknown area", GoodTic("GAMES"), NoMatch("Unknown file echo: QUIL.CFG has no AREA GAMES", "GAMES", "1:234/6", "S*****")},
      {"point address is another system", TicText({"Area UTILS", "From 1:234/6.1", "File FOO.ZIP", "Pw SECRET"}),
       NoMatch("Unknown node: 1:234/6.1 has no node line in area UTILS", "UTILS", "1:234/6.1", "S*****")},
      {"FROM no address", TicText({"Area UTILS", "From 1:234/6x", "File FOO.ZIP", "Pw SECRET"}),
       {"    * Not a FidoNet address: FROM 1:234/6X"}},
      {"SEENBY with two points", GoodTic("UTILS", "FOO.ZIP", "Seenby 1:2/3.4.5\r\n"),
       {"    * Not a FidoNet address: SEENBY 1:2/3.4.5"}},
      {"ORIGIN number too big", GoodTic("UTILS", "FOO.ZIP", "Origin 1:65536/1\r\n"),
       {"    * Not a FidoNet address: ORIGIN 1:65536/1"}},
      {"CRC differs, check on", GoodTic("CHECKED", "FOO.ZIP", "CRC 12345678\r\n"),
       {"    * Working WITH : FOO.ZIP",
        "    * File fails CRC check!  Calculated CRC is " + CrcText(*ParseCrcText(crc))}},
      {"CRC missing, check on", GoodTic("CHECKED"),
       {"    * Working WITH : FOO.ZIP",
        "    * FOO.ZIP comes without a Crc line, and its area checks the CRC - refused"}},
      {"FILE names a directory only", GoodTic("UTILS", "C:\\IN\\"), {"    * FILE names no file: C:\\IN\\"}},
      {"FILE is ..", GoodTic("UTILS", ".."), {"    * FILE names no file: .."}},
      {"FILE is .", GoodTic("UTILS", "."), {"    * FILE names no file: ."}},
      {"FILE empty", GoodTic("UTILS", ""), {"    * FILE names no file: "}},
      // A path that climbs is refused at once: it is not waited for as a
      // file of INFILES, and the file beside INFILES is not looked at.
      {"FILE with a path out of INFILES", GoodTic("UTILS", "../OUTSIDE.TXT"),
       {"    * FILE ../OUTSIDE.TXT is a path out of INFILES - refused"}},
      {"FILE with a path part, no such file here", GoodTic("UTILS", "/ETC/PASSWD"),
       {"    * FILE /ETC/PASSWD has a path part, and no such file is here - refused"}},
      {"LFILE with a path out of INFILES", GoodTic("UTILS", "FOO.ZIP", "Lfile a\\..\\foo.zip\r\n"),
       {"    * LFILE a\\..\\foo.zip is a path out of INFILES - refused"}},
      // The file under its long name is checked as a FILE name is.
      {"LFILE claiming the control file", GoodTic("UTILS", "FOO.ZIP", "Lfile tk000001.tic\r\n"),
       {"    * FILE tk000001.tic is the control file itself, not a data file - refused"}},
      {"LFILE with a control character", GoodTic("UTILS", "FOO.ZIP", "Lfile foo\x01.zip\r\n"),
       {"    * LFILE name holds a control character: foo .zip"}},
      // A line as long as a control file's line is read may have lost the
      // end of its name: no name is guessed from it.
      {"FILE line too long", GoodTic("UTILS", std::string(250, 'n')),
       {"    * FILE " + std::string(250, 'n') + " is too long for this system - refused"}},
      // The first refusal wins; what follows is read but not applied.
      {"later lines unapplied", GoodTic("UTILS", "BAR.ZIP", "File FOO.ZIP\r\n"),
       {"    *  BAR.ZIP does not exist in INBOUND file area!"}},
      // No FILE line: nothing names a file, and INFILES itself is no file.
      {"no FILE line", TicText({"Area UTILS", "From 1:234/6", "Pw SECRET"}), {"    * Unable TO open "}},
  };
  WriteIn("FOO.ZIP", kFileBytes);
  Write("OUTSIDE.TXT", "not to be touched");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(Path("QUIL.LOG"));
    WriteIn("TK000001.TIC", c.tic);
    Process();
    EXPECT_EQ(LogLines(), Refused("TK000001.TIC", c.middle));
    EXPECT_FALSE(test::Exists(In("TK000001.TIC")));
    EXPECT_EQ(test::ReadFile(In("TK000001.BFF")), c.tic);
    EXPECT_EQ(test::ReadFile(In("FOO.ZIP")), kFileBytes) << "a refused TIC leaves its file alone";
    std::filesystem::remove(In("TK000001.BFF"));
  }
  EXPECT_EQ(test::ReadFile(Path("OUTSIDE.TXT")), "not to be touched");
}

// The counterpart of the refusals: variations that must not keep a TIC from being accepted, each
// leaving neither a .TIC nor a .BFF.
TEST_F(ProcessFixture, AcceptedTicsAreErased) {
  const std::string crc = Crc8(kFileBytes);
  struct Case {
    const char* what;
    std::string tic;
  };
  // The two areas differ in the CRC check. UTILS accepts a TIC with the wrong "CRC 1", while
  // CHECKED needs a matching value, in either letter case. The DOS path is reduced to FOO.ZIP, and
  // a trailing 0x1A does not spoil the last line.
  const Case cases[] = {
      {"plain", GoodTic()},
      {"keywords in any case, zone added", TicText({"aReA utils", "from 234/6", "FILE foo.zip", "pw Secret"})},
      {"CRC check off, CRC wrong", GoodTic("UTILS", "FOO.ZIP", "CRC 1\r\n")},
      {"CRC with leading zeros", GoodTic("CHECKED", "FOO.ZIP", "CRC " + crc + "\r\n")},
      {"CRC in upper case", GoodTic("CHECKED", "FOO.ZIP", "Crc " + CrcText(*ParseCrcText(crc)) + "\r\n")},
      {"FILE with a DOS path", GoodTic("UTILS", "C:\\IN\\FOO.ZIP")},
      {"DOS text end", GoodTic() + "\x1a"},
  };
  WriteIn("foo.zip", kFileBytes);  // found case-blind
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(Path("QUIL.LOG"));
    WriteIn("TK000001.TIC", c.tic);
    Process();
    EXPECT_EQ(LogLines(), Accepted("TK000001.TIC"));
    EXPECT_FALSE(test::Exists(In("TK000001.TIC")));
    EXPECT_FALSE(test::Exists(In("TK000001.BFF")));
  }
  // `tossed` is not cleared between the cases, so this shows one toss for each of them.
  EXPECT_EQ(tossed.size(), std::size(cases));
}

// A control file's lines reach QUIL.LOG in one append once it is done, so
// a toss in the middle of it sees none of them; a stop in the middle writes
// them before its own lines.
TEST_F(ProcessFixture, TheLinesOfOneControlFileAreWrittenTogether) {
  // The first half looks at the log from inside the toss, the second stops the run from there.
  WriteIn("foo.zip", kFileBytes);
  WriteIn("TK000001.TIC", GoodTic());
  // A text the log cannot have, so that a toss that never ran is not taken for an empty log.
  std::string seenDuringToss = "(no toss)";
  ProcessInboundTics(*run, TossUploader(wildcat),
                     [&](quil::Run&, TicRecord&, const NodeLink&, std::string_view, ReceivedFile&) {
                       seenDuringToss = test::ReadFile(Path("QUIL.LOG"));
                     });
  EXPECT_EQ(seenDuringToss, "");
  EXPECT_EQ(LogLines(), Accepted("TK000001.TIC"));

  std::filesystem::remove(Path("QUIL.LOG"));
  WriteIn("foo.zip", kFileBytes);
  WriteIn("TK000002.TIC", GoodTic());
  // The stop comes while the lines of TK000002.TIC are still held back, so they can reach the log
  // only if stopping writes them out.
  auto stop = test::StopCodeOf([&] {
    ProcessInboundTics(*run, TossUploader(wildcat),
                       [](quil::Run& r, TicRecord&, const NodeLink&, std::string_view, ReceivedFile&) {
                         FatalStop(r, kExitDatabaseRecord);
                       });
  });
  EXPECT_EQ(stop, kExitDatabaseRecord);
  Lines log = LogLines();
  // Guards the indexing below, which would otherwise read past a short log.
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[1], " Start Processing : TK000002.TIC");
  // Only the 11 characters before the time are compared, since the time differs from run to run.
  EXPECT_EQ(log[log.size() - 1].substr(0, 11), "Stop Time :");
}

TEST_F(ProcessFixture, AcceptedFileGoesToTossingWithItsValues) {
  const std::string description =
      "A description of more than sixty characters which gets cut at wordboundaries";
  WriteIn("FOO.ZIP", kFileBytes);
  ASSERT_TRUE(run->fs.SetDosTime(In("FOO.ZIP"), PackDosDateTime(DateTime{1992, 1, 6, 17, 0, 0})).ok());
  WriteIn("TK000001.TIC", TicText({"Area UTILS", "From 1:234/6", "File FOO.ZIP", "Desc " + description,
                                   "Pw SECRET"}));
  auto& bytes = wildcat.makeWild.bytes;
  bytes[6] = 4;
  std::memcpy(&bytes[7], "Sysa", 4);
  bytes[22] = 2;
  std::memcpy(&bytes[23], "Op", 2);
  run->nodeLinks[0].wcAreaNumber = "12";

  Process();
  ASSERT_EQ(tossed.size(), 1u);
  const TossCall& call = tossed[0];
  EXPECT_EQ(call.fileName, "FOO.ZIP");
  EXPECT_EQ(call.infiles, InDir());
  EXPECT_EQ(call.fileSize, std::string_view(kFileBytes).size());
  EXPECT_EQ(call.fileTime, PackDosDateTime(DateTime{1992, 1, 6, 17, 0, 0}));
  EXPECT_EQ(call.shortDescription, "A description of more than sixty characters which gets cut ");
  EXPECT_EQ(call.uploader, "SYSA OP");
  EXPECT_EQ(call.wcAreaNumber, "12");
  EXPECT_EQ(call.acceptedAddress, "1:234/6");
  EXPECT_EQ(call.computedCrc, CrcText(*ParseCrcText(Crc8(kFileBytes))));
  EXPECT_FALSE(call.fromDatabase);
}

// A refusal by the toss comes after the checks, so "Working WITH" is still logged; only the last
// line changes, from Deleted to Renamed.
TEST_F(ProcessFixture, TossingMayRefuseTheFile) {
  tossRefuses = true;
  WriteIn("FOO.ZIP", kFileBytes);
  WriteIn("TK000001.TIC", GoodTic());
  Process();
  Lines want = Accepted("TK000001.TIC");
  want.pop_back();
  want.push_back(Cut79("    * Renamed : " + InDir() + "TK000001.TIC to " + InDir() + "TK000001.BFF"));
  EXPECT_EQ(LogLines(), want);
  EXPECT_TRUE(test::Exists(In("TK000001.BFF")));
}

TEST_F(ProcessFixture, WindowTextsAtTheirPlaces) {
  WriteIn("FOO.ZIP", kFileBytes);
  WriteIn("TK000001.TIC", TicText({"Area UTILS", "From 1:234/8", "File FOO.ZIP", "Pw PW8"}));
  WriteIn("TK000002.TIC", GoodTic("CHECKED", "FOO.ZIP", "CRC 1\r\n"));

  ProcessOne("TK000001.TIC");
  EXPECT_EQ(WindowText(3, 2, 25), "Processing : TK000001.TIC");
  EXPECT_EQ(WindowAttr(3, 2), 0x1E);
  EXPECT_EQ(WindowAttr(3, 15), 0x1F);
  const std::string noMatch = "    *  The node line of 1:234/8 in area UTILS has no * flag: it sends no files";
  EXPECT_EQ(WindowText(5, 5, 61), noMatch.substr(0, 61));  // the window's width; the log has it whole
  EXPECT_EQ(WindowText(6, 5, 19), "    *  AREA = UTILS");
  EXPECT_EQ(WindowText(7, 5, 25), "    *  NET/NODE = 1:234/8");
  // Row 8 held the refusal line; the password line is written over it.
  EXPECT_EQ(WindowText(8, 5, 62), "    *  PASSWORD = P**t files from this system: 1:234/8        ");
  EXPECT_EQ(WindowAttr(8, 5), 0x1F);

  ProcessOne("TK000002.TIC");
  EXPECT_EQ(WindowText(5, 5, 10), std::string(10, ' ')) << "the window is cleared for each TIC";
  EXPECT_EQ(WindowText(8, 15, 46), "    * File fails CRC check!  Calculated CRC is");
  EXPECT_EQ(WindowAttr(8, 15), 0x0E);

  WriteIn("TK000003.TIC", GoodTic("UTILS", "GONE.ZIP"));
  ProcessOne("TK000003.TIC");
  EXPECT_EQ(WindowText(8, 5, 52), "    *  GONE.ZIP does not exist in INBOUND file area!");
}

// Calls ProcessOne for a TIC that was never written. The run still goes through finish, close and
// rename, and each failure gets its own line.
TEST_F(ProcessFixture, UnopenableTicLineOrder) {
  // The search found it, but it is gone by the time it is opened.
  ProcessOne("TK000001.TIC");
  std::string tic = InDir() + "TK000001.TIC";
  // The Renamed line is written before the rename is tried, so it stands even though the next line
  // reports the failure. Result 2 is the DOS code for a file not found.
  EXPECT_EQ(LogLines(), (Lines{std::string(kBlankLogLine), " Start Processing : TK000001.TIC",
                               "    * Unable to open TK000001.TIC", " Finished processing : TK000001.TIC",
                               "    * Unable to close TK000001.TIC",
                               Cut79("    * Renamed : " + tic + " to " + InDir() + "TK000001.BFF"),
                               Cut79("    * Unable to rename " + tic + " - IOResult = 2")}));
  EXPECT_EQ(WindowText(8, 30, 28), "Unable to close TK000001.TIC");
}

// With .BFF and .BF0 taken, the refused TIC becomes .BF1. Earlier refusals must never be
// overwritten, so both old files are read back.
TEST_F(ProcessFixture, TakenBffNamesGiveTheNextFreeOne) {
  WriteIn("TK000001.BFF", "older refusal");
  WriteIn("TK000001.BF0", "older still");
  WriteIn("TK000001.TIC", GoodTic("UTILS", "NONE.ZIP"));
  Process();
  Lines log = LogLines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], Cut79("    * Renamed : " + InDir() + "TK000001.TIC to " + InDir() + "TK000001.BF1"));
  EXPECT_EQ(log.back(), "    * TK000001.BFF already exists - kept as TK000001.BF1");
  EXPECT_EQ(test::ReadFile(In("TK000001.BFF")), "older refusal");
  EXPECT_EQ(test::ReadFile(In("TK000001.BF0")), "older still");
  EXPECT_EQ(test::ReadFile(In("TK000001.BF1")), GoodTic("UTILS", "NONE.ZIP"));
}

// With hatchCommandLine set the TIC is still erased; only the Deleted line is left out.
TEST_F(ProcessFixture, HatchRunErasesWithoutTheDeletedLine) {
  run->flags.hatchCommandLine = true;
  WriteIn("FOO.ZIP", kFileBytes);
  WriteIn("TK000001.TIC", GoodTic());
  Process();
  Lines want = Accepted("TK000001.TIC");
  want.pop_back();
  EXPECT_EQ(LogLines(), want);
  EXPECT_FALSE(test::Exists(In("TK000001.TIC")));
}

// FOO.ZIP lies only in the hatch directory, so acceptance proves that the file was looked for
// there. The directory stands in for INFILES during this one TIC and must be taken back
// afterwards, or the next TIC would search the wrong place.
TEST_F(ProcessFixture, WiTicsTakeTheirFileFromTheHatchDirectory) {
  MakeDir("area7");
  Write("area7/FOO.ZIP", kFileBytes);
  // Ends in a slash like INFILES, since file names are appended to it directly.
  run->hatch.directory = Path("area7") + "/";
  WriteIn("WI000001.TIC", GoodTic());
  Process();
  EXPECT_EQ(LogLines(), Accepted("WI000001.TIC"));
  ASSERT_EQ(tossed.size(), 1u);
  EXPECT_TRUE(tossed[0].fromDatabase);
  EXPECT_EQ(tossed[0].infiles, Path("area7") + "/") << "tossing sees the hatch directory as INFILES";
  EXPECT_EQ(run->config.infiles.Str(), Path("in") + "/") << "INFILES comes back";
  EXPECT_EQ(test::ReadFile(Path("area7/FOO.ZIP")), kFileBytes);

  // The same TIC name in lower case is an ordinary TIC.
  WriteIn("wi000002.TIC", GoodTic());
  std::filesystem::remove(Path("QUIL.LOG"));
  Process();
  // The flag was set for the WI TIC before, so this also shows that it does not stick.
  EXPECT_FALSE(run->flags.fromDatabase);
  // Index 2 is the first line after the blank and the start line.
  EXPECT_EQ(LogLines()[2], "    *  FOO.ZIP does not exist in INBOUND file area!");
}

TEST_F(ProcessFixture, WiTicWithoutHatchLookupLooksInInfiles) {
  // No look-up in this run: the file is not taken from the current
  // directory (where QUIL.CFG and QUIL.LOG are), but from INFILES.
  Write("FOO.ZIP", "beside QUIL.CFG");
  WriteIn("WI000001.TIC", GoodTic());
  Process();
  EXPECT_FALSE(run->flags.fromDatabase);
  EXPECT_EQ(LogLines()[2], "    *  FOO.ZIP does not exist in INBOUND file area!");
  EXPECT_EQ(test::ReadFile(Path("FOO.ZIP")), "beside QUIL.CFG");
}

// The name decides what is a TIC: NOTATIC.TXT holds a good one and is passed over, and a run that
// finds none writes no log line.
TEST_F(ProcessFixture, NothingProcessedOnlyWhenNoTicIsFound) {
  WriteIn("FOO.ZIP", kFileBytes);
  WriteIn("NOTATIC.TXT", GoodTic());
  Process();
  EXPECT_TRUE(run->flags.nothingProcessed);
  EXPECT_TRUE(LogLines().empty());

  WriteIn("TK000001.tic", GoodTic());  // the search is case-blind
  Process();
  // The same Run is used again, so the flag must be cleared by a run that finds a TIC.
  EXPECT_FALSE(run->flags.nothingProcessed);
  EXPECT_EQ(LogLines(), Accepted("TK000001.tic"));
}

// Written out of order and with mixed results, so neither creation order nor a refusal in the
// middle may change the sequence. Disposal takes each TIC out of the search.
TEST_F(ProcessFixture, SeveralTicsInNameOrderEachOnce) {
  WriteIn("FOO.ZIP", kFileBytes);
  WriteIn("TK000002.TIC", GoodTic("GAMES"));
  WriteIn("TK000001.TIC", GoodTic());
  WriteIn("TK000003.TIC", GoodTic("UTILS", "BAR.ZIP"));
  Process();
  Lines starts;
  for (const auto& line : LogLines())
    if (line.rfind(" Start Processing", 0) == 0) starts.push_back(line);
  EXPECT_EQ(starts, (Lines{" Start Processing : TK000001.TIC", " Start Processing : TK000002.TIC",
                           " Start Processing : TK000003.TIC"}));
  EXPECT_TRUE(test::Exists(In("TK000002.BFF")));
  EXPECT_TRUE(test::Exists(In("TK000003.BFF")));
  EXPECT_FALSE(test::Exists(In("TK000001.TIC")));
}

// Runs `body` in a child process without root's rights, so that file
// permissions hold; the child's exit status, or 77 when rights cannot be
// dropped.
int WithoutRoot(const std::function<void()>& body) {
  pid_t child = fork();
  if (child == 0) {
    // The group has to go first: once the user id is dropped, the process no longer has the right
    // to change its group.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    // An exception must not leave the child, or it would unwind into a second copy of the test
    // program. For the same reason it ends with _exit, which skips the parent's exit handlers and
    // buffered output.
    try {
      body();
    } catch (...) {
      _exit(3);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // 99 stands for a child that did not exit by itself, for example one ended by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

// Two runs: first a TIC that cannot be read in a directory that can be written, then readable TICs
// in a directory that cannot.
TEST_F(ProcessFixture, PermissionFailuresNeitherStopTheRunNorRepeatATic) {
  // The child runs under another user id and has to create QUIL.LOG here and rename files in
  // INFILES.
  chmod(dir.path().c_str(), 0777);
  chmod(Path("in").c_str(), 0777);
  WriteIn("FOO.ZIP", kFileBytes);
  WriteIn("TK000001.TIC", GoodTic());
  // Opening needs rights on the file, but renaming needs them only on the directory, so the TIC
  // cannot be read and yet becomes a .BFF.
  chmod(In("TK000001.TIC").c_str(), 0);  // cannot be opened
  int status = WithoutRoot([&] { Process(); });
  if (status == 77) GTEST_SKIP() << "cannot drop root's rights here";
  ASSERT_EQ(status, 0);
  std::string in = InDir();
  EXPECT_EQ(LogLines(), (Lines{std::string(kBlankLogLine), " Start Processing : TK000001.TIC",
                               "    * Unable to open TK000001.TIC", " Finished processing : TK000001.TIC",
                               "    * Unable to close TK000001.TIC",
                               Cut79("    * Renamed : " + in + "TK000001.TIC to " + in + "TK000001.BFF")}));
  EXPECT_TRUE(test::Exists(In("TK000001.BFF")));

  // INFILES that cannot be written: the accepted TIC can be neither erased
  // nor renamed away. The run goes on with the next TIC.
  std::filesystem::remove(Path("QUIL.LOG"));
  WriteIn("TK000002.TIC", GoodTic());
  WriteIn("TK000003.TIC", GoodTic("UTILS", "NONE.ZIP"));
  // Reading and searching stay allowed, so the TICs are found and opened, but no entry can be
  // removed or renamed.
  chmod(Path("in").c_str(), 0555);
  status = WithoutRoot([&] { Process(); });
  // Given back before the assertion, which may leave the test early, so that the temporary
  // directory can still be cleaned up.
  chmod(Path("in").c_str(), 0777);
  ASSERT_EQ(status, 0);
  // The accepted TIC is tried twice: erasing fails with 5, the DOS code for access denied, then a
  // rename to .TI0, which would take it out of the *.TIC search, fails the same way. The refused
  // TIC after it goes straight to the .BFF rename.
  Lines want = Accepted("TK000002.TIC");
  want.push_back("    * Unable to erase TK000002.TIC - IOResult = 5");
  want.push_back(Cut79("    * Renamed : " + in + "TK000002.TIC to " + in + "TK000002.TI0"));
  want.push_back(Cut79("    * Unable to rename " + in + "TK000002.TIC - IOResult = 5"));
  Lines third = Refused("TK000003.TIC", {"    *  NONE.ZIP does not exist in INBOUND file area!"});
  third.push_back(Cut79("    * Unable to rename " + in + "TK000003.TIC - IOResult = 5"));
  EXPECT_EQ(LogLines(), Join(want, third));
}

// A received file its mailer has not given read rights to yet is no reason
// to refuse it: the TIC is held under its name, and once the file can be
// read the next run takes it.
TEST_F(ProcessFixture, AReceivedFileNotReadableYetHoldsItsTic) {
  chmod(dir.path().c_str(), 0777);
  chmod(Path("in").c_str(), 0777);
  WriteIn("FOO.ZIP", kFileBytes);
  WriteIn("TK000001.TIC", GoodTic());
  chmod(In("TK000001.TIC").c_str(), 0644);
  chmod(In("FOO.ZIP").c_str(), 0);
  int status = WithoutRoot([&] { Process(); });
  if (status == 77) GTEST_SKIP() << "cannot drop root's rights here";
  ASSERT_EQ(status, 0);
  Lines held = Started("TK000001.TIC");
  held.push_back("    * Held : FOO.ZIP cannot be opened (Permission denied, DOS error 5) - tried again at the next run");
  held.push_back(" Finished processing : TK000001.TIC");
  EXPECT_EQ(LogLines(), held);
  EXPECT_TRUE(test::Exists(In("TK000001.TIC")));
  EXPECT_FALSE(test::Exists(In("TK000001.BFF")));

  std::filesystem::remove(Path("QUIL.LOG"));
  chmod(In("FOO.ZIP").c_str(), 0644);
  ASSERT_EQ(WithoutRoot([&] { Process(); }), 0);
  EXPECT_EQ(LogLines(), Accepted("TK000001.TIC"));
}

// A free name is kept. Otherwise the last character becomes a digit from 0 to 9, and when those
// ten are taken the last two become a number from 10 on: X.BFF, X.BF0 to X.BF9, X.B10, X.B11.
TEST(FreeControlFileName, DigitRule) {
  test::TempDir dir;
  platform::FileSystem fs(platform::Environment{}, dir.path());
  EXPECT_EQ(FreeControlFileName(fs, "X.BFF"), "X.BFF");
  test::WriteFile(dir.Sub("X.BFF"), "");
  EXPECT_EQ(FreeControlFileName(fs, "X.BFF"), "X.BF0");
  for (int k = 0; k <= 9; ++k) test::WriteFile(dir.Sub("X.BF" + std::to_string(k)), "");
  EXPECT_EQ(FreeControlFileName(fs, "X.BFF"), "X.B10");
  test::WriteFile(dir.Sub("x.b10"), "");  // taken in any case
  EXPECT_EQ(FreeControlFileName(fs, "X.BFF"), "X.B11");
  test::WriteFile(dir.Sub("Y.TIC"), "");
  // The rule works on the characters of the name given, so it serves .TIC as well as .BFF.
  EXPECT_EQ(FreeControlFileName(fs, "Y.TIC"), "Y.TI0");
}

}  // namespace
}  // namespace quil

namespace quil {
namespace {

// A file that has been here before comes back round a loop: its Path names
// one of the own addresses, in whatever form, and it is refused before the
// sender check; a neighbour's address that merely begins like ours is not.
TEST_F(ProcessFixture, APathThroughAnOwnAddressIsALoop) {
  // A second own address beside the fixture's 1:234/5, in another zone, so that the comparison has
  // to cover the whole table.
  run->config.akaTable[0] = "2:5/5";
  struct Case {
    const char* path;
    const char* own;  // the address the refusal names, or "" when accepted
  } cases[] = {
      {"Path 1:234/5 694717200 Mon Jan 06 17:00:00 1992 GMT", "1:234/5"},
      {"Path 1:234/5@fidonet 694717200", "1:234/5"},
      {"Path 234/5.0 694717200", "1:234/5"},
      {"PATH 2:5/5 1", "2:5/5"},
      {"Path 1:234/50 694717200", ""},
      {"Path 1:234/6 694717200", ""},
  };
  // Addresses are compared by value, not as text: 234/5.0 gets the zone and its point 0 counts as
  // none, and @fidonet is ignored, so both equal 1:234/5. 1:234/50 only shares its first
  // characters and passes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    test::WriteFile(Path("QUIL.LOG"), "");
    // Cleared for each case, so the counts below speak of this TIC alone.
    tossed.clear();
    WriteIn("foo.zip", kFileBytes);
    WriteIn("LOOP.TIC", GoodTic("UTILS", "FOO.ZIP", std::string(c.path) + "\r\n"));
    ProcessOne("LOOP.TIC");
    if (*c.own) {
      EXPECT_EQ(LogLines(), Refused("LOOP.TIC", {"    * Path holds our own address " + std::string(c.own) +
                                                 " - a loop, refused"}));
      EXPECT_TRUE(tossed.empty());
      // Frees the name, so that the next refusal is again renamed to LOOP.BFF as Refused expects.
      std::filesystem::remove(In("LOOP.BFF"));
    } else {
      EXPECT_EQ(LogLines(), Accepted("LOOP.TIC"));
      EXPECT_EQ(tossed.size(), 1u);
    }
  }
}

// A TIC addressed To another system was sent here only to pass through,
// which QUIL does not do: it is refused, in the log and on standard
// error, before its sender is checked or its file waited for. A To naming
// any own address, in any form, is ours.
TEST_F(ProcessFixture, ATicAddressedToAnotherSystemIsRefused) {
  run->config.akaTable[0] = "2:5/5";
  std::string err;
  run->standardError = [&err](std::string_view text) { err += text; };
  struct Case {
    const char* to;
    const char* file;
    const char* refusal;  // the log line, or "" when accepted
  } cases[] = {
      {"To 1:234/5", "FOO.ZIP", ""},
      {"TO 234/5.0@fidonet", "FOO.ZIP", ""},
      {"To 2:5/5", "FOO.ZIP", ""},
      {"To 1:234/9", "FOO.ZIP", "    * TIC addressed to 1:234/9, not to us - refused"},
      {"To 1:234/5.1", "FOO.ZIP", "    * TIC addressed to 1:234/5.1, not to us - refused"},
      // Refused at once, not held for a file that is not ours to wait for.
      {"To 3:1/1", "LATER.ZIP", "    * TIC addressed to 3:1/1, not to us - refused"},
      {"To Sysop", "FOO.ZIP", "    * Not a FidoNet address: TO SYSOP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    test::WriteFile(Path("QUIL.LOG"), "");
    tossed.clear();
    err.clear();
    WriteIn("FOO.ZIP", kFileBytes);
    WriteIn("TO.TIC", GoodTic("UTILS", c.file, std::string(c.to) + "\r\n"));
    ProcessOne("TO.TIC");
    if (*c.refusal) {
      EXPECT_EQ(LogLines(), Refused("TO.TIC", {c.refusal}));
      EXPECT_TRUE(tossed.empty());
      std::filesystem::remove(In("TO.BFF"));
    } else {
      EXPECT_EQ(LogLines(), Accepted("TO.TIC"));
      EXPECT_EQ(tossed.size(), 1u);
    }
    if (std::string_view(c.refusal).find("not to us") != std::string_view::npos) {
      EXPECT_EQ(err, "quil: " + std::string(c.refusal).substr(6) + " (area UTILS, file " + c.file + ")\n");
    }
  }
}

}  // namespace
}  // namespace quil
