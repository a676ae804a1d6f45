// A real tosser takes QUIL's announcement packets: crashmail, set up the
// way a sysop sets it up next to QUIL. Its inbound is QUIL's INMAIL and is
// secure: the own node 1:234/56 is a node of its own with the packet
// password, and the announcement areas are linked to that node alone.
//
// What this proves: every announcement (a received file, a hatched file
// whose Origin is the own address, a file announced in two message areas)
// and the sysop notice are tossed into their areas, none into BAD, no
// packet is renamed as refused; every message carries its MSGID; and
// tossing the announcement packets once more adds nothing, because the
// tosser knows them by their MSGIDs. (The notice carries a MSGID too, but
// this tosser checks echomail alone for duplicates, so it is not tossed
// twice here.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "announce/area_number_notice.h"
#include "announce/post_announcements.h"
#include "tests/announce/poster_of.h"
#include "tests/announce/announce_fixture.h"
#include "tests/support/crashmail_fixture.h"

namespace quil::test {
namespace {

namespace stdfs = std::filesystem;

// A stored message (n.msg): this fixed header, then the text.
constexpr std::size_t kStoredHeaderSize = 190;

// The stored messages (n.msg) of a message directory: name -> text.
std::map<std::string, std::string> Messages(const std::string& dir) {
  std::map<std::string, std::string> found;
  std::error_code ec;
  for (const auto& entry : stdfs::directory_iterator(dir, ec))
    if (entry.path().extension() == ".msg") found[entry.path().filename().string()] = ReadFile(entry.path().string());
  return found;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : stdfs::directory_iterator(dir, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class CrashmailToss : public AnnounceTest {
 protected:
  std::string crashmail, why;
  std::string cm;  // crashmail's tree

  void SetUp() override {
    AnnounceTest::SetUp();
    crashmail = EnsureCrashmail(why);
    cm = dir.Sub("cm");
    for (const char* sub : {"outbound", "tmp", "packets", "netmail", "bad", "fileann", "sysops", "saved"})
      stdfs::create_directories(cm + "/" + sub);
    run.config.packetPassword = "PKTPW";
    std::ofstream prefs(cm + "/crashmail.prefs");
    prefs << "SYSOP \"Sysop\"\n"
          << "LOGFILE \"" << cm << "/crashmail.log\"\nLOGLEVEL 6\n"
          << "DUPEFILE \"" << cm << "/dupes\" 200\nDUPEMODE KILL\n"
          << "INBOUND \"" << dir.Sub("inmail") << "\"\n"
          << "OUTBOUND \"" << cm << "/outbound\"\n"
          << "TEMPDIR \"" << cm << "/tmp\"\nCREATEPKTDIR \"" << cm << "/tmp\"\n"
          << "PACKETDIR \"" << cm << "/packets\"\n"
          << "STATSFILE \"" << cm << "/crashmail.stats\"\n"
          << "DEFAULTZONE 1\nCHECKSEENBY\nCHECKPKTDEST\n"
          << "AKA 1:234/56\nDOMAIN \"FidoNet\"\n"
          << "NODE 1:234/56 \"\" \"PKTPW\"\n"
          << "NETMAIL \"NETMAIL\" 1:234/56 MSG \"" << cm << "/netmail\"\n"
          << "AREA \"BAD\" 1:234/56 MSG \"" << cm << "/bad\"\n"
          << "AREA \"FILEANN\" 1:234/56 MSG \"" << cm << "/fileann\"\nEXPORT 1:234/56\n"
          << "AREA \"SYSOPS\" 1:234/56 MSG \"" << cm << "/sysops\"\nEXPORT 1:234/56\n";
  }

  int Toss() {
    return RunCrashmail(crashmail, {"SETTINGS", cm + "/crashmail.prefs", "TOSS"}, cm + "/console.txt",
                        20000);
  }
  std::string Logs() const { return ReadFile(cm + "/crashmail.log") + ReadFile(cm + "/console.txt"); }
};

TEST_F(CrashmailToss, EveryAnnouncementIsTossedIntoItsAreaOnce) {
  if (crashmail.empty()) GTEST_SKIP() << why;

  // A received file, a hatched one (Origin is the own address) and one
  // from an area announced in two message areas (two records, as tossing
  // makes them).
  AnnounceRecord received = Record("FILEANN", "1:100/200", "QUIL351.ZIP", "      1,234", "Received");
  AnnounceRecord hatched = Record("FILEANN", "1:234/56", "HATCHED.ZIP", "         99", "Hatched here");
  AnnounceRecord both = Record("FILEANN", "2:300/400", "BOTH.ZIP", "        100", "In two areas");
  AnnounceRecord bothSysops = both;
  bothSysops.postToArea = "SYSOPS";
  ASSERT_TRUE(WriteAreaNumberNotice(run, run.fs, run.clock, run.config, run.tzText, announce, "NONUMBER").ok());
  announcements = {received, hatched, both, bothSysops};
  ASSERT_TRUE(PostAnnouncements(test::PosterOf(run), announce, announcements).ok());
  // A second run: its packets and serials are new.
  announcements = {Record("FILEANN", "1:100/200", "LATER.ZIP", "          1", "Later run")};
  ASSERT_TRUE(PostAnnouncements(test::PosterOf(run), announce, announcements).ok());
  std::vector<std::string> packets = InmailNames();
  ASSERT_EQ(packets.size(), 4u);
  const std::string noticePacket = packets.front();
  for (const std::string& name : packets) stdfs::copy_file(dir.Sub("inmail/" + name), cm + "/saved/" + name);

  ASSERT_EQ(Toss(), 0) << Logs();
  std::map<std::string, std::string> fileann = Messages(cm + "/fileann");
  std::map<std::string, std::string> sysops = Messages(cm + "/sysops");
  std::map<std::string, std::string> netmail = Messages(cm + "/netmail");
  EXPECT_EQ(fileann.size(), 2u) << Logs();
  EXPECT_EQ(sysops.size(), 1u) << Logs();
  EXPECT_EQ(netmail.size(), 1u) << Logs();
  EXPECT_TRUE(Messages(cm + "/bad").empty()) << Logs();
  EXPECT_TRUE(FilesIn(dir.Sub("inmail")).empty()) << "left or renamed: " << FilesIn(dir.Sub("inmail")).size()
                                                   << "\n" << Logs();
  for (const auto* area : {&fileann, &sysops, &netmail})
    for (const auto& [name, text] : *area) {
      EXPECT_NE(text.find("\x01MSGID: 1:234/56 "), std::string::npos) << name;
      // Every line ends in CR alone: the tosser would keep an LF as text.
      // Only the text after the fixed header is looked at: the tosser fills
      // each name field of the header past its NUL with whatever its memory
      // held, so an LF byte turns up there now and then.
      ASSERT_GT(text.size(), kStoredHeaderSize) << name;
      EXPECT_EQ(text.find('\n', kStoredHeaderSize), std::string::npos) << name;
    }
  for (const auto* area : {&fileann, &sysops})
    for (const auto& [name, text] : *area)
      EXPECT_NE(text.find(" * Origin: QUIL v3.51 Posting Process! (1:234/56)"), std::string::npos) << name;
  std::string all;
  for (const auto& [name, text] : fileann) all += text;
  for (const char* file : {"QUIL351.ZIP", "HATCHED.ZIP", "BOTH.ZIP", "LATER.ZIP"})
    EXPECT_NE(all.find(file), std::string::npos) << file;
  EXPECT_NE(sysops.begin()->second.find("BOTH.ZIP"), std::string::npos);

  // The same packets again: the tosser knows every message already.
  for (const std::string& name : packets)
    if (name != noticePacket) stdfs::copy_file(cm + "/saved/" + name, dir.Sub("inmail/" + name));
  ASSERT_EQ(Toss(), 0) << Logs();
  EXPECT_EQ(Messages(cm + "/fileann").size(), 2u) << Logs();
  EXPECT_EQ(Messages(cm + "/sysops").size(), 1u) << Logs();
  EXPECT_EQ(Messages(cm + "/netmail").size(), 1u) << Logs();
  EXPECT_TRUE(Messages(cm + "/bad").empty()) << Logs();
  EXPECT_TRUE(FilesIn(dir.Sub("inmail")).empty()) << Logs();
}

}  // namespace
}  // namespace quil::test
