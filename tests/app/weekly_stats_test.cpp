// The weekly statistics message: LOCAL POSTSTATS in an area block posts
// the echo's figures of each whole week once, at the first run after the
// week, and hpt (the peer in ../shared/peers) tosses it into its message
// area like any announcement.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "tests/inbound/toss_tree.h"
#include "tests/support/program_run.h"

namespace quil {
namespace {

namespace stdfs = std::filesystem;
using test::BbsTree;
using test::ReadFile;

std::vector<std::string> At(const BbsTree& tree, const std::string& clock) {
  std::vector<std::string> env = tree.Environment();
  for (std::string& e : env)
    if (e.rfind("QUIL_CLOCK=", 0) == 0) e = "QUIL_CLOCK=" + clock;
  return env;
}

int RunQuilAt(const BbsTree& tree, const std::string& clock) {
  return test::QuilProcess(tree.Root(), At(tree, clock)).Wait();
}

std::string HptPath(std::string& whyNot) {
  const char* source = std::getenv("QUIL_SOURCE_DIR");
  const std::string path = std::string(source != nullptr ? source : QUIL_SOURCE_DIR) + "/../shared/peers/bin/hpt";
  if (::access(path.c_str(), X_OK) == 0) return path;
  whyNot = "hpt is not at " + path;
  return {};
}

// The stored messages (n.msg) of a message directory: name -> whole file.
std::map<std::string, std::string> Messages(const std::string& dir) {
  std::map<std::string, std::string> found;
  std::error_code ec;
  for (const auto& entry : stdfs::directory_iterator(dir, ec))
    if (entry.path().extension() == ".msg") found[entry.path().filename().string()] = ReadFile(entry.path().string());
  return found;
}

TEST(WeeklyStatistics, PostedOnceAWeekAndTossedByHpt) {
  if (!test::QuilBinaryBuilt()) GTEST_SKIP() << "build the quil target first";
  std::string why;
  const std::string hpt = HptPath(why);
  if (hpt.empty()) GTEST_SKIP() << why;

  BbsTree tree;
  std::string cfg = ReadFile(tree.dir.Sub("QUIL.CFG"));
  const std::string first = "LOCAL POSTTOAREA FILEANN\r\n";
  cfg.insert(cfg.find(first) + first.size(), "LOCAL POSTSTATS\r\n");  // UTILS only
  test::WriteFile(tree.dir.Sub("QUIL.CFG"), cfg);
  auto log = [&] { return ReadFile(tree.dir.Sub("QUIL.LOG")); };

  // Tuesday 2024-03-05: two files; the record begins this week, so no
  // week of it is whole yet.
  tree.Receive("AA000001.TIC", "UTILS", "ONE.ZIP", "one");
  tree.Receive("AA000002.TIC", "UTILS", "TWO.ZIP", "second");
  tree.Receive("AA000003.TIC", "NODES", "NODELIST.001", "nodelist bytes");
  ASSERT_EQ(RunQuilAt(tree, "2024-03-05T14:30:00"), 0) << log();
  EXPECT_EQ(log().find("weekly statistics"), std::string::npos) << log();
  // Sunday: the week is not over.
  ASSERT_EQ(RunQuilAt(tree, "2024-03-10T23:59:00"), 0) << log();
  EXPECT_EQ(log().find("weekly statistics"), std::string::npos) << log();
  // The next Tuesday: the week of 03-04 to 03-10 is posted, once.
  tree.Receive("AA000004.TIC", "UTILS", "THREE.ZIP", "not in that week");
  ASSERT_EQ(RunQuilAt(tree, "2024-03-12T09:00:00"), 0) << log();
  ASSERT_EQ(RunQuilAt(tree, "2024-03-13T09:00:00"), 0) << log();
  const std::string posted = "* Posted the weekly statistics of UTILS to FILEANN";
  ASSERT_NE(log().find(posted), std::string::npos) << log();
  EXPECT_EQ(log().find(posted), log().rfind(posted)) << "posted once";
  EXPECT_EQ(log().find("weekly statistics of NODES"), std::string::npos);

  // hpt, the BBS's mail tosser beside QUIL, takes INMAIL's packets.
  const std::string h = tree.dir.Sub("hpt");
  for (const char* sub : {"in", "local", "tmpin", "out", "tmpout", "log", "dupe", "fileann", "bad", "dupes", "net"})
    stdfs::create_directories(h + "/" + sub);
  {
    std::ofstream c(h + "/fido.cfg");
    c << "name The BBS\nsysop Sysop\naddress 1:234/5\n"
      << "inbound " << h << "/in\nprotinbound " << tree.C("InMail") << "\nlocalinbound " << h << "/local\n"
      << "outbound " << h << "/out\ntempinbound " << h << "/tmpin\ntempoutbound " << h << "/tmpout\n"
      << "logfiledir " << h << "/log\nloglevels 0-9A-Za-z\ndupehistorydir " << h << "/dupe\n"
      << "netmailarea NETMAIL " << h << "/net -b msg\nbadarea BAD " << h << "/bad -b msg\n"
      << "dupearea DUPE " << h << "/dupes -b msg\n"
      << "msgbasedir " << h << "\n"
      << "link QUIL\naka 1:234/5\n"
      << "echoarea FILEANN " << h << "/fileann -b msg 1:234/5\n";
  }
  const test::ProgramResult tossed = test::RunProgramProcess(hpt, {"-c", h + "/fido.cfg", "toss"}, h, {});
  ASSERT_EQ(tossed.code, 0) << tossed.out << tossed.err;
  std::string stats;
  for (const auto& [name, text] : Messages(h + "/fileann"))
    if (text.find("Weekly statistics of the file echo UTILS") != std::string::npos) stats = text;
  ASSERT_FALSE(stats.empty()) << "hpt's log:\n" << ReadFile(h + "/log/hpt.log");
  EXPECT_TRUE(Messages(h + "/bad").empty()) << ReadFile(h + "/log/hpt.log");
  ASSERT_GT(stats.size(), 190u);
  EXPECT_EQ(std::string(stats.c_str() + 72), "Weekly statistics of UTILS");  // the subject field
  for (const char* line : {"From 2024-03-04 to 2024-03-10 (UTC)\r", "Files received : 2\r", "Bytes received : 9\r",
                           "Senders        : 1\r", "Links served   : 1\r", "Copies sent    : 2\r"})
    EXPECT_NE(stats.find(line), std::string::npos) << line << "\n" << stats.substr(190);
}

}  // namespace
}  // namespace quil
