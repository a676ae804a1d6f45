// The clean-up of sent control files: how references are recognised in
// stored messages and flow-file lines, and which control files a pass
// deletes, keeps or leaves alone, in both outbound modes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "outbound/attach_message.h"
#include "outbound/cleanup.h"
#include "outbound/cleanup_flow.h"
#include "outbound/cleanup_messages.h"
#include "outbound/flow_file.h"
#include "outbound/flow_queue.h"
#include "tests/outbound/outbound_fixture.h"

namespace quil {
namespace {

using List = std::vector<std::string>;

// A stored message: the 190-byte header with sender and subject, then an
// empty text.
std::string Message(std::string_view sender, std::string_view subject) {
  std::string bytes(190, '\0');
  bytes.replace(0, std::min<std::size_t>(sender.size(), 35), sender.substr(0, 35));
  bytes.replace(72, std::min<std::size_t>(subject.size(), 72), subject.substr(0, 72));
  bytes.push_back('\0');
  return bytes;
}

TEST(CleanupNames, OwnMessageSenders) {
  EXPECT_TRUE(IsOwnMessageSender("QUIL v3.51"));
  EXPECT_TRUE(IsOwnMessageSender("QUIL v"));
  EXPECT_TRUE(IsOwnMessageSender("QUILPASS V1.00"));
  EXPECT_FALSE(IsOwnMessageSender("quil v3.51"));
  EXPECT_FALSE(IsOwnMessageSender("QUIL V3.51"));
  EXPECT_FALSE(IsOwnMessageSender("QUILPASS v1.00"));
  EXPECT_FALSE(IsOwnMessageSender("Sysop"));
  EXPECT_FALSE(IsOwnMessageSender(""));
}

TEST(CleanupNames, ControlFileInASubject) {
  struct Case {
    std::string subject;
    const char* name;  // "" for none
  };
  const Case cases[] = {
      {"/srv/pass/FOO.ZIP /srv/out/TK429084.TIC", "TK429084.TIC"},
      {"/srv/out/TK429084.FLE", "TK429084.FLE"},  // the second message of a long pair
      {"/srv/pass/FOO.ZIP", ""},                  // a file sent without control file
      // A forwarded file named like a control file does not stand in for it.
      {"/srv/pass/GAME.FLE /srv/out/TK429084.TIC", "TK429084.TIC"},
      {"/srv/pass/GAME.TIC /srv/out/TK429084.TIC", "TK429084.TIC"},
      {"C:\\PASS\\FOO.ZIP C:\\OUT\\tk429084.tic", "TK429084.TIC"},
      {"/srv/my files/FOO.ZIP /srv/my out/TK429084.TIC", "TK429084.TIC"},
      {"/srv/out/TK429084.TICK", ""},
      {"", ""},
      // Only 71 characters of the subject count.
      {"/" + std::string(57, 'x') + "/TK429084.TIC", "TK429084.TIC"},
      {"/" + std::string(58, 'x') + "/TK429084.TIC", ""},
  };
  for (const Case& c : cases) {
    auto name = ControlNameInSubject(c.subject);
    EXPECT_EQ(name.value_or(""), c.name) << c.subject;
  }
}

TEST(CleanupNames, HeadersOfOwnMessagesOnly) {
  const std::string subject = "/srv/pass/FOO.ZIP /srv/out/TK429084.TIC";
  EXPECT_EQ(ControlNameInHeader(Message("QUIL v3.51", subject)).value_or(""), "TK429084.TIC");
  EXPECT_EQ(ControlNameInHeader(Message("QUILPASS V1", subject)).value_or(""), "TK429084.TIC");
  EXPECT_FALSE(ControlNameInHeader(Message("Sysop", subject)));
  EXPECT_FALSE(ControlNameInHeader(Message("QUIL v3.51", subject).substr(0, 189)));
  // A subject that fills its 72 bytes without a zero byte is read to 71.
  std::string full = Message("QUIL v3.51", "/" + std::string(57, 'x') + "/TK429084.TICX");
  EXPECT_EQ(ControlNameInHeader(full).value_or(""), "TK429084.TIC");
}

TEST(CleanupNames, PendingFlowLines) {
  struct Case {
    const char *line, *name;  // "" for a line that names nothing pending
  };
  const Case cases[] = {
      {"#/srv/out/TK429084.TIC", "TK429084.TIC"},
      {"^/srv/out/TK429084.TIC", "TK429084.TIC"},
      {"/srv/out/TK429084.TIC", "TK429084.TIC"},
      {"@/srv/out/tk429084.fle", "TK429084.FLE"},
      {"~/srv/out/TK429084.TIC", ""},  // sent
      {"~srv/out/TK429084.TIC", ""},   // sent, the mark written over the first character
      {"#TK429084.TIC", "TK429084.TIC"},
      {"TK429084.TIC", "TK429084.TIC"},
      {"#C:\\OUT\\TK429084.TIC", "TK429084.TIC"},
      {"  #/srv/out/TK429084.TIC \r", "TK429084.TIC"},
      {"", ""},
      {"\r", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PendingLineName(c.line), c.name) << c.line;

  PendingControlNames names;
  AddPendingLines("~/o/A.TIC\r\n#/o/B.TIC\r\n/p/FOO.ZIP\r\n^/o/C.FLE", names);
  EXPECT_EQ(names, (PendingControlNames{"B.TIC", "FOO.ZIP", "C.FLE"}));
}

struct CleanupFixture : ::testing::Test, test::OutboundFixture {
  explicit CleanupFixture(OutboundMode mode = OutboundMode::kFido) : test::OutboundFixture(mode) {}

  // OUTFILES, relative to the tree.
  std::string OutRel() const {
    std::string dir = run->config.outfiles.Str();
    dir = dir.substr(Path("").size());
    return dir.substr(0, dir.size() - 1);
  }
  void Control(std::string_view name, std::string_view bytes = "Area UTILS\r\n") const {
    Write(OutRel() + "/" + std::string(name), bytes);
  }
  std::string OutPath(std::string_view name) const { return Out(name); }
  // The subject the attach writer gives a file and its control file.
  std::string Subject(std::string_view control) const { return FilePath() + " " + OutPath(control); }
};

TEST_F(CleanupFixture, FidoKeepsWhatPendingMessagesOfTheProgramName) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> messages;  // name, bytes
    List left;
  };
  const std::string longDir = std::string(40, 'd');
  const Case cases[] = {
      {"one message of ours", {{"2.msg", Message("QUIL v3.51", Subject("TK429084.TIC"))}}, {"TK429084.TIC"}},
      {"the second tag", {{"2.msg", Message("QUILPASS V1.0", Subject("TK429085.FLE"))}}, {"TK429085.FLE"}},
      {"the sysop's message protects nothing", {{"2.msg", Message("Sysop", Subject("TK429084.TIC"))}}, {}},
      {"a file sent without control file", {{"2.msg", Message("QUIL v3.51", FilePath())}}, {}},
      {"too short to be a message", {{"2.msg", Message("QUIL v3.51", Subject("TK429084.TIC")).substr(0, 150)}}, {}},
      {"a second message alone", {{"3.msg", Message("QUIL v3.51", OutPath("TK429086.TIC"))}}, {"TK429086.TIC"}},
      {"every message counts",
       {{"2.msg", Message("QUIL v3.51", Subject("TK429084.TIC"))},
        {"3.MSG", Message("QUIL v3.51", Subject("tk429085.fle"))},
        {"notes.txt", Message("QUIL v3.51", Subject("TK429086.TIC"))}},
       {"TK429084.TIC", "TK429085.FLE"}},
      {"empty MAIL", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Path("mail"));
    MakeDir("mail");
    for (const auto& [name, bytes] : c.messages) Write("mail/" + name, bytes);
    for (const char* name : {"TK429084.TIC", "TK429085.FLE", "TK429086.TIC"}) Control(name);
    Control("FOO.ZIP", "not a control file");
    Control("TK429080.BFF", "not a control file either");

    CleanupReport report = CleanSentControlFiles(*run, run->fs, run->env, run->config);
    List left = c.left;
    left.insert(left.end(), {"FOO.ZIP", "TK429080.BFF"});
    std::sort(left.begin(), left.end());
    EXPECT_EQ(Names(OutRel()), left);
    EXPECT_EQ(report.kept, c.left.size());
    EXPECT_EQ(report.deleted, 3 - c.left.size());
    EXPECT_TRUE(LogLines().empty()) << "deletions are not logged";
    for (const std::string& name : Names(OutRel())) std::filesystem::remove(OutPath(name));
  }
}

// The attach writer's own messages, including the second one it writes
// when the file and control-file paths do not fit one subject.
TEST_F(CleanupFixture, FidoFollowsTheAttachWritersMessages) {
  MakeDir("pass/" + std::string(30, 'p'));
  const std::string longFile = Path("pass/" + std::string(30, 'p') + "/FOO.ZIP");
  Write("pass/" + std::string(30, 'p') + "/FOO.ZIP", "the file");
  Control("TK429084.TIC");
  Control("TK429085.TIC");
  ForwardTarget target{"1:234/7", "PW7", ""};
  WriteAttachMessage(*run, run->fs, run->clock, run->config, run->summary, outbound,
                     AttachEntry{target, FilePath(), OutPath("TK429084.TIC"), false, false, std::nullopt});
  WriteAttachMessage(*run, run->fs, run->clock, run->config, run->summary, outbound,
                     AttachEntry{target, longFile, OutPath("TK429085.TIC"), false, false, std::nullopt});
  List messages = Names("mail");
  ASSERT_EQ(messages, (List{"2.msg", "3.msg", "4.msg"})) << "the long pair takes two messages";

  CleanSentControlFiles(*run, run->fs, run->env, run->config);
  EXPECT_EQ(Names(OutRel()), (List{"TK429084.TIC", "TK429085.TIC"}));

  // The mailer sends the file's message of the long pair: its control
  // file's own message still waits.
  std::filesystem::remove(Path("mail/3.msg"));
  CleanSentControlFiles(*run, run->fs, run->env, run->config);
  EXPECT_EQ(Names(OutRel()), (List{"TK429084.TIC", "TK429085.TIC"}));

  std::filesystem::remove(Path("mail/4.msg"));
  std::filesystem::remove(Path("mail/2.msg"));
  CleanSentControlFiles(*run, run->fs, run->env, run->config);
  EXPECT_EQ(Names(OutRel()), List{});
}

struct BinkleyCleanup : CleanupFixture {
  BinkleyCleanup() : CleanupFixture(OutboundMode::kBinkley) {}
};

TEST_F(BinkleyCleanup, KeepsWhatPendingFlowLinesName) {
  MakeDir("outbound.002");
  MakeDir("outbound.01f");
  MakeDir("outbound.xyz");   // not a zone directory
  MakeDir("other.003");      // nor this
  MakeDir("outbound/006d012c.pnt");
  MakeDir("outbound.002/006D012C.PNT");
  MakeDir("outbound/junk.pnt");  // not a point directory
  Write("outbound.004", "a file, not a directory");
  const std::string o = run->config.outfiles.Str();
  struct Flow {
    const char* rel;
    std::string text;
  };
  const Flow flows[] = {
      {"outbound/00ea0006.flo", "~" + o.substr(1) + "SENT1.TIC\r\n#" + FilePath() + "\r\n"},
      {"outbound/00ea0007.clo", "#" + o + "HASH.TIC\r\n^" + o + "CARET.FLE\r\n" + FilePath() + "\r\n"},
      {"outbound/00EA0008.HLO", o + "BARE.TIC\r\n~" + o + "SENT2.TIC\r\n"},
      {"outbound/00ea0009.dlo", "#" + o + "DIRECT.TIC"},
      {"outbound/00ea000a.ilo", "#" + o + "IMMED.TIC\n"},
      {"outbound.002/00c80001.flo", "#" + o + "ZONE2.FLE\r\n"},
      {"outbound.01f/00c80001.flo", "#" + o + "ZONE31.TIC\r\n"},
      {"outbound.xyz/00c80001.flo", "#" + o + "NOTZONE.TIC\r\n"},
      {"other.003/00c80001.flo", "#" + o + "OTHER.TIC\r\n"},
      {"outbound/00ea0006.pkt", "#" + o + "NOTFLOW.TIC\r\n"},
      {"outbound/006d012c.pnt/00000001.flo", "#" + o + "POINT.TIC\r\n"},
      {"outbound.002/006D012C.PNT/0000001A.DLO", "#" + o + "POINT2.TIC\r\n"},
      {"outbound/junk.pnt/00000001.flo", "#" + o + "NOTPOINT.TIC\r\n"},
  };
  for (const Flow& f : flows) Write(f.rel, f.text);
  for (const char* name : {"SENT1.TIC", "HASH.TIC", "CARET.FLE", "BARE.TIC", "SENT2.TIC", "DIRECT.TIC",
                           "IMMED.TIC", "ZONE2.FLE", "ZONE31.TIC", "NOTZONE.TIC", "OTHER.TIC", "NOTFLOW.TIC",
                           "ORPHAN.TIC", "POINT.TIC", "POINT2.TIC", "NOTPOINT.TIC"})
    Control(name);
  Control("EMPTY.TIC", "");  // truncated by the mailer after sending ("#")

  CleanupReport report = CleanSentControlFiles(*run, run->fs, run->env, run->config);
  EXPECT_EQ(Names(OutRel()), (List{"BARE.TIC", "CARET.FLE", "DIRECT.TIC", "HASH.TIC", "IMMED.TIC", "POINT.TIC",
                                 "POINT2.TIC", "ZONE2.FLE", "ZONE31.TIC"}));
  EXPECT_EQ(report.kept, 9u);
  EXPECT_EQ(report.deleted, 8u);
  EXPECT_TRUE(LogLines().empty());
}

// The flow writer's own lines, and the queue it keeps when the mailer
// holds a busy flag.
TEST_F(BinkleyCleanup, FollowsTheFlowWriterAndItsQueue) {
  Control("TK429084.TIC");
  Control("TK429085.FLE");
  Control("TK429086.TIC");
  WriteFlowEntry(*run, run->fs, run->env, run->clock, run->config, run->summary, outbound,
                 AttachEntry{{"1:234/7", "PW7", ""}, FilePath(), OutPath("TK429084.TIC"), false, false, std::nullopt});
  WriteFlowEntry(*run, run->fs, run->env, run->clock, run->config, run->summary, outbound,
                 AttachEntry{{"2:200/1", "PW", "C"}, FilePath(), OutPath("TK429085.FLE"), false, false, std::nullopt});
  AppendPendingFlowEntries(*run, run->fs, run->env, run->clock, outbound);
  CleanSentControlFiles(*run, run->fs, run->env, run->config);
  EXPECT_EQ(Names(OutRel()), (List{"TK429084.TIC", "TK429085.FLE"}));

  // An entry still in the queue file.
  Control("TK429086.TIC");
  PendFlowEntry(outbound, QueuedFlowEntry{Path("outbound/00ea0009.flo"), {"#" + OutPath("TK429086.TIC"), FilePath()}, false, std::nullopt});
  SavePendingFlowEntries(*run, run->fs, outbound);
  CleanSentControlFiles(*run, run->fs, run->env, run->config);
  EXPECT_EQ(Names(OutRel()), (List{"TK429084.TIC", "TK429085.FLE", "TK429086.TIC"}));

  // The mailer sends everything: it marks the lines and removes the flow files.
  for (const char* rel : {"outbound/00ea0007.flo", "outbound.002/00c80001.clo"}) {
    ASSERT_TRUE(test::Exists(Path(rel))) << rel;
    std::filesystem::remove(Path(rel));
  }
  std::filesystem::remove(Path(kFlowQueueName));
  CleanSentControlFiles(*run, run->fs, run->env, run->config);
  EXPECT_EQ(Names(OutRel()), List{});
}

TEST_F(CleanupFixture, MissingReferenceDirectoryDeletesNothing) {
  for (OutboundMode mode : {OutboundMode::kFido, OutboundMode::kBinkley}) {
    run->config.outboundMode = mode;
    std::filesystem::remove(Path("QUIL.LOG"));
    std::filesystem::remove_all(Path(mode == OutboundMode::kFido ? "mail" : "outbound"));
    Control("TK429084.TIC");
    CleanupReport report = CleanSentControlFiles(*run, run->fs, run->env, run->config);
    EXPECT_TRUE(report.skipped);
    EXPECT_EQ(Names(OutRel()), (List{"TK429084.TIC"}));
    ASSERT_EQ(LogLines().size(), 1u);
    const std::string dir = (mode == OutboundMode::kFido ? run->config.mail : run->config.outbound).Str();
    EXPECT_EQ(LogLines()[0], "    * Sent control files kept, IOResult = 3 reading " + dir);
  }
}

TEST_F(CleanupFixture, UndeletableControlFileIsLoggedAndThePassGoesOn) {
  Control("TK429084.TIC");
  Control("TK429085.TIC");
  Control("TK429086.FLE");
  ::chmod(OutPath("TK429085.TIC").c_str(), 0444);  // read-only: DOS will not erase it
  CleanupReport report = CleanSentControlFiles(*run, run->fs, run->env, run->config);
  EXPECT_EQ(Names(OutRel()), (List{"TK429085.TIC"}));
  EXPECT_EQ(report.failed, 1u);
  EXPECT_EQ(report.deleted, 2u);
  EXPECT_EQ(LogLines(), (List{"    * Unable to delete " + OutPath("TK429085.TIC") + " - IOResult = 5"}));
}

// Files the process may not read: only meaningful for a user without
// root's right to read everything.
TEST_F(CleanupFixture, UnreadableFiles) {
  Control("TK429084.TIC");
  Write("mail/2.msg", Message("QUIL v3.51", Subject("TK429085.TIC")));
  ::chmod(OutPath("TK429084.TIC").c_str(), 0);
  if (::access(OutPath("TK429084.TIC").c_str(), R_OK) == 0) GTEST_SKIP() << "this user reads every file (root)";

  // A control file that cannot be opened is left alone.
  CleanupReport report = CleanSentControlFiles(*run, run->fs, run->env, run->config);
  EXPECT_EQ(report.leftAlone, 1u);
  EXPECT_EQ(Names(OutRel()), (List{"TK429084.TIC"}));

  // A message that cannot be read: nothing is deleted.
  ::chmod(OutPath("TK429084.TIC").c_str(), 0644);
  ::chmod(Path("mail/2.msg").c_str(), 0);
  report = CleanSentControlFiles(*run, run->fs, run->env, run->config);
  EXPECT_TRUE(report.skipped);
  EXPECT_EQ(Names(OutRel()), (List{"TK429084.TIC"}));
}

}  // namespace
}  // namespace quil
