// Forwarding an accepted file: targets, log order, control-file names and
// kinds, the flag rules, and the mended -T and naming faults.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "outbound/flow_queue.h"
#include "outbound/forward_file.h"
#include "tests/outbound/outbound_fixture.h"

namespace quil {
namespace {

using test::CrLfLines;
using test::OutLink;
using test::ReadFile;

struct ForwardFixture : test::OutboundFixture {
  using OutboundFixture::OutboundFixture;

  // Forwards `tic` and lets its entries reach the flow files, as the end of
  // a run does.
  void Forward(TicRecord& tic) {
    ForwardFile(*run, outbound, tic, "UTILS");
    AppendPendingFlowEntries(*run, run->fs, run->env, run->clock, outbound);
  }
  std::string Flow(std::string_view name) const { return ReadFile(Path("outbound/" + std::string(name))); }
  // The lines of a control file in out/.
  std::vector<std::string> Control(std::string_view name) const { return CrLfLines(ReadFile(Out(name))); }
  std::string FlowLine(std::string_view control) const { return "#" + Out(control) + "\r\n"; }
  // The flow line of the link's spool copy, in the folder named for its
  // control file (TK429084), removed by the mailer once sent.
  std::string SpoolLine(std::string_view folder) const {
    return "^" + Out("SPOOL/" + std::string(folder) + "/FOO.ZIP") + "\r\n";
  }
  // The control files in o/, without the spool.
  std::vector<std::string> ControlFiles() const {
    std::vector<std::string> names = Names("o");
    std::erase(names, "SPOOL");
    return names;
  }
};

TEST(ForwardFile, NoTargetMeansNoLogLineNoControlFileNoEntry) {
  ForwardFixture f;
  f.run->nodeLinks = {OutLink("UTILS", "1:234/6", "PW", "*")};
  TicRecord tic = f.Tic();
  f.Forward(tic);
  EXPECT_TRUE(f.LogLines().empty());
  EXPECT_TRUE(f.Names("o").empty());
  EXPECT_TRUE(f.Names("outbound").empty());
}

TEST(ForwardFile, LogsEveryTargetFirstAndNamesControlFilesConsecutively) {
  ForwardFixture f;
  f.run->nodeLinks = {OutLink("UTILS", "1:234/6", "PW6", "*"), OutLink("UTILS", "1:234/7", "PW7", ""),
                      OutLink("UTILS", "1:234/8", "PW8", "F"), OutLink("UTILS", "1:234/9", "PW9", "")};
  // The next file is another copy of the same name: kept beside the first.
  for (NodeLink& link : f.run->nodeLinks) link.EditArea().dequeue = false;
  TicRecord tic = f.Tic();
  f.Forward(tic);
  // The next file has already been to 1:234/7 and 1:234/8.
  TicRecord next = f.Tic();
  next.seenBy = {SeenByEntry{"1:234/7", ""}, SeenByEntry{"1:234/8", ""}};
  f.Forward(next);

  EXPECT_EQ(f.ControlFiles(), (std::vector<std::string>{"TK429084.TIC", "TK429085.FLE",
                                                      "TK429086.TIC", "TK429087.TIC"}));
  std::vector<std::string> log = f.LogLines();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0], "    * Forwarding file to : 1:234/7");
  EXPECT_EQ(log[1], "    * Forwarding file to : 1:234/8");
  EXPECT_EQ(log[2], "    * Forwarding file to : 1:234/9");
  EXPECT_EQ(log[3], "    * Queued for : " + f.Path("outbound/00ea0007.flo"));
  EXPECT_EQ(f.Flow("00ea0009.flo"), f.FlowLine("TK429086.TIC") + f.SpoolLine("TK429086") +
                                        f.FlowLine("TK429087.TIC") + f.SpoolLine("TK429087"));
  // Every control file lists every target of its file and its own password.
  std::vector<std::string> tk85 = f.Control("TK429085.FLE");
  EXPECT_EQ(tk85[0], "Area: UTILS");
  EXPECT_EQ(tk85[4], "From: 1:234/5 PW8");
  std::vector<std::string> tk86 = f.Control("TK429086.TIC");
  EXPECT_EQ(tk86.back(), "Pw PW9");
  EXPECT_NE(std::find(tk86.begin(), tk86.end(), "Seenby 1:234/7"), tk86.end());
  EXPECT_EQ(f.outbound.forwardTable.size(), 1u);  // the table of the last file
}

TEST(ForwardFile, FlagRules) {
  struct Case {
    const char* flags;
    const char* control;  // "" for none
    const char* fromLine;
    const char* flowName;
  } cases[] = {
      {"TC", "", "", "00ea0007.clo"},                       // no control file, crash
      {"AF", "TK429084.TIC", "From 1:99/15", "00ea0007.flo"},  // AKA 15, no FLE
      {"FA2", "TK429084.FLE", "From: 1:99/2 PW7", "00ea0007.flo"},
      {"HC", "TK429084.TIC", "From 1:234/5", "00ea0007.clo"},  // C over H
      {"H", "TK429084.TIC", "From 1:234/5", "00ea0007.hlo"},
  };
  // A target without control file still gets its own spool folder, named
  // from the counter step it takes.
  for (const Case& c : cases) {
    ForwardFixture f;
    for (int i = 0; i < kAkaCount; ++i) f.run->config.akaTable[i] = "1:99/" + std::to_string(i + 1);
    f.run->nodeLinks = {OutLink("UTILS", "1:234/7", "PW7", c.flags)};
    TicRecord tic = f.Tic();
    f.Forward(tic);
    std::string want = std::string(*c.control ? f.FlowLine(c.control) : "") + f.SpoolLine("TK429084");
    EXPECT_EQ(f.Flow(c.flowName), want) << c.flags;
    if (*c.control) {
      EXPECT_EQ(f.ControlFiles(), std::vector<std::string>{c.control}) << c.flags;
      std::vector<std::string> lines = f.Control(c.control);
      std::string from = std::string(c.control).ends_with(".FLE") ? lines.at(4) : lines.at(2);
      EXPECT_EQ(from, c.fromLine) << c.flags;
    } else {
      EXPECT_TRUE(f.ControlFiles().empty()) << c.flags;
    }
  }
}

TEST(ForwardFile, CounterAdvancesForATargetWithoutControlFile) {
  ForwardFixture f;
  f.run->nodeLinks = {OutLink("UTILS", "1:234/7", "PW7", "T"), OutLink("UTILS", "1:234/8", "PW8", "")};
  TicRecord tic = f.Tic();
  f.Forward(tic);
  EXPECT_EQ(f.ControlFiles(), std::vector<std::string>{"TK429085.TIC"});
  EXPECT_EQ(f.Names("o/SPOOL"), (std::vector<std::string>{"TK429084", "TK429085"}));
}

TEST(ForwardFile, TruncatesOnlyAPassthroughFileForOneSystemAndSaysWhyOnce) {
  // A spool copy is removed once sent: -T has nothing to do for it. It
  // applies only where no spool copy can be made (here: a file lies where
  // the spool would go) and the file goes out from its area.
  struct Case {
    const char* what;
    const char* areaNumber;
    int targets;
    bool spool;
    bool hash;
  } cases[] = {
      {"spool, passthrough, one system", "P", 1, true, false},
      {"spool, passthrough, two systems", "P", 2, true, false},
      {"passthrough, one system", "P", 1, false, true},
      {"passthrough, two systems", "P", 2, false, false},
      {"file area, one system", "7", 1, false, false},
  };
  for (const Case& c : cases) {
    ForwardFixture f;
    if (!c.spool) f.Write("o/SPOOL", "in the way");
    f.run->flags.truncateSent = true;
    f.run->nodeLinks = {OutLink("UTILS", "1:234/7", "PW7", "T")};
    if (c.targets == 2) f.run->nodeLinks.push_back(OutLink("UTILS", "1:234/8", "PW8", "T"));
    TicRecord tic = f.Tic();
    tic.wcAreaNumber = c.areaNumber;
    f.Forward(tic);
    f.Forward(tic);  // a second file of the run
    if (c.spool) {
      EXPECT_EQ(f.Flow("00ea0007.flo"), f.SpoolLine("TK429084") + f.SpoolLine(c.targets == 2 ? "TK429086" : "TK429085"))
          << c.what;
      EXPECT_TRUE(f.LogWith("    * -T").empty()) << c.what;
      continue;
    }
    std::string line = (c.hash ? "#" : "") + f.FilePath() + "\r\n";
    EXPECT_EQ(f.Flow("00ea0007.flo"), line + line) << c.what;
    EXPECT_EQ(f.LogWith("    * -T").size(), c.hash ? 0u : 1u) << c.what;
    EXPECT_EQ(f.LogWith("    * Unable to spool ").size(), 2u * c.targets) << c.what;
  }
}

TEST(ForwardFile, NeverReplacesAControlFileStillWaiting) {
  ForwardFixture f;
  f.Write("o/TK429084.TIC", "an earlier run's control file");
  f.run->nodeLinks = {OutLink("UTILS", "1:234/7", "PW7", "")};
  TicRecord tic = f.Tic();
  f.Forward(tic);
  EXPECT_EQ(ReadFile(f.Out("TK429084.TIC")), "an earlier run's control file");
  EXPECT_EQ(f.Flow("00ea0007.flo"), f.FlowLine("TK429085.TIC") + f.SpoolLine("TK429085"));
}

TEST(ForwardFile, EachLinkGetsItsOwnControlFileAfter2009) {
  // Ten-digit counters: the old naming gave both links one file, and the
  // first link received the second link's password.
  ForwardFixture f(OutboundMode::kBinkley, DateTime{2024, 3, 5, 14, 30, 0, 0, 2});
  f.run->nodeLinks = {OutLink("UTILS", "1:234/7", "PW7", ""), OutLink("UTILS", "1:234/8", "PW8", "")};
  TicRecord tic = f.Tic();
  f.Forward(tic);
  std::vector<std::string> names = f.ControlFiles();
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(f.Control(names[0]).back(), "Pw PW7");
  EXPECT_EQ(f.Control(names[1]).back(), "Pw PW8");
  EXPECT_EQ(f.Flow("00ea0007.flo"), f.FlowLine(names[0]) + f.SpoolLine(names[0].substr(0, 8)));
  EXPECT_EQ(f.Flow("00ea0008.flo"), f.FlowLine(names[1]) + f.SpoolLine(names[1].substr(0, 8)));
}

TEST(ForwardFile, FidoModeAttachesFileAndControlFileByMessage) {
  ForwardFixture f(OutboundMode::kFido);
  f.run->nodeLinks = {OutLink("UTILS", "1:234/7", "PW7", ""), OutLink("UTILS", "1:234/8", "PW8", "T")};
  TicRecord tic = f.Tic();
  f.Forward(tic);
  // Each link's spool copy; here the copy's path and the control file's do
  // not fit one subject together, so the control file has a message of its own.
  EXPECT_EQ(f.Names("mail"), (std::vector<std::string>{"2.msg", "3.msg", "4.msg"}));
  auto subject = [&f](std::string_view msg) { return std::string(ReadFile(f.Path("mail/" + std::string(msg))).c_str() + 72); };
  EXPECT_EQ(subject("2.msg"), f.Out("SPOOL/TK429084/FOO.ZIP"));
  EXPECT_EQ(subject("3.msg"), f.Out("TK429084.TIC"));
  EXPECT_EQ(subject("4.msg"), f.Out("SPOOL/TK429085/FOO.ZIP"));
}

// A run killed between an attach message and its journal note: the
// resumed toss finds the message in MAIL and attaches the file again only
// to the link that has none.
TEST(ForwardFile, AResumedTossInFidoModeAttachesNoFileTwice) {
  ForwardFixture f(OutboundMode::kFido);
  f.run->nodeLinks = {OutLink("UTILS", "1:234/7", "PW7", ""), OutLink("UTILS", "1:234/8", "PW8", "")};
  // The messages in MAIL by the node they are to.
  auto byNode = [&f] {
    std::map<int, int> count;
    for (const std::string& name : f.Names("mail")) ++count[ReadFile(f.Path("mail/" + name))[166]];
    return count;
  };
  TicRecord tic = f.Tic();
  ForwardFile(*f.run, f.outbound, tic, "UTILS");
  const std::map<int, int> first = byNode();
  ASSERT_EQ(first.size(), 2u);
  for (const std::string& name : f.Names("mail"))  // 1:234/8's, as if never written
    if (ReadFile(f.Path("mail/" + name))[166] == 8) std::filesystem::remove(f.Path("mail/" + name));
  std::vector<std::string> noted;
  LinkProgress resumed{true, {}, [&](const std::vector<std::string>& links) { noted.insert(noted.end(), links.begin(), links.end()); }};
  TicRecord again = f.Tic();
  ForwardFile(*f.run, f.outbound, again, "UTILS", resumed);
  EXPECT_EQ(byNode(), first);
  EXPECT_EQ(f.LogWith("    * Already queued to : ").size(), 1u);
  EXPECT_EQ(f.LogWith("    * Already queued to : 1:234/7").size(), 1u);
  EXPECT_EQ(noted, (std::vector<std::string>{"1:234/7", "1:234/8"}));
}

TEST(ForwardFile, PathsForTheMailerAreSpelledAsOnDisk) {
  // The configuration (and tossing) write DOS paths in upper case; the
  // mailer must get the host's spelling.
  ForwardFixture f;
  f.MakeDir("c/files/pass");
  f.Write("c/files/pass/foo.zip", "x");
  f.MakeDir("c/outfiles");
  f.run->config.outfiles = "C:\\OUTFILES\\";
  f.run->nodeLinks = {OutLink("UTILS", "1:234/7", "PW7", "")};
  TicRecord tic = f.Tic();
  tic.destinationDirectory = "C:\\FILES\\PASS\\";
  f.Forward(tic);
  EXPECT_EQ(f.Flow("00ea0007.flo"), "#" + f.Path("c/outfiles/TK429084.TIC") + "\r\n^" +
                                        f.Path("c/outfiles/SPOOL/TK429084/FOO.ZIP") + "\r\n");
}

}  // namespace
}  // namespace quil
