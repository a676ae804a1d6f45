// Files tossed together are finished together: a run that stops before
// their commit leaves every one of them, control file and intent, for the
// next run, which finishes each exactly once; a run that ends normally
// leaves nothing.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "isam/engine.h"
#include "run/run_journal.h"
#include "tests/inbound/toss_tree.h"
#include "text/strings.h"
#include "wildcat/file_db_record.h"

namespace quil {
namespace {

using test::BbsTree;
using test::ReadFile;

std::size_t Count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Records of `name` in the tree's ALLFILES.
std::size_t RecordsOf(const BbsTree& tree, std::string_view name) {
  platform::FileSystem files{platform::Environment{}};
  isam::Engine engine(files);
  engine.IsamStartup(0, 5000, 0).Ignore();
  isam::IsamFileSet set = nullptr;
  engine.IsamOpen(set, tree.Base(), {.readOnly = true}).Ignore();
  std::size_t n = 0;
  if (engine.IsamStatusOk) {
    std::int32_t recNo = 0;
    engine.IsamLookupKey(set, 1, recNo, FileNameKey(Upper(name))).Ignore();
    n = engine.IsamStatusOk ? 1 : 0;
    engine.IsamClose(set).Ignore();
  }
  engine.IsamShutdown().Ignore();
  return n;
}

// The rows a query of the traffic record gives, columns joined by '|'.
std::vector<std::string> TrafficRows(const std::string& path, const char* sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return {"cannot open " + path};
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK)
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i)
        row += (i ? "|" : "") + std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, i)));
      rows.push_back(row);
    }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

TEST(TossGroup, AStopBeforeTheCommitLeavesTheGroupToTheNextRun) {
  ASSERT_TRUE(test::QuilBinaryBuilt());
  BbsTree tree(0, 0, /*binkley=*/true);
  // The database keeps THREE.ZIP in area 3, which FILEAREA.DAT then loses:
  // a new copy of it stops the run (code 1) after the two before it were
  // tossed, before their commit.
  const std::vector<std::string> areas = {"C:\\WC30\\FILES\\UTIL\\", "C:\\WC30\\FILES\\NODELIST\\",
                                          "C:\\WC30\\FILES\\GONE\\"};
  test::WriteFile(tree.C("Wc30/FILEAREA.DAT"), test::FileAreaBytes(areas));
  test::WriteFile(tree.C("Wc30/Files/Gone/.keep"), "");
  test::WriteFile(tree.dir.Sub("QUIL.CFG"), ReadFile(tree.dir.Sub("QUIL.CFG")) +
                                                "AREA C:\\WC30\\FILES\\GONE GONE 3\r\n1:234/6 SECRET *\r\n");
  tree.Receive("TK000000.TIC", "GONE", "THREE.ZIP", "the third file, first copy");
  ASSERT_EQ(test::RunQuilOnce(tree), 0);
  ASSERT_EQ(RecordsOf(tree, "THREE.ZIP"), 1u);
  test::WriteFile(tree.C("Wc30/FILEAREA.DAT"), test::FileAreaBytes({areas[0], areas[1]}));
  tree.Receive("TK000001.TIC", "UTILS", "ONE.ZIP", "the first file");
  tree.Receive("TK000002.TIC", "UTILS", "TWO.ZIP", "the second file");
  tree.Receive("TK000003.TIC", "UTILS", "THREE.ZIP", "the third file");
  ASSERT_EQ(test::RunQuilOnce(tree), 1);

  // Moved, but not finished: the control files and the intents are there,
  // and what was logged of the two files came before the stop, without a
  // word of their control files' erase.
  for (const char* tic : {"TK000001.TIC", "TK000002.TIC"}) EXPECT_TRUE(test::Exists(tree.In(tic))) << tic;
  EXPECT_TRUE(test::Exists(tree.C("Wc30/Files/Util/ONE.ZIP")));
  EXPECT_TRUE(test::Exists(tree.C("Wc30/Files/Util/TWO.ZIP")));
  platform::FileSystem files{platform::Environment{}};
  RunJournal journal = RunJournal::Read(files, tree.dir.Sub("QUIL.JNL"));
  ASSERT_EQ(journal.Unfinished().size(), 2u);
  std::string log = ReadFile(tree.dir.Sub("QUIL.LOG"));
  EXPECT_LT(log.find(" Finished processing : TK000002.TIC"), log.find("Unable to read the correct file area record!!"));
  for (const char* tic : {"TK000001.TIC", "TK000002.TIC"})
    EXPECT_EQ(log.find(std::string("    * Deleted : ") + tic), std::string::npos) << tic;

  // The next run (without the broken area's file) finishes both, once.
  std::filesystem::remove(tree.In("TK000003.TIC"));
  ASSERT_EQ(test::RunQuilOnce(tree), 0);
  for (const char* tic : {"TK000001.TIC", "TK000002.TIC"}) EXPECT_FALSE(test::Exists(tree.In(tic))) << tic;
  EXPECT_EQ(RecordsOf(tree, "ONE.ZIP"), 1u);
  EXPECT_EQ(RecordsOf(tree, "TWO.ZIP"), 1u);
  log = ReadFile(tree.dir.Sub("QUIL.LOG"));
  EXPECT_EQ(Count(log, "    * Resuming TK000001.TIC: ONE.ZIP is in place"), 1u);
  EXPECT_EQ(Count(log, "    * Resuming TK000002.TIC: TWO.ZIP is in place"), 1u);
  EXPECT_EQ(Count(log, "    * Deleted : TK000001.TIC"), 1u) << log;
  // Each file reached the downlink's flow file once.
  std::string flow = ReadFile(tree.C("Outbound/00ea0007.flo"));
  EXPECT_EQ(Count(Upper(flow), "ONE.ZIP"), 1u);
  EXPECT_EQ(Count(Upper(flow), "TWO.ZIP"), 1u);
  EXPECT_FALSE(test::Exists(tree.dir.Sub("QUIL.JNL")));
  // The traffic record holds each once, as the toss the resume finished.
  EXPECT_EQ(TrafficRows(tree.dir.Sub("QUIL.DB"), "SELECT file, outcome, reason, links FROM received"
                                                 " WHERE file IN ('ONE.ZIP', 'TWO.ZIP') ORDER BY file"),
            (std::vector<std::string>{"ONE.ZIP|tossed|resumed: the toss of a stopped run, finished|[\"1:234/7\"]",
                                      "TWO.ZIP|tossed|resumed: the toss of a stopped run, finished|[\"1:234/7\"]"}));
}

}  // namespace
}  // namespace quil
