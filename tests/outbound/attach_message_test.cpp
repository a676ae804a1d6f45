// File-attach messages: the 190-byte header field by field, the text, the
// message numbers with the directory record, the 71-character subject, and
// write failures.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include "outbound/attach_message.h"
#include "outbound/flow_sync.h"
#include "outbound/message_number.h"
#include "tests/outbound/outbound_fixture.h"

namespace quil {
namespace {

using test::ReadFile;

std::uint16_t Word(const std::string& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                    static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

// How the message-number record tells that MAIL has changed: by the
// platform's watch (a local file system), or by the directory's stamp
// where there is none.
enum class Record { kWatched, kByStamp };

struct MailFixture : test::OutboundFixture {
  explicit MailFixture(Record record = Record::kWatched) : OutboundFixture(OutboundMode::kFido) {
    if (record == Record::kWatched) return;
    // The platform keeps a watched directory reached by a second path by
    // its timestamp, as it keeps one on a network file system.
    (void)run->fs.OthersChangeMark(Path("mail"));
    EXPECT_EQ(::symlink(Path("mail").c_str(), Path("mail2").c_str()), 0);
    run->config.mail = Path("mail2") + "/";
  }

  AttachEntry Entry(std::string_view address, std::string_view flags = "") const {
    AttachEntry e;
    e.target.address = address;
    e.target.flags = flags;
    e.filePath = FilePath();
    e.controlPath = Out("TK429084.TIC");
    return e;
  }
  std::string Mail(std::string_view name) const { return ReadFile(Path("mail/" + std::string(name))); }
};

TEST(AttachMessage, HeaderFieldByField) {
  MailFixture f;
  WriteAttachMessage(*f.run, f.run->fs, f.run->clock, f.run->config, f.run->summary, f.outbound,
                     f.Entry("1:109/300", "C"));
  std::string m = f.Mail("2.msg");
  ASSERT_EQ(m.size(), 191u);  // header, and the zero byte that ends the text
  EXPECT_EQ(m.substr(0, 36), "QUIL v3.51" + std::string(26, '\0'));
  EXPECT_EQ(m.substr(36, 36), "Sysop" + std::string(31, '\0'));
  std::string subject = f.FilePath() + " " + f.Out("TK429084.TIC");
  EXPECT_EQ(m.substr(72, 72), subject + std::string(72 - subject.size(), '\0'));
  EXPECT_EQ(m.substr(144, 20), std::string("07 Mar 92  12:34:56") + '\0');
  EXPECT_EQ(Word(m, 164), 0);    // times read
  EXPECT_EQ(Word(m, 166), 300);  // destination node
  EXPECT_EQ(Word(m, 168), 5);    // origin node
  EXPECT_EQ(Word(m, 170), 0);    // cost
  EXPECT_EQ(Word(m, 172), 234);  // origin net
  EXPECT_EQ(Word(m, 174), 109);  // destination net
  EXPECT_EQ(m.substr(176, 8), std::string(8, '\0'));
  EXPECT_EQ(Word(m, 184), 0);
  EXPECT_EQ(Word(m, 186), 0x0193);
  EXPECT_EQ(Word(m, 188), 0);
  EXPECT_EQ(m[190], '\0');
  EXPECT_EQ(f.LogLines(), std::vector<std::string>{"    * Created : " + f.Path("mail/2.msg")});
  EXPECT_EQ(f.ScreenText(10, 2, 31), "Forwarding file to  : 1:109/300");
  EXPECT_EQ(f.ScreenText(11, 2, 22 + f.Path("mail/2.msg").size()),
            "Created Netmail Msg : " + f.Path("mail/2.msg"));
  EXPECT_FALSE(test::Exists(f.Path("mail/quil.$$$")));
}

TEST(AttachMessage, AttributeAndDate) {
  EXPECT_EQ(AttachAttribute(""), 0x0191);
  EXPECT_EQ(AttachAttribute("H"), 0x0391);
  EXPECT_EQ(AttachAttribute("C"), 0x0193);
  EXPECT_EQ(AttachAttribute("HC"), 0x0193);  // crash, not hold
  EXPECT_EQ(AttachAttribute("D"), 0x0191);   // direct and immediate are kludges
  EXPECT_EQ(AttachAttribute("IC"), 0x0191);  // immediate outranks crash
  EXPECT_EQ(AttachAttribute("AC"), 0x0191);  // AKA 12, no crash
  EXPECT_EQ(MessageDateTime(DateTime{2000, 1, 1, 0, 0, 0}), "01 Jan 00  00:00:00");
  EXPECT_EQ(MessageDateTime(DateTime{1999, 12, 31, 23, 59, 58}), "31 Dec 99  23:59:58");
}

TEST(AttachMessage, TextWithIntlLineAndOrigin) {
  FidoAddress own{1, 234, 5, 0, {}}, sameZone{1, 109, 300, 0, {}}, otherZone{2, 109, 300, 0, {}};
  std::string origin = "My BBS, where the files are" + std::string(40, '!');
  EXPECT_EQ(AttachText(own, sameZone, "", nullptr), std::string(1, '\0'));
  EXPECT_EQ(AttachText(own, otherZone, "", nullptr),
            std::string("\x01INTL 2:109/300 1:234/5\r\n") + '\0');
  EXPECT_EQ(AttachText(own, sameZone, "", &origin),
            "\r\n * Origin: " + origin.substr(0, 57) + " (1:234/5)" + '\0');

  MailFixture f;
  f.Write("mail/origin", "The Quilroad BBS\r\nsecond line\r\n");
  WriteAttachMessage(*f.run, f.run->fs, f.run->clock, f.run->config, f.run->summary, f.outbound, f.Entry("2:109/300"));
  EXPECT_EQ(f.Mail("2.msg").substr(190), std::string("\x01INTL 2:109/300 1:234/5\r\n") +
                                             "\r\n * Origin: The Quilroad BBS (1:234/5)" + '\0');
}

// What a resumed run looks for before it attaches a file again: a message
// to that very link (net, node, zone and point) whose subject sends it.
TEST(AttachMessage, MailAttachesFileFindsOnlyTheLinksMessageForThatFile) {
  MailFixture f;
  WriteAttachMessage(*f.run, f.run->fs, f.run->clock, f.run->config, f.run->summary, f.outbound, f.Entry("1:109/300"));
  WriteAttachMessage(*f.run, f.run->fs, f.run->clock, f.run->config, f.run->summary, f.outbound, f.Entry("2:109/301.4"));
  struct Case {
    const char* address;
    bool sameFile;
    bool found;
  } cases[] = {{"1:109/300", true, true},    {"1:109/300", false, false}, {"1:109/299", true, false},
               {"2:109/300", true, false},   {"2:109/301.4", true, true}, {"2:109/301", true, false},
               {"1:109/300.1", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + (c.sameFile ? "" : ", another file"));
    ForwardTarget target;
    target.address = c.address;
    EXPECT_EQ(MailAttachesFile(f.run->fs, f.run->config, target, c.sameFile ? f.FilePath() : f.FilePath() + "X"),
              c.found);
  }
}

// Points are named by kludges only (the stored header has net and node);
// INTL names nodes, never points; direct and immediate are FLAGS kludges.
TEST(AttachMessage, PointAndFlavourKludges) {
  FidoAddress own{1, 234, 5, 0, {}}, ownPoint{1, 234, 5, 7, {}}, point{1, 109, 300, 1, {}},
      otherZonePoint{2, 109, 300, 26, {}};
  struct Case {
    FidoAddress from, to;
    const char* flags;
    std::string text;
  } cases[] = {
      {own, point, "", "\x01TOPT 1\r\n"},
      {ownPoint, FidoAddress{1, 109, 300, 0, {}}, "", "\x01" "FMPT 7\r\n"},
      {ownPoint, otherZonePoint, "",
       "\x01INTL 2:109/300 1:234/5\r\n\x01" "FMPT 7\r\n\x01TOPT 26\r\n"},
      {own, point, "D", "\x01TOPT 1\r\n\x01" "FLAGS DIR\r\n"},
      {own, point, "HI", "\x01TOPT 1\r\n\x01" "FLAGS IMM\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AttachText(c.from, c.to, c.flags, nullptr), c.text + '\0') << c.flags;

  MailFixture f;
  WriteAttachMessage(*f.run, f.run->fs, f.run->clock, f.run->config, f.run->summary, f.outbound,
                     f.Entry("1:109/300.1"));
  std::string m = f.Mail("2.msg");
  EXPECT_EQ(static_cast<unsigned char>(m[166]) | static_cast<unsigned char>(m[167]) << 8, 300);
  EXPECT_EQ(m.substr(190), std::string("\x01TOPT 1\r\n") + '\0');
}

TEST(NextMessageNumber, FromTheHighestNumberInMail) {
  struct Case {
    std::vector<const char*> present;
    std::uint16_t next;
  } cases[] = {
      {{}, 2},
      {{"1.MSG", "7.MSG", "NOTES.MSG"}, 8},
      {{"1.msg", "12.Msg", "99.TXT", "70000.MSG", "5"}, 13},
  };
  for (const Case& c : cases) {
    MailFixture f;
    for (const char* name : c.present) f.Write("mail/" + std::string(name), "x");
    EXPECT_EQ(NextMessageNumber(*f.run, f.run->fs, f.run->config, f.outbound), c.next);
  }
}

// A directory's timestamp moves in ticks of a few milliseconds: another
// program's change in the same tick as QUIL's own is not seen by a record
// that goes by the stamp (the rename then finds the number taken).
void NextTick() { ::usleep(30 * 1000); }

TEST(NextMessageNumber, SeesMessagesOtherProgramsWriteDuringTheRun) {
  for (Record record : {Record::kWatched, Record::kByStamp}) {
    MailFixture f(record);
    WriteAttachMessage(*f.run, f.run->fs, f.run->clock, f.run->config, f.run->summary, f.outbound,
                       f.Entry("1:109/300"));
    WriteAttachMessage(*f.run, f.run->fs, f.run->clock, f.run->config, f.run->summary, f.outbound,
                       f.Entry("1:109/300"));
    NextTick();
    f.Write("mail/50.msg", "written by the tosser");
    WriteAttachMessage(*f.run, f.run->fs, f.run->clock, f.run->config, f.run->summary, f.outbound,
                       f.Entry("1:109/300"));
    // The mailer sends and kills 2.msg: numbers never go down.
    ::unlink(f.Path("mail/2.msg").c_str());
    WriteAttachMessage(*f.run, f.run->fs, f.run->clock, f.run->config, f.run->summary, f.outbound,
                       f.Entry("1:109/300"));
    EXPECT_EQ(f.Names("mail"), (std::vector<std::string>{"3.msg", "50.msg", "51.msg", "52.msg"}))
        << (record == Record::kWatched ? "watched" : "by stamp");
  }
}

TEST(NextMessageNumber, SkipsANumberTakenBehindItsBack) {
  for (Record record : {Record::kWatched, Record::kByStamp}) {
    MailFixture f(record);
    WriteAttachMessage(*f.run, f.run->fs, f.run->clock, f.run->config, f.run->summary, f.outbound,
                       f.Entry("1:109/300"));
    // 3.msg appears without the record seeing a change of the directory.
    f.Write("mail/3.msg", "someone else's");
    MailDirectoryCache& cache = f.outbound.mailDirectory;
    if (record == Record::kByStamp) {
      ASSERT_FALSE(cache.othersMark);
    }
    if (cache.othersMark) {
      cache.othersMark = f.run->fs.OthersChangeMark(cache.hostDirectory);
    } else {
      struct stat st;
      ::stat(cache.hostDirectory.c_str(), &st);
      cache.mtimeSeconds = st.st_mtim.tv_sec;
      cache.mtimeNanoseconds = st.st_mtim.tv_nsec;
    }
    WriteAttachMessage(*f.run, f.run->fs, f.run->clock, f.run->config, f.run->summary, f.outbound,
                       f.Entry("1:109/300"));
    EXPECT_EQ(f.Mail("3.msg"), "someone else's");
    EXPECT_EQ(f.Names("mail"), (std::vector<std::string>{"2.msg", "3.msg", "4.msg"}));
  }
}

TEST(NextMessageNumber, StopsWhen65535IsTakenBeforeWritingAnything) {
  MailFixture f;
  f.Write("mail/65535.msg", "x");
  auto code = test::StopCodeOf([&] {
    WriteAttachMessage(*f.run, f.run->fs, f.run->clock, f.run->config, f.run->summary, f.outbound,
                       f.Entry("1:109/300"));
  });
  EXPECT_EQ(code, kExitLogOrFlow);
  EXPECT_EQ(f.LogWith("    * No free message number in " + f.Path("mail") + "/ - aborting.").size(), 1u);
  EXPECT_EQ(f.Names("mail"), std::vector<std::string>{"65535.msg"});
}

// The messages are not synced one by one: the sync of the received file's
// outbound writes, before its control file goes, covers MAIL too.
TEST(AttachMessage, IsMadeDurableByTheReceivedFilesSync) {
  MailFixture f;
  WriteAttachMessage(*f.run, f.run->fs, f.run->clock, f.run->config, f.run->summary, f.outbound, f.Entry("1:109/300"));
  WriteAttachMessage(*f.run, f.run->fs, f.run->clock, f.run->config, f.run->summary, f.outbound, f.Entry("1:109/301"));
  EXPECT_EQ(f.outbound.unsyncedFlowFiles, std::set<std::string>{f.Path("mail") + "/"});
  SyncFlowFiles(*f.run, f.run->fs, f.outbound);
  EXPECT_TRUE(f.outbound.unsyncedFlowFiles.empty());
}

TEST(AttachMessage, SubjectsNeverCutAPath) {
  std::string dir40 = "/" + std::string(38, 'd') + "/";    // 40 characters
  std::string dir20 = "/" + std::string(18, 'o') + "/";    // 20 characters
  struct Case {
    const char* what;
    std::string file, control;
    std::vector<std::string> subjects, tooLong;
  } cases[] = {
      {"both fit", dir20 + "FOO.ZIP", dir20 + "TK429084.TIC",
       {dir20 + "FOO.ZIP " + dir20 + "TK429084.TIC"}, {}},
      {"71 exactly", dir20 + std::string(18, 'f'), dir20 + "TK429084.TIC",
       {dir20 + std::string(18, 'f') + " " + dir20 + "TK429084.TIC"}, {}},
      {"together too long: two messages", dir40 + "FOO.ZIP", dir40 + "TK429084.TIC",
       {dir40 + "FOO.ZIP", dir40 + "TK429084.TIC"}, {}},
      {"no control file", dir40 + "FOO.ZIP", "", {dir40 + "FOO.ZIP"}, {}},
      {"file path too long: nothing", dir40 + dir40 + "FOO.ZIP", dir20 + "TK429084.TIC", {},
       {dir40 + dir40 + "FOO.ZIP", dir20 + "TK429084.TIC"}},
      {"control path too long: the file alone", dir20 + "FOO.ZIP", dir40 + dir40 + "TK429084.TIC",
       {dir20 + "FOO.ZIP"}, {dir40 + dir40 + "TK429084.TIC"}},
  };
  for (const Case& c : cases) {
    AttachEntry e;
    e.filePath = c.file;
    e.controlPath = c.control;
    AttachSubjects got = SubjectsFor(e);
    EXPECT_EQ(got.subjects, c.subjects) << c.what;
    EXPECT_EQ(got.tooLong, c.tooLong) << c.what;
  }

  MailFixture f;
  AttachEntry e = f.Entry("1:109/300");
  e.controlPath = f.Out(std::string(60, 'x') + "/TK429084.TIC");
  e.filePath = f.FilePath();
  WriteAttachMessage(*f.run, f.run->fs, f.run->clock, f.run->config, f.run->summary, f.outbound, e);
  EXPECT_EQ(f.Names("mail"), std::vector<std::string>{"2.msg"});
  EXPECT_EQ(std::string(f.Mail("2.msg").c_str() + 72), f.FilePath());
  EXPECT_EQ(f.LogWith("    * ERROR * Not attached to 1:109/300, path longer than 71 characters : " + e.controlPath).size(), 1u);
  EXPECT_EQ(f.run->summary.notQueued, 1);
}

TEST(AttachMessage, TakesALeftOverTemporaryFileInAnotherCaseAway) {
  MailFixture f;
  f.Write("mail/QUIL.$$$", "left over");
  WriteAttachMessage(*f.run, f.run->fs, f.run->clock, f.run->config, f.run->summary, f.outbound, f.Entry("1:109/300"));
  EXPECT_EQ(f.Names("mail"), std::vector<std::string>{"2.msg"});
}

// A write past a file-size limit fails as on a full disk (EFBIG), with no
// privileges needed; the signal for it is ignored meanwhile.
TEST(AttachMessage, AWriteFailureStopsWithCode8AndLeavesNothing) {
  MailFixture f;
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  struct rlimit low = before;
  low.rlim_cur = 100;  // less than a message's header
  auto* previous = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
  auto code = test::StopCodeOf([&] {
    WriteAttachMessage(*f.run, f.run->fs, f.run->clock, f.run->config, f.run->summary, f.outbound,
                       f.Entry("1:109/300"));
  });
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, previous);
  EXPECT_EQ(code, kExitLogOrFlow);
  EXPECT_TRUE(f.Names("mail").empty());
  EXPECT_EQ(f.ScreenText(8, 1, 26), "* ERROR * Unable to write ");
}

}  // namespace
}  // namespace quil
