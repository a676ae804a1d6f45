// Whole runs and their traffic record (QUIL.DB beside QUIL.LOG): a row for
// every control file with its outcome and reason, one for every copy
// queued, and a record that cannot be written leaves the toss as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/inbound/toss_tree.h"

namespace quil {
namespace {

using test::BbsTree;
using test::ReadFile;

// The rows a query gives, each as its columns joined by '|'.
std::vector<std::string> Rows(const std::string& path, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
    std::string row;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      if (i > 0) row += '|';
      const unsigned char* text = sqlite3_column_text(stmt, i);
      row += text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
    }
    rows.push_back(row);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

int RunQuil(const BbsTree& tree) { return test::QuilProcess(tree.Root(), tree.Environment()).Wait(); }

class TrafficRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::QuilBinaryBuilt()) GTEST_SKIP() << "build the quil target first";
  }
  std::string Db() const { return tree.dir.Sub("QUIL.DB"); }
  std::string Log() const { return ReadFile(tree.dir.Sub("QUIL.LOG")); }
  BbsTree tree;
};

TEST_F(TrafficRun, EveryControlFileAndEveryQueuedCopyHasItsRow) {
  tree.Receive("AA000001.TIC", "UTILS", "ONE.ZIP", "one");
  tree.Receive("AA000002.TIC", "NODES", "NODELIST.001", "nodelist bytes");
  tree.Receive("AA000003.TIC", "FIDONEWS", "FNEWS.001", "news");
  tree.Receive("AA000004.TIC", "UTILS", "BADPW.ZIP", "pw", "WRONG");
  tree.Receive("AA000005.TIC", "UTILS", "BADCRC.ZIP", "crc");
  test::WriteFile(tree.In("badcrc.zip"), "not what the CRC says");
  // A TIC before its file: held.
  tree.Receive("AA000006.TIC", "UTILS", "LATE.ZIP", "late");
  std::filesystem::remove(tree.In("late.zip"));
  ASSERT_EQ(RunQuil(tree), 0) << Log();
  // The same file again: a duplicate. (A refused file's size is not
  // measured: 0.)
  tree.Receive("AA000007.TIC", "UTILS", "ONE.ZIP", "one");
  ASSERT_EQ(RunQuil(tree), 0) << Log();

  EXPECT_EQ(Rows(Db(), "SELECT file, echo, area, sender, size, outcome FROM received WHERE outcome!='held' "
                       "ORDER BY id"),
            (std::vector<std::string>{"ONE.ZIP|UTILS|1|1:234/6|3|tossed",
                                      "NODELIST.001|NODES|2|1:234/6|14|tossed",
                                      "FNEWS.001|FIDONEWS|P|1:234/6|4|tossed",
                                      "BADPW.ZIP|UTILS||1:234/6|0|refused",
                                      "BADCRC.ZIP|UTILS||1:234/6|0|refused",
                                      "ONE.ZIP|UTILS|1|1:234/6|3|duplicate"}));
  // Held in each run, with why.
  EXPECT_EQ(Rows(Db(), "SELECT count(*), min(reason) FROM received WHERE outcome='held'"),
            (std::vector<std::string>{"2|Held : waiting for LATE.ZIP"}));
  EXPECT_EQ(Rows(Db(), "SELECT reason LIKE 'Wrong password from 1:234/6 for area UTILS', reason LIKE 'File fails CRC check!%' "
                       "FROM received WHERE outcome='refused' ORDER BY id"),
            (std::vector<std::string>{"1|0", "0|1"}));
  EXPECT_EQ(Rows(Db(), "SELECT reason FROM received WHERE outcome='duplicate'"),
            (std::vector<std::string>{"duplicate of the one received 2024-03-05"}));
  // One copy to the downlink for every file tossed, waiting for the mailer.
  EXPECT_EQ(Rows(Db(), "SELECT link, echo, file, bytes, taken FROM forwarded ORDER BY received"),
            (std::vector<std::string>{"1:234/7|UTILS|ONE.ZIP|3|NULL", "1:234/7|NODES|NODELIST.001|14|NULL",
                                      "1:234/7|FIDONEWS|FNEWS.001|4|NULL"}));
}

TEST_F(TrafficRun, ARecordThatCannotBeWrittenIsLoggedAndTheTossGoesOn) {
  std::filesystem::create_directory(Db());  // a directory in its way
  tree.Receive("AA000001.TIC", "UTILS", "ONE.ZIP", "one");
  ASSERT_EQ(RunQuil(tree), 0) << Log();
  EXPECT_TRUE(test::Exists(tree.C("Wc30/Files/Util/ONE.ZIP")));
  EXPECT_FALSE(test::Exists(tree.In("AA000001.TIC")));
  const std::string log = Log();
  EXPECT_NE(log.find("Unable to open the record"), std::string::npos) << log;
  EXPECT_NE(log.find("has been tossed"), std::string::npos) << log;
}

// STATUSPAGE: the page is written after the run from the record as the
// run left it; a page that cannot be written is logged, and the run ends
// as it would have.
TEST_F(TrafficRun, TheStatusPageIsWrittenAfterEachRun) {
  const std::string cfg = ReadFile(tree.dir.Sub("QUIL.CFG"));
  test::WriteFile(tree.dir.Sub("QUIL.CFG"), "STATUSPAGE C:\\WC30\\STATUS.HTM\r\n" + cfg);
  tree.Receive("AA000001.TIC", "UTILS", "ONE.ZIP", "one");
  tree.Receive("AA000002.TIC", "NODES", "NODELIST.001", "nodelist bytes");
  ASSERT_EQ(RunQuil(tree), 0) << Log();
  const std::string page = tree.C("Wc30/STATUS.HTM");
  std::string html = ReadFile(page);
  EXPECT_NE(html.find("<span data-k=\"received.tossed.files\">2</span>"), std::string::npos) << html.substr(0, 3000);
  EXPECT_NE(html.find("<span data-k=\"received.tossed.bytes\">17</span>"), std::string::npos);
  EXPECT_NE(html.find("The file NODELIST.001"), std::string::npos) << "today's files with their descriptions";

  std::filesystem::remove(page);
  std::filesystem::create_directory(page);  // in the page's way
  tree.Receive("AA000003.TIC", "UTILS", "TWO.ZIP", "two");
  ASSERT_EQ(RunQuil(tree), 0) << Log();
  EXPECT_TRUE(test::Exists(tree.C("Wc30/Files/Util/TWO.ZIP")));
  EXPECT_NE(Log().find("* Unable to write the status page C:\\WC30\\STATUS.HTM - "), std::string::npos) << Log();
}

}  // namespace
}  // namespace quil
