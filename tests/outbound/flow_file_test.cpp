// Flow files: names, lines, zone directories, names in another case, the
// mailer's busy flag with the queue for the next run, and write failures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "outbound/attach_entry.h"
#include "outbound/busy_flag.h"
#include "outbound/flow_file.h"
#include "outbound/flow_queue.h"
#include "run/checked_lines.h"
#include "tests/outbound/outbound_fixture.h"

namespace quil {
namespace {

using test::ReadFile;

struct FlowFixture : test::OutboundFixture {
  FlowFixture() : OutboundFixture(OutboundMode::kBinkley) {}

  AttachEntry Entry(std::string_view address, std::string_view flags = "",
                    std::string_view control = "TK429084.TIC") const {
    AttachEntry e;
    e.target.address = address;
    e.target.password = "PW";
    e.target.flags = flags;
    e.filePath = FilePath();
    if (!control.empty()) e.controlPath = Out(control);
    return e;
  }
  std::string Pair(std::string_view control = "TK429084.TIC") const {
    return "#" + Out(control) + "\r\n" + FilePath() + "\r\n";
  }
  std::string Outbound(std::string_view name) const { return Path("outbound/" + std::string(name)); }
  // The run's entries go into the flow files.
  void Flush() { AppendPendingFlowEntries(*run, run->fs, run->env, run->clock, outbound); }
};

// Where the flow file of a target lies below OUTBOUND's parent, for the own
// zone 1: nodes and points, own and other zones, every flavour and the
// order among them (an "A" digit is never a flavour).
TEST(FlowFileName, NodesAndPointsInOwnAndOtherZones) {
  struct Case {
    const char* address;
    const char* flags;
    const char* path;
  } cases[] = {
      {"1:109/300", "", "outbound/006d012c.flo"},
      {"1:109/300", "C", "outbound/006d012c.clo"},
      {"1:109/300", "H", "outbound/006d012c.hlo"},
      {"1:109/300", "D", "outbound/006d012c.dlo"},
      {"1:109/300", "I", "outbound/006d012c.ilo"},
      {"1:109/300", "HC", "outbound/006d012c.clo"},
      {"1:109/300", "HD", "outbound/006d012c.dlo"},
      {"1:109/300", "DC", "outbound/006d012c.clo"},
      {"1:109/300", "CI", "outbound/006d012c.ilo"},
      {"1:109/300", "*A2", "outbound/006d012c.flo"},
      {"1:109/300", "AC", "outbound/006d012c.flo"},  // AKA 12
      {"1:109/300", "ADH", "outbound/006d012c.hlo"},  // AKA 13, hold
      {"1:109/300", "-", "outbound/006d012c.flo"},
      {"1:109/300.0", "", "outbound/006d012c.flo"},
      {"1:109/300@fidonet", "", "outbound/006d012c.flo"},
      {"109/300", "", "outbound/006d012c.flo"},
      {"1:109/300.1", "", "outbound/006d012c.pnt/00000001.flo"},
      {"1:109/300.65535", "C", "outbound/006d012c.pnt/0000ffff.clo"},
      {"2:109/300", "", "outbound.002/006d012c.flo"},
      {"2:109/300.26", "I", "outbound.002/006d012c.pnt/0000001a.ilo"},
      {"4095:65535/0", "", "outbound.fff/ffff0000.flo"},
      {"65535:1/1", "", "outbound.ffff/00010001.flo"},
  };
  for (const Case& c : cases) {
    std::optional<FidoAddress> target = ParseAddress(c.address, 1);
    ASSERT_TRUE(target) << c.address;
    EXPECT_EQ(FlowFileRelativePath(*target, 1, "outbound", FlagFlavour(c.flags)), c.path)
        << c.address << " " << c.flags;
  }
}

// Entries wait in the queue file (saved in one write) until the flush, which
// appends each flow file's lines together and empties the queue.
TEST(WriteFlowEntry, AppendsLinesAndLogsAndShowsThem) {
  FlowFixture f;
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 f.Entry("1:109/300"));
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 f.Entry("1:109/300", "", "TK429085.TIC"));
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 f.Entry("1:109/300", "", ""));        // a target with T
  EXPECT_FALSE(test::Exists(f.Path(kFlowQueueName)));  // not saved yet
  SavePendingFlowEntries(*f.run, f.run->fs, f.outbound);
  EXPECT_EQ(ReadFlowQueue(f.run->fs).size(), 3u);
  EXPECT_TRUE(f.Names("outbound").empty());  // the mailer sees nothing yet
  f.Flush();
  EXPECT_FALSE(test::Exists(f.Path(kFlowQueueName)));
  EXPECT_EQ(ReadFile(f.Outbound("006d012c.flo")),
            f.Pair() + f.Pair("TK429085.TIC") + f.FilePath() + "\r\n");
  // Each entry is logged as queued, and once, with their count, when they reach the flow file.
  EXPECT_EQ(f.LogLines(), (std::vector<std::string>{"    * Queued for : " + f.Outbound("006d012c.flo"),
                                      "    * Queued for : " + f.Outbound("006d012c.flo"),
                                      "    * Queued for : " + f.Outbound("006d012c.flo"),
                                      "    * Created : " + f.Outbound("006d012c.flo") + " (3 entries)"}));
  EXPECT_EQ(f.ScreenText(10, 2, 40), "Forwarding file to    1:109/300" + std::string(9, ' '));
  EXPECT_EQ(f.ScreenText(11, 2, 22), "Created Outbound File ");
  EXPECT_EQ(f.ScreenText(11, 24, f.Outbound("x").size() + 11), f.Outbound("006d012c.flo"));
  EXPECT_EQ(f.Names("outbound"), std::vector<std::string>{"006d012c.flo"});  // no flag left
}

TEST(WriteFlowEntry, OtherZonesGoToTheirZoneDirectory) {
  FlowFixture f;
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 f.Entry("2:109/300"));
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 f.Entry("31:109/300", "H"));
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 f.Entry("109/301"));  // no zone: the own one
  f.Flush();
  EXPECT_EQ(ReadFile(f.Path("outbound.002/006d012c.flo")), f.Pair());
  EXPECT_EQ(ReadFile(f.Path("outbound.01f/006d012c.hlo")), f.Pair());
  EXPECT_EQ(f.Names("outbound"), std::vector<std::string>{"006d012d.flo"});
}

TEST(WriteFlowEntry, UsesAnExistingFlowFileOrZoneDirectoryInAnotherCase) {
  FlowFixture f;
  f.Write("outbound/006D012C.FLO", "^/old/line\r\n");
  f.MakeDir("OUTBOUND.002");
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 f.Entry("1:109/300"));
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 f.Entry("2:109/300"));
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 f.Entry("1:109/300", "", "TK429085.TIC"));  // the kept spelling
  f.Flush();
  EXPECT_EQ(f.Names("outbound"), std::vector<std::string>{"006D012C.FLO"});
  EXPECT_EQ(ReadFile(f.Outbound("006D012C.FLO")), "^/old/line\r\n" + f.Pair() + f.Pair("TK429085.TIC"));
  EXPECT_EQ(ReadFile(f.Path("OUTBOUND.002/006d012c.flo")), f.Pair());
  EXPECT_FALSE(test::Exists(f.Path("outbound.002")));
}

// Once appended to, a flow file is the mailer's again: it may send and
// remove it, or make it anew in another case, before the next entry for
// the node, which finds it as it is then.
TEST(WriteFlowEntry, AfterAnAppendTheNextEntryLooksAtTheFlowFileAgain) {
  struct Case {
    const char* what;
    const char* renamedTo;  // nullptr: the mailer sent and removed the flow file
    const char* logWord;
    const char* appendedTo;
  } cases[] = {
      {"made anew in upper case", "006D012C.FLO", "Appended", "006D012C.FLO"},
      {"sent and removed", nullptr, "Created", "006d012c.flo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlowFixture f;
    WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                   f.Entry("1:109/300"));
    f.Flush();
    if (c.renamedTo)
      ASSERT_EQ(::rename(f.Outbound("006d012c.flo").c_str(), f.Outbound(c.renamedTo).c_str()), 0);
    else
      ASSERT_EQ(::unlink(f.Outbound("006d012c.flo").c_str()), 0);
    WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                   f.Entry("1:109/300", "", "TK429085.TIC"));
    WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                   f.Entry("1:109/300", "", "TK429086.TIC"));
    f.Flush();
    EXPECT_EQ(f.Names("outbound"), std::vector<std::string>{c.appendedTo});
    EXPECT_EQ(ReadFile(f.Outbound(c.appendedTo)),
              (c.renamedTo ? f.Pair() : "") + f.Pair("TK429085.TIC") + f.Pair("TK429086.TIC"));
    // The words only: the path is the spelling the lookup last knew.
    std::vector<std::string> words;
    for (const std::string& line : f.LogLines()) words.push_back(line.substr(0, line.find(" : ")));
    EXPECT_EQ(words, (std::vector<std::string>{"    * Queued for", "    * Created", "    * Queued for", "    * Queued for",
                                               std::string("    * ") + c.logWord}));
  }
}

// A point's flow file and busy flag lie in its node's point directory,
// made when missing; the point directory of another zone lies in that
// zone's directory.
TEST(WriteFlowEntry, PointsGoToTheirNodesPointDirectory) {
  FlowFixture f;
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 f.Entry("1:109/300.1"));
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 f.Entry("2:109/300.26", "D"));
  f.Flush();
  EXPECT_EQ(ReadFile(f.Outbound("006d012c.pnt/00000001.flo")), f.Pair());
  EXPECT_EQ(ReadFile(f.Path("outbound.002/006d012c.pnt/0000001a.dlo")), f.Pair());
  EXPECT_EQ(f.Names("outbound"), std::vector<std::string>{"006d012c.pnt"});
  EXPECT_EQ(f.Names("outbound/006d012c.pnt"), std::vector<std::string>{"00000001.flo"});
  EXPECT_EQ(BusyFlagPath(f.Outbound("006d012c.pnt/00000001.flo")),
            f.Outbound("006d012c.pnt/00000001.bsy"));
}

// A table built by hand with a word for an address gets no flow file.
TEST(WriteFlowEntry, AnAddressThatIsNoneIsLoggedNotQueued) {
  FlowFixture f;
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 f.Entry("1:109/3X0"));
  f.Flush();
  EXPECT_TRUE(f.Names("outbound").empty());
  EXPECT_EQ(f.LogLines(),
            std::vector<std::string>{"    * ERROR * Not queued, not a FidoNet address : 1:109/3X0"});
}

TEST(WriteFlowEntry, WaitsForTheMailersBusyFlagThenQueuesForTheNextRun) {
  FlowFixture f;
  // A wait long enough that a second one could not hide in a loaded
  // machine's slowness (the sanitizer build under a parallel test run).
  f.outbound.busyWaitMs = 1000;
  f.Write("outbound/006d012c.bsy", "mailer");
  f.Write("outbound/006d012c.flo", "/the/mailer/is/sending\r\n");
  auto start = std::chrono::steady_clock::now();
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 f.Entry("1:109/300"));
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 f.Entry("1:109/301"));  // another node is free
  f.Flush();
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 f.Entry("1:109/300", "", "TK429085.TIC"));  // stays queued at once
  f.Flush();
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(1000));
  // Waited once, not twice: each wait logs the mailer's flag (below); a
  // bound on the clock would fail on a loaded machine, not on a fault.

  EXPECT_EQ(ReadFile(f.Outbound("006d012c.flo")), "/the/mailer/is/sending\r\n");
  EXPECT_EQ(ReadFile(f.Outbound("006d012c.bsy")), "mailer");
  EXPECT_EQ(ReadFile(f.Outbound("006d012d.flo")), f.Pair());
  std::vector<QueuedFlowEntry> queued = ReadFlowQueue(f.run->fs);
  ASSERT_EQ(queued.size(), 2u);
  EXPECT_EQ(queued[0].flowPath, f.Outbound("006d012c.flo"));
  EXPECT_EQ(queued[1].lines, (std::vector<std::string>{"#" + f.Out("TK429085.TIC"), f.FilePath()}));
  EXPECT_EQ(f.LogWith("    * Busy flag held by the mailer : ").size(), 1u);
  EXPECT_EQ(f.LogWith("    * Left for the next run : " + f.Outbound("006d012c.flo") + " (1 entry)").size(), 1u);

  // The session ends; the next run appends the kept entries before its own.
  for (const char* control : {"TK429084.TIC", "TK429085.TIC"}) test::WriteFile(f.Out(control), "Area UTILS\r\n");
  test::WriteFile(f.Outbound("006d012c.flo"), "");
  ::unlink(f.Outbound("006d012c.bsy").c_str());
  quil::Run next(f.run->env, f.dir.path());
  next.config = f.run->config;
  OutboundState nextOutbound;
  WriteFlowEntry(next, next.fs, next.env, next.clock, next.config, next.summary, nextOutbound,
                 f.Entry("1:109/300", "", "TK429086.TIC"));
  EXPECT_EQ(ReadFile(f.Outbound("006d012c.flo")), f.Pair() + f.Pair("TK429085.TIC"));
  EXPECT_FALSE(test::Exists(f.Path(kFlowQueueName)));
  // Once for the flow file, with the count, not once per entry.
  EXPECT_EQ(f.LogWith("    * Appended from queue : " + f.Outbound("006d012c.flo")),
            std::vector<std::string>{"    * Appended from queue : " + f.Outbound("006d012c.flo") + " (2 entries)"});
  AppendPendingFlowEntries(next, next.fs, next.env, next.clock, nextOutbound);
  EXPECT_EQ(ReadFile(f.Outbound("006d012c.flo")),
            f.Pair() + f.Pair("TK429085.TIC") + f.Pair("TK429086.TIC"));
}

// A run killed after its append and before it emptied the queue file: the
// next run finds those entries in their flow files and appends only the
// others. A power cut may also have taken an entry's control file (its
// received file is tossed again): that entry is dropped, not sent empty.
TEST(WriteFlowEntry, EntriesAlreadyAppendedOrWithoutControlFileAreDropped) {
  FlowFixture f;
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 f.Entry("1:109/300"));
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 f.Entry("1:109/301"));
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 f.Entry("1:109/302", "", "TK429085.TIC"));
  SavePendingFlowEntries(*f.run, f.run->fs, f.outbound);
  test::WriteFile(f.Out("TK429084.TIC"), "Area UTILS\r\n");
  test::WriteFile(f.Out("TK429085.TIC"), "");
  f.Write("outbound/006d012c.flo", "/sent/before\r\n" + f.Pair());  // the kill fell after this append

  quil::Run next(f.run->env, f.dir.path());
  next.config = f.run->config;
  OutboundState nextOutbound;
  AppendQueuedFlowEntries(next, next.fs, next.env, next.clock, MailerPath(next.fs, next.config.outbound.View()), nextOutbound);
  EXPECT_EQ(ReadFile(f.Outbound("006d012c.flo")), "/sent/before\r\n" + f.Pair());
  EXPECT_EQ(ReadFile(f.Outbound("006d012d.flo")), f.Pair());
  EXPECT_FALSE(test::Exists(f.Outbound("006d012e.flo")));
  EXPECT_FALSE(test::Exists(f.Path(kFlowQueueName)));
  EXPECT_EQ(f.LogWith("    * Already appended : " + f.Outbound("006d012c.flo")).size(), 1u);
  EXPECT_EQ(f.LogWith("    * Dropped from QUILFLOW.QUE, control file missing or empty : " + f.Out("TK429085.TIC")).size(), 1u);
}

// The queue file names its flow files by host path, so a damaged or
// planted one could make a run append to any file on the machine: an entry
// whose flow file is not one of OUTBOUND's is dropped with a log line, and
// the others still reach their flow files.
TEST(WriteFlowEntry, AQueuedEntryOutsideTheOutboundIsDropped) {
  FlowFixture f;
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 f.Entry("1:109/300"));
  SavePendingFlowEntries(*f.run, f.run->fs, f.outbound);
  test::WriteFile(f.Out("TK429084.TIC"), "Area UTILS\r\n");
  const std::string outbound = MailerPath(f.run->fs, f.run->config.outbound.View());
  const std::string base = outbound.substr(0, outbound.size() - 1);
  const std::string victim = f.dir.Sub("victim.txt");
  test::WriteFile(victim, "untouched");
  const std::string queued = ReadFile(f.Path(kFlowQueueName));
  // The entry's flow lines after its check and flow file; each planted
  // entry is a whole line of the earlier unchecked form, which is still read.
  const std::string tail = queued.substr(queued.find('\t', queued.find('\t') + 1));
  for (const std::string& planted : {victim, base + "/../victim.txt", base + "x/006d012c.flo",
                                     base + "/006d012c.txt", base + "/sub/006d012c.flo", base + ".02/006d012c.flo"})
    test::WriteFile(f.Path(kFlowQueueName), ReadFile(f.Path(kFlowQueueName)) + planted + tail);

  quil::Run next(f.run->env, f.dir.path());
  next.config = f.run->config;
  OutboundState nextOutbound;
  AppendQueuedFlowEntries(next, next.fs, next.env, next.clock, outbound, nextOutbound);
  EXPECT_EQ(ReadFile(victim), "untouched");
  EXPECT_EQ(ReadFile(f.Outbound("006d012c.flo")), f.Pair());
  EXPECT_FALSE(test::Exists(base + "x"));
  EXPECT_FALSE(test::Exists(f.Path(kFlowQueueName)));
  EXPECT_EQ(f.LogWith("    * Dropped from QUILFLOW.QUE, not a flow file of OUTBOUND : ").size(), 6u);
  // Nor a damaged line: an empty flow line, or one with a control character.
  for (const std::string& damaged : {base + "/006d012c.flo\t\r\n", base + "/006d012c.flo\t/a\x01b\r\n"}) {
    test::WriteFile(f.Path(kFlowQueueName), damaged);
    quil::Run again(f.run->env, f.dir.path());
    OutboundState againOutbound;
    AppendQueuedFlowEntries(again, again.fs, again.env, again.clock, outbound, againOutbound);
    EXPECT_EQ(ReadFile(f.Outbound("006d012c.flo")), f.Pair());
  }
  EXPECT_EQ(f.LogWith("    * Dropped unreadable line of QUILFLOW.QUE").size(), 2u);

  for (const char* good : {"/006d012c.flo", "/006D012C.HLO", ".002/006d012c.clo", "/006d012c.pnt/00000001.ilo",
                           ".0ff/006d012c.PNT/00000001.dlo"})
    EXPECT_TRUE(IsOutboundFlowPath(base + good, outbound)) << good;
}

// The mailer may remove a zone or point directory once it has sent what
// it held: a queued entry's directories are made again, from the top.
TEST(WriteFlowEntry, AQueuedEntrysRemovedZoneAndPointDirectoriesAreMadeAgain) {
  FlowFixture f;
  test::WriteFile(f.Out("TK429084.TIC"), "Area UTILS\r\n");
  const std::string outbound = MailerPath(f.run->fs, f.run->config.outbound.View());
  const std::string flow = outbound.substr(0, outbound.size() - 1) + ".002/006d012c.pnt/00000001.flo";
  test::WriteFile(f.Path(kFlowQueueName), flow + "\t" + "#" + f.Out("TK429084.TIC") + "\t" + f.FilePath() + "\r\n");

  OutboundState outbound2;
  AppendQueuedFlowEntries(*f.run, f.run->fs, f.run->env, f.run->clock, outbound, outbound2);
  EXPECT_EQ(ReadFile(flow), f.Pair());
  EXPECT_FALSE(test::Exists(f.Path(kFlowQueueName)));
}

// A flow file that cannot be read is not taken for an empty one (its
// entries would go in twice): the run stops and the queue stays.
TEST(WriteFlowEntry, AQueuedEntrysUnreadableFlowFileStopsWithCode8) {
  FlowFixture f;
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound, f.Entry("1:109/300"));
  SavePendingFlowEntries(*f.run, f.run->fs, f.outbound);
  test::WriteFile(f.Out("TK429084.TIC"), "Area UTILS\r\n");
  ASSERT_EQ(::mkdir(f.Outbound("006d012c.flo").c_str(), 0755), 0);  // there, and no file to read

  quil::Run next(f.run->env, f.dir.path());
  next.config = f.run->config;
  OutboundState nextOutbound;
  auto code = test::StopCodeOf([&] { AppendQueuedFlowEntries(next, next.fs, next.env, next.clock, MailerPath(next.fs, next.config.outbound.View()), nextOutbound); });
  EXPECT_EQ(code, kExitLogOrFlow);
  EXPECT_EQ(ReadFlowQueue(next.fs).size(), 1u);
  std::vector<std::string> log = f.LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "    * Unable to read " + f.Outbound("006d012c.flo") + " - aborting.  IOResult = 5 (Is a directory, DOS error 5)");
}

// A queue file whose last line a full disk cut short: the whole entries
// go on to their flow file, the cut one (half a path) nowhere.
TEST(WriteFlowEntry, AQueuedLineCutShortIsNotAppended) {
  FlowFixture f;
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound, f.Entry("1:109/300"));
  SavePendingFlowEntries(*f.run, f.run->fs, f.outbound);
  test::WriteFile(f.Out("TK429084.TIC"), "Area UTILS\r\n");
  const std::string whole = ReadFile(f.Path(kFlowQueueName));
  test::WriteFile(f.Path(kFlowQueueName), whole + f.Outbound("006d012c.flo") + "\t" + f.FilePath().substr(0, 9));
  ASSERT_EQ(ReadFlowQueue(f.run->fs).size(), 1u);

  quil::Run next(f.run->env, f.dir.path());
  next.config = f.run->config;
  OutboundState nextOutbound;
  AppendQueuedFlowEntries(next, next.fs, next.env, next.clock, MailerPath(next.fs, next.config.outbound.View()), nextOutbound);
  EXPECT_EQ(ReadFile(f.Outbound("006d012c.flo")), f.Pair());
}

// A long run hands its entries to the mailer at a bound, not only at its end.
TEST(WriteFlowEntry, AFlushIsDueAtTheEntryBound) {
  FlowFixture f;
  EXPECT_FALSE(FlowFlushDue(f.outbound));
  for (std::size_t i = 1; i < kFlowFlushEntries; ++i)
    WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                   f.Entry("1:109/300"));
  EXPECT_FALSE(FlowFlushDue(f.outbound));
  WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                 f.Entry("1:109/300"));
  EXPECT_TRUE(FlowFlushDue(f.outbound));
  f.Flush();
  EXPECT_FALSE(FlowFlushDue(f.outbound));
  EXPECT_EQ(ReadFile(f.Outbound("006d012c.flo")).size(), kFlowFlushEntries * f.Pair().size());
}

TEST(WriteFlowEntry, RemovesAStaleBusyFlag) {
  struct Case {
    const char* what;
    const char* staleHours;  // QUIL_BUSY_STALE_HOURS, "" for the default of 12
    long age;
    bool stale;
  } cases[] = {
      {"13 hours old, default", "", 13 * 3600, true},
      {"11 hours old, default", "", 11 * 3600, false},
      {"2 hours old, 1 hour set", "1", 2 * 3600, true},
  };
  for (const Case& c : cases) {
    platform::Environment env;
    if (*c.staleHours) env.Set("QUIL_BUSY_STALE_HOURS", c.staleHours);
    test::OutboundFixture f(OutboundMode::kBinkley, test::k1992, env);
    f.outbound.busyWaitMs = 0;
    f.Write("outbound/006d012c.bsy", "crashed");
    // Aged on the run's clock (in 1992), which is the one the flag's age is
    // measured on.
    test::AgeFile(f.Path("outbound/006d012c.bsy"), f.run->clock.NowUnix(), c.age);
    AttachEntry e;
    e.target.address = "1:109/300";
    e.filePath = f.FilePath();
    WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound, e);
    AppendPendingFlowEntries(*f.run, f.run->fs, f.run->env, f.run->clock, f.outbound);
    EXPECT_EQ(test::Exists(f.Path("outbound/006d012c.bsy")), !c.stale) << c.what;
    EXPECT_EQ(ReadFile(f.Path("outbound/006d012c.flo")), c.stale ? f.FilePath() + "\r\n" : "") << c.what;
    EXPECT_EQ(f.LogWith("    * Removed stale busy flag : ").size(), c.stale ? 1u : 0u) << c.what;
  }
}

// A flag names the process that made it. One whose process no longer runs
// (a killed run, a crashed mailer) is removed at once, whatever its age;
// one of a live process, or with no id, keeps the age rule.
TEST(WriteFlowEntry, AFlagOfAProcessThatIsGoneIsRemovedAtOnce) {
  // A process that has just ended: its id is free.
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  struct Case {
    std::string content;
    bool removed;
  } cases[] = {
      {std::to_string(child) + "\n", true},
      {" " + std::to_string(child) + "\r\n", true},
      {std::to_string(::getpid()) + "\n", false},  // alive: held
      {"1\n", false},                              // init, always there
      {"", false},
      {"binkd\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("flag holds \"" + c.content + "\"");
    FlowFixture f;
    f.outbound.busyWaitMs = 0;
    f.Write("outbound/006d012c.bsy", c.content);
    WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                   f.Entry("1:109/300"));
    f.Flush();
    EXPECT_EQ(test::Exists(f.Outbound("006d012c.bsy")), !c.removed);
    EXPECT_EQ(ReadFile(f.Outbound("006d012c.flo")), c.removed ? f.Pair() : "");
    EXPECT_EQ(f.LogWith("    * Removed busy flag of process ").size(), c.removed ? 1u : 0u);
  }
}

// While QUIL holds a flag, the flag says who: the decimal process id and a
// line end, as the mailer writes its own.
TEST(WriteFlowEntry, OwnFlagHoldsTheProcessId) {
  FlowFixture f;
  std::optional<BusyFlag> flag =
      BusyFlag::Acquire(*f.run, f.run->fs, f.run->env, f.run->clock, f.outbound, f.Outbound("006d012c.bsy"));
  ASSERT_TRUE(flag.has_value());
  EXPECT_EQ(ReadFile(f.Outbound("006d012c.bsy")), std::to_string(::getpid()) + "\n");
  flag->Release();
  EXPECT_FALSE(test::Exists(f.Outbound("006d012c.bsy")));
}

TEST(WriteFlowEntry, AWriteFailureStopsWithCode8AndLeavesNoFlag) {
  FlowFixture f;
  ASSERT_EQ(::symlink("/dev/full", f.Outbound("006d012c.flo").c_str()), 0);
  auto code = test::StopCodeOf([&] {
    WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                   f.Entry("1:109/300"));
    f.Flush();
  });
  EXPECT_EQ(code, kExitLogOrFlow);
  EXPECT_TRUE(test::Exists(f.Path(kFlowQueueName)));  // kept for the next run
  EXPECT_FALSE(test::Exists(f.Outbound("006d012c.bsy")));
  std::string message = "Unable to write " + f.Outbound("006d012c.flo") + " - aborting.  IOResult = ";
  EXPECT_EQ(f.ScreenText(8, 1, 10), "* ERROR * ");
  EXPECT_EQ(f.ScreenText(8, 11, 60), message.substr(0, 60));
  std::vector<std::string> log = f.LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().substr(0, 6 + 15), "    * Unable to write");
  // In the system's own words beside the number.
  EXPECT_NE(log.back().find(" (No space left on device, DOS error "), std::string::npos) << log.back();
  EXPECT_EQ(f.LogWith("Stop Time").size(), 0u);  // ends at once
}

TEST(WriteFlowEntry, AFlowFileThatCannotBeCreatedStopsWithCode8) {
  FlowFixture f;
  f.run->config.outbound = f.Path("missing") + "/";
  auto code = test::StopCodeOf([&] {
    WriteFlowEntry(*f.run, f.run->fs, f.run->env, f.run->clock, f.run->config, f.run->summary, f.outbound,
                   f.Entry("1:109/300"));
    f.Flush();
  });
  EXPECT_EQ(code, kExitLogOrFlow);
  EXPECT_EQ(f.ScreenText(8, 11, 17), "Unable to create ");
}

}  // namespace
}  // namespace quil
