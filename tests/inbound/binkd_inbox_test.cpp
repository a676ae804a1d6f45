// The secure set-up end to end: binkd puts what an authenticated link
// sends into that link's own inbox (its node line names it), QUIL.CFG
// names the same directory with INBOX, and QUIL tosses the link's file
// from there; another link's TIC claiming that file from its own inbox
// finds nothing to claim, and one from the shared INFILES is refused.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/binkd_fixture.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"
#include "tests/wildcat/bbs_files.h"

namespace quil {
namespace {

std::string CrcOf(const std::string& bytes) {
  char text[16];
  std::snprintf(text, sizeof text, "%08lX",
                crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  return text;
}

std::string Tic(const std::string& from, const std::string& pw, const std::string& bytes) {
  return "Area UTILS\r\nOrigin " + from + "\r\nFrom " + from + "\r\nFile FOO.ZIP\r\nDesc sent by binkd\r\nCrc " +
         CrcOf(bytes) + "\r\nPw " + pw + "\r\n";
}

TEST(BinkdInbox, ALinksFileComesThroughItsOwnInboxAndNoOtherLinkTakesIt) {
  std::string why;
  const std::string binkd = test::EnsureBinkd(why);
  if (binkd.empty()) GTEST_SKIP() << why;
  const int port = test::FreeLoopbackPort();
  ASSERT_NE(port, 0);

  test::TempDir dir;
  for (const char* d : {"wc", "in", "in/5020.6", "in/5020.7", "inmail", "mail", "out", "old", "pass", "outbound",
                        "uplink/out", "uplink/in", "uplink/files", "binkd"})
    test::WriteFile(dir.Sub(std::string(d) + "/.keep"), "");
  const std::string bytes = "the uplink's file";

  // The uplink 2:5020/6 has FOO.ZIP and its TIC queued for us, 2:5020/5.
  test::WriteFile(dir.Sub("uplink/files/FOO.ZIP"), bytes);
  test::WriteFile(dir.Sub("uplink/files/TK000009.TIC"), Tic("2:5020/6", "SECRET", bytes));
  test::WriteFile(dir.Sub("uplink/out/139c0005.flo"),
                  dir.Sub("uplink/files/FOO.ZIP") + "\n^" + dir.Sub("uplink/files/TK000009.TIC") + "\n");
  test::BinkdNode uplink;
  uplink.address = "2:5020/6";
  uplink.defaultZone = 2;
  uplink.directory = dir.Sub("uplink");
  uplink.outbound = dir.Sub("uplink/out");
  uplink.inbound = dir.Sub("uplink/in");
  uplink.links = {{"2:5020/5", "127.0.0.1:" + std::to_string(port), "SESSION6"}};
  uplink.WriteConfig();
  // Our binkd: each link's files into its own inbox.
  test::BinkdNode ours;
  ours.address = "2:5020/5";
  ours.defaultZone = 2;
  ours.directory = dir.Sub("binkd");
  ours.outbound = dir.Sub("outbound");
  ours.inbound = dir.Sub("in");
  ours.port = port;
  ours.links = {{"2:5020/6", "-", "SESSION6", dir.Sub("in/5020.6")},
                {"2:5020/7", "-", "SESSION7", dir.Sub("in/5020.7")}};
  ours.WriteConfig();
  test::BinkdProcess server;
  ASSERT_TRUE(server.StartServer(binkd, ours)) << test::ReadFile(ours.directory + "/console.txt");
  ASSERT_TRUE(test::RunBinkdClient(binkd, uplink, 20000)) << test::ReadFile(uplink.LogPath());
  server.Stop();
  ASSERT_EQ(test::ReadFile(dir.Sub("in/5020.6/FOO.ZIP")), bytes) << test::ReadFile(ours.LogPath());

  // The other link of the echo claims the same file: from its own inbox,
  // sorting first, with the right CRC; and from the shared INFILES by FLE.
  test::WriteFile(dir.Sub("in/5020.7/TK000001.TIC"), Tic("2:5020/7", "PW7", bytes));
  test::WriteFile(dir.Sub("in/bar.zip"), "a file in the shared INFILES");
  test::WriteFile(dir.Sub("in/TK000001.FLE"),
                  "Area: UTILS\r\nBAR.ZIP\r\nmine\r\nOrigin: 2:5020/7\r\nFrom: 2:5020/7 PW7\r\nBrag\r\n");

  std::string cfg;
  for (const auto& [key, sub] : std::vector<std::pair<std::string, std::string>>{
           {"WILDCAT", "wc"}, {"INFILES", "in"}, {"INMAIL", "inmail"}, {"MAIL", "mail"},
           {"OUTFILES", "out"}, {"OLDFILES", "old"}, {"OUTBOUND", "outbound"}})
    cfg += key + " " + dir.Sub(sub) + "\r\n";
  cfg += "INBOX 2:5020/6 " + dir.Sub("in/5020.6") + "\r\nINBOX 2:5020/7 " + dir.Sub("in/5020.7") + "\r\n";
  cfg += "ORIGZONE 2\r\nNETNODE 5020/5\r\nBINKLEY\r\nCRC ON\r\nHOLDDAYS 0\r\n";
  cfg += "AREA " + dir.Sub("pass") + " UTILS P\r\n2:5020/6 secret *\r\n2:5020/7 pw7 *\r\n";
  test::WriteFile(dir.Sub("QUIL.CFG"), cfg);
  test::WriteBbsSystemFiles(dir.Sub("wc"));
  ASSERT_EQ(test::RunQuil({"--check"}, dir.path()).code, 0) << test::RunQuil({"--check"}, dir.path()).out;

  test::ProgramResult r = test::RunQuil({}, dir.path(), {"QUIL_CLOCK=2024-03-05T14:30:00", "TZ=0"});
  const std::string log = test::ReadFile(dir.Sub("QUIL.LOG"));
  ASSERT_EQ(r.code, 0) << log;

  // Passed on: the downlink's spool copy holds it, the passthrough directory not.
  std::string spooled;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.Sub("out/SPOOL")))
    if (e.path().filename() == "FOO.ZIP") spooled = test::ReadFile(e.path().string());
  EXPECT_EQ(spooled, bytes) << log;
  EXPECT_FALSE(test::Exists(dir.Sub("pass/FOO.ZIP"))) << log;
  EXPECT_FALSE(test::Exists(dir.Sub("in/5020.6/TK000009.TIC"))) << log;
  EXPECT_NE(log.find("    *  FOO.ZIP does not exist in INBOUND file area!"), std::string::npos) << log;
  EXPECT_TRUE(test::Exists(dir.Sub("in/5020.7/TK000001.BFF"))) << log;
  EXPECT_NE(log.find("    * An FLE carries no CRC: BAR.ZIP in the shared INFILES may be another link's - refused"),
            std::string::npos)
      << log;
  EXPECT_TRUE(test::Exists(dir.Sub("in/TK000001.BFF"))) << log;
  EXPECT_EQ(test::ReadFile(dir.Sub("in/bar.zip")), "a file in the shared INFILES");
}

}  // namespace
}  // namespace quil
