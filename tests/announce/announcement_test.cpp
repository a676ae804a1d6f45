// Announcements tests: whole packets, byte for byte, for the announcement
// messages and the sysop notice, and their well-formedness as a mail
// processor would read them.
#include <gtest/gtest.h>

#include "announce/area_number_notice.h"
#include "announce/post_announcements.h"
#include "tests/announce/announce_fixture.h"
#include "tests/announce/fts_packet_reader.h"

namespace quil::test {
namespace {

const std::string kDefaultSender = "QUIL v3.51";
const std::string kDefaultSubject = "Files available for FREQ or downloading";
const std::string kDefaultNote = "Files are available for FREQ or download!";
const std::string kDefaultOrigin = "QUIL v3.51 Posting Process! (1:234/56)";

std::string Head(const std::string& sender, const std::string& subject, const std::string& area) {
  return "All\0"s + sender + "\0"s + subject + "\0"s + "AREA: " + area + "\r" + "\r\n" +
         "The following file(s) have been received: \r" + "\r\n";
}

std::string FileBlock(const std::string& origin, const std::string& columns,
                      const std::string& description) {
  return "From    : " + origin + "\r" + columns + "Desc.   : " + description + "\r" + "\r\n";
}

// The closing lines, the zero byte of the text and the end of the packet.
std::string Tail(const std::string& note, const std::string& origin) {
  return note + "\r" + "\r\n" + "--- QUIL v3.51\r\n" + " * Origin: " + origin + "\r\n" +
         "SEEN-BY: 234/56\r\n" + "\x01PATH: 1:234/56\r\n\0"s + "\0\0"s;
}

const std::string kQuilLine = "Filename: QUIL351.ZIP          Size: 1,234         Date: 3/7/92\r";
// 123,456 bytes: the size label at column 32, the date label at column 52.
const std::string kNodelistLine = "Filename: NODELIST.ZIP         Size: 123,456       Date: 3/7/92\r";
const std::string kReadmeLine = "Filename: README.TXT           Size: 99            Date: 12/31/91\r";

class AnnouncementTest : public AnnounceTest {
 protected:
  AnnounceRecord Quil(std::string_view area = "FILEANN") {
    return Record(area, "1:100/200", "QUIL351.ZIP", "      1,234", "The file echo processor");
  }
  AnnounceRecord Nodelist(std::string_view area = "FILEANN") {
    return Record(area, "1:100/201", "NODELIST.ZIP", "    123,456", "Nodelist");
  }
  AnnounceRecord Readme(std::string_view area = "FILEANN") {
    AnnounceRecord r = Record(area, "1:100/202", "README.TXT", "         99", "Read me");
    r.date = "12/31/91";
    return r;
  }

  // The packet's bytes, after checking it is well formed with one message.
  std::string WellFormed(const std::string& name) {
    std::string bytes = Inmail(name);
    PacketSeen seen;
    EXPECT_EQ(ReadFtsPacket(bytes, seen), "") << name;
    EXPECT_EQ(seen.messages.size(), 1u) << name;
    return bytes;
  }
};

TEST_F(AnnouncementTest, OneAreaTwoFilesWithAllDefaults) {
  ASSERT_EQ(kNodelistLine.size(), 64u);
  announcements = {Quil(), Nodelist()};
  PostAnnouncements(run, announce, announcements);

  ASSERT_EQ(InmailNames(), std::vector<std::string>{"09429084.PKT"});
  EXPECT_EQ(WellFormed("09429084.PKT"),
            ExpectedPacketHeader(1, 100, 200) + ExpectedMessageHeader(100, 200) +
                Head(kDefaultSender, kDefaultSubject, "FILEANN") +
                FileBlock("1:100/200", kQuilLine, "The file echo processor") +
                FileBlock("1:100/201", kNodelistLine, "Nodelist") + Tail(kDefaultNote, kDefaultOrigin));
  for (const AnnounceRecord& r : announcements) EXPECT_TRUE(r.postToArea.Empty());
}

TEST_F(AnnouncementTest, AreasXYXGiveTwoPacketsInOrderOfFirstAppearance) {
  announcements = {Quil("FILEANN"), Nodelist("SYSOPS"), Readme("FILEANN")};
  PostAnnouncements(run, announce, announcements);

  ASSERT_EQ(InmailNames(), (std::vector<std::string>{"09429084.PKT", "09429085.PKT"}));
  EXPECT_EQ(WellFormed("09429084.PKT"),
            ExpectedPacketHeader(1, 100, 200) + ExpectedMessageHeader(100, 200) +
                Head(kDefaultSender, kDefaultSubject, "FILEANN") +
                FileBlock("1:100/200", kQuilLine, "The file echo processor") +
                FileBlock("1:100/202", kReadmeLine, "Read me") + Tail(kDefaultNote, kDefaultOrigin));
  EXPECT_EQ(WellFormed("09429085.PKT"),
            ExpectedPacketHeader(1, 100, 201) + ExpectedMessageHeader(100, 201) +
                Head(kDefaultSender, kDefaultSubject, "SYSOPS") +
                FileBlock("1:100/201", kNodelistLine, "Nodelist") + Tail(kDefaultNote, kDefaultOrigin));
}

TEST_F(AnnouncementTest, OriginInAnotherZoneIsThePacketsOriginZone) {
  AnnounceRecord r = Quil();
  r.origin = "2:300/400";
  announcements = {r};
  PostAnnouncements(run, announce, announcements);
  EXPECT_EQ(WellFormed("09429084.PKT"),
            ExpectedPacketHeader(2, 300, 400) + ExpectedMessageHeader(300, 400) +
                Head(kDefaultSender, kDefaultSubject, "FILEANN") +
                FileBlock("2:300/400", kQuilLine, "The file echo processor") +
                Tail(kDefaultNote, kDefaultOrigin));
}

TEST_F(AnnouncementTest, TextsFallBackFromLocalToGlobalToBuiltIn) {
  struct Texts {
    std::string from, subject, note, origin;
  };
  struct Case {
    const char* what;
    Texts local, global, expected;
  } cases[] = {
      {"global settings",
       {},
       {"File Robot", "New files", "Get them while they last", "Quilroad BBS (1:234/56)"},
       {"File Robot", "New files", "Get them while they last", "Quilroad BBS (1:234/56)"}},
      {"LOCAL overrides win over global settings",
       {"Echo Robot", "Echo files", "Echo note", "Echo BBS"},
       {"File Robot", "New files", "Get them while they last", "Quilroad BBS (1:234/56)"},
       {"Echo Robot", "Echo files", "Echo note", "Echo BBS"}},
      {"each text falls back on its own",
       {"Echo Robot", "", "", ""},
       {"", "New files", "", ""},
       {"Echo Robot", "New files", kDefaultNote, kDefaultOrigin}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir inmail;
    run.config.inmail = inmail.path() + "/";
    announce.packetCounter = 0;
    run.config.postToFrom = c.global.from;
    run.config.postToSubject = c.global.subject;
    run.config.postToNote = c.global.note;
    run.config.postToOrigin = c.global.origin;
    AnnounceRecord r = Quil();
    r.postToFrom = c.local.from;
    r.postToSubject = c.local.subject;
    r.postToNote = c.local.note;
    r.postToOrigin = c.local.origin;
    announcements = {r};
    PostAnnouncements(run, announce, announcements);
    EXPECT_EQ(ReadFile(inmail.Sub("09429084.PKT")),
              ExpectedPacketHeader(1, 100, 200) + ExpectedMessageHeader(100, 200) +
                  Head(c.expected.from, c.expected.subject, "FILEANN") +
                  FileBlock("1:100/200", kQuilLine, "The file echo processor") +
                  Tail(c.expected.note, c.expected.origin));
  }
}

TEST_F(AnnouncementTest, ClosingLinesComeFromTheLastRecordOfTheClosedArea) {
  // Two file echoes announce into FILEANN, a third into SYSOPS; their LOCAL
  // notes and origins differ. The list ends with a FILEANN record, which
  // must not lend its texts to the SYSOPS message.
  AnnounceRecord x1 = Quil("FILEANN"), y = Nodelist("SYSOPS"), x2 = Readme("FILEANN");
  x1.postToNote = "note X1"; x1.postToOrigin = "origin X1";
  y.postToNote = "note Y";   y.postToOrigin = "origin Y";
  x2.postToNote = "note X2"; x2.postToOrigin = "origin X2";
  announcements = {x1, y, x2};
  PostAnnouncements(run, announce, announcements);

  PacketSeen first, second;
  ASSERT_EQ(ReadFtsPacket(Inmail("09429084.PKT"), first), "");
  ASSERT_EQ(ReadFtsPacket(Inmail("09429085.PKT"), second), "");
  const std::string closeX = "note X2\r\r\n--- QUIL v3.51\r\n * Origin: origin X2\r\n";
  const std::string closeY = "note Y\r\r\n--- QUIL v3.51\r\n * Origin: origin Y\r\n";
  EXPECT_NE(first.messages.at(0).text.find(closeX), std::string::npos) << first.messages.at(0).text;
  EXPECT_NE(second.messages.at(0).text.find(closeY), std::string::npos) << second.messages.at(0).text;
}

TEST_F(AnnouncementTest, ControlCharactersOfReceivedTextsBecomeBlanks) {
  // A crafted description: a NUL would end the message text early and let
  // the rest be read as a further message; CR and ^A would add a kludge.
  AnnounceRecord r = Quil();
  r.description = "Nice\0file\r\x01PATH: 9:9/9"s;
  r.fileName = "EVIL\x01.ZIP";
  r.origin = "1:100/200\r";
  announcements = {r};
  PostAnnouncements(run, announce, announcements);

  PacketSeen seen;
  ASSERT_EQ(ReadFtsPacket(Inmail("09429084.PKT"), seen), "");
  ASSERT_EQ(seen.messages.size(), 1u);
  const std::string& text = seen.messages[0].text;
  EXPECT_NE(text.find("From    : 1:100/200 \r"), std::string::npos);
  EXPECT_NE(text.find("Filename: EVIL .ZIP"), std::string::npos);
  EXPECT_NE(text.find("Desc.   : Nice file  PATH: 9:9/9\r"), std::string::npos);
  // The only ^A left is the own PATH line.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\x01'), 1);
}

TEST_F(AnnouncementTest, SenderAndSubjectAreCutToThePacketLimits) {
  run.config.postToFrom = std::string(36, 'F');  // the configuration keeps 36
  AnnounceRecord r = Quil();
  r.postToSubject = std::string(72, 'S');  // and 72
  announcements = {r};
  PostAnnouncements(run, announce, announcements);

  PacketSeen seen;
  ASSERT_EQ(ReadFtsPacket(Inmail("09429084.PKT"), seen), "");
  EXPECT_EQ(seen.messages.at(0).from, std::string(35, 'F'));
  EXPECT_EQ(seen.messages.at(0).subject, std::string(71, 'S'));
}

TEST_F(AnnouncementTest, NothingToAnnounceWritesNoPacket) {
  AnnounceRecord r = Quil("");
  announcements = {r};
  PostAnnouncements(run, announce, announcements);
  announcements.clear();
  PostAnnouncements(run, announce, announcements);
  EXPECT_TRUE(InmailNames().empty());
  EXPECT_EQ(announce.packetCounter, 0);
}

TEST_F(AnnouncementTest, SysopNoticeForAThirtyCharacterAreaName) {
  const std::string area = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
  // 79 characters in full; packet readers take 71.
  const std::string subject = "AREA : ABCDEFGHIJKLMNOPQRSTUVWXYZ1234 does not have a WILDCAT! file are";
  ASSERT_EQ(subject.size(), 71u);
  WriteAreaNumberNotice(run, announce, area);

  ASSERT_EQ(InmailNames(), std::vector<std::string>{"09429084.PKT"});
  EXPECT_EQ(WellFormed("09429084.PKT"),
            ExpectedPacketHeader(1, 234, 56) + ExpectedMessageHeader(234, 56) + "Sysop\0"s +
                "QUIL v3.51\0"s + subject + "\0"s +
                "Please change your QUIL.CFG file and put in a WILDCAT! file\r" +
                "area number for the area that appears in your SUBJECT line!\r" + "\r\n\0"s +
                "\0\0"s);
}

TEST_F(AnnouncementTest, NoticeAndAnnouncementShareThePacketCounter) {
  WriteAreaNumberNotice(run, announce, "UTILS");
  announcements = {Quil()};
  PostAnnouncements(run, announce, announcements);
  EXPECT_EQ(InmailNames(), (std::vector<std::string>{"09429084.PKT", "09429085.PKT"}));
  PacketSeen notice;
  ASSERT_EQ(ReadFtsPacket(Inmail("09429084.PKT"), notice), "");
  EXPECT_EQ(notice.messages.at(0).to, "Sysop");
}

}  // namespace
}  // namespace quil::test
