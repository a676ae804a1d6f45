// Whole runs and the look at the outbound at their end: a copy the mailer
// took is recorded taken by the next run, even one with nothing to toss;
// a link whose queue nobody collects for DEADDAYS days is named once a day
// and counted in every run's summary line; quil queue lists what waits.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/time.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/inbound/toss_tree.h"
#include "tests/support/program_run.h"

namespace quil {
namespace {

using test::BbsTree;
using test::ReadFile;

constexpr std::int64_t kClock = 1709649000;  // the tree's QUIL_CLOCK, 2024-03-05T14:30:00 UTC

std::vector<std::string> Rows(const std::string& path, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    rows.push_back(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return rows;
}

void SetMtime(const std::string& path, std::int64_t unix) {
  struct timeval times[2] = {{static_cast<time_t>(unix), 0}, {static_cast<time_t>(unix), 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0) << path;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class QueueCheckRun : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::QuilBinaryBuilt()) GTEST_SKIP() << "build the quil target first";
  }
  test::ProgramResult Quil(const std::vector<std::string>& args = {}) {
    return test::RunQuil(args, tree.Root(), tree.Environment());
  }
  std::string Flow() const { return tree.C("Outbound/00ea0007.flo"); }
  std::string Log() const { return ReadFile(tree.dir.Sub("QUIL.LOG")); }
  BbsTree tree{0, 0, true};
};

TEST_F(QueueCheckRun, TheNextRunRecordsWhatTheMailerTook) {
  tree.Receive("AA000001.TIC", "UTILS", "ONE.ZIP", "one");
  ASSERT_EQ(Quil().code, 0) << Log();
  ASSERT_TRUE(test::Exists(Flow())) << Log();
  EXPECT_EQ(Rows(tree.dir.Sub("QUIL.DB"), "SELECT taken FROM forwarded"), (std::vector<std::string>{"NULL"}));
  // The mailer sent everything and removed the flow file; a run with
  // nothing to toss notices.
  std::filesystem::remove(Flow());
  ASSERT_EQ(Quil().code, 0) << Log();
  EXPECT_EQ(Rows(tree.dir.Sub("QUIL.DB"), "SELECT taken IS NOT NULL AND taken >= queued FROM forwarded"),
            (std::vector<std::string>{"1"}));
}

TEST_F(QueueCheckRun, ALinkThatCollectsNothingIsNamedOnceADayAndCountedEveryRun) {
  tree.Receive("AA000001.TIC", "UTILS", "ONE.ZIP", "one");
  ASSERT_EQ(Quil().code, 0) << Log();
  // Its control file was written 20 days before the clock's now.
  const std::string flow = ReadFile(Flow());
  const std::string tic = flow.substr(1, flow.find('\r') - 1);
  SetMtime(tic, kClock - 20 * 86400);

  test::ProgramResult first = Quil();
  ASSERT_EQ(first.code, 0) << Log();
  // The bytes are what the mailer is to send: the file's 3 and its TIC's.
  const std::string line = "Dead link : 1:234/7 has collected nothing for 20 days (1 file, " +
                           std::to_string(3 + std::filesystem::file_size(tic)) + " bytes waiting)";
  EXPECT_NE(first.err.find("quil: " + line + "\n"), std::string::npos) << first.err;
  test::ProgramResult second = Quil();
  EXPECT_EQ(second.err.find("Dead link"), std::string::npos) << second.err;
  const std::string log = Log();
  EXPECT_EQ(Count(log, "    * " + line + "\r\n"), 1u) << log;
  EXPECT_EQ(Count(log, ", not queued 0, dead links 1\r\n"), 2u) << log;
  EXPECT_EQ(Count(log, ", not queued 0\r\n"), 1u) << "the first run's summary is as it was";

  // What quil queue shows for it, and DEADDAYS 0 names nobody.
  test::ProgramResult listing = Quil({"queue"});
  EXPECT_EQ(listing.code, 0) << listing.err;
  EXPECT_NE(listing.out.find("1:234/7           normal           1        1"), std::string::npos) << listing.out;
  EXPECT_NE(listing.out.find("2024-02-14 14:30 (20 days)"), std::string::npos) << listing.out;
  test::ProgramResult one = Quil({"queue", "234/7"});
  EXPECT_EQ(one.code, 0);
  EXPECT_EQ(one.out.find("1:234/7: 1 file, 1 control file, "), 0u) << one.out;
  EXPECT_NE(one.out.find(tic), std::string::npos) << one.out;
  EXPECT_EQ(Quil({"queue", "1:234/99"}).out, "1:234/99: nothing waits\n");
  EXPECT_EQ(Quil({"queue", "nowhere"}).code, 2);
  EXPECT_EQ(Quil({"queue", "--json"}).code, 2);

  std::string cfg = ReadFile(tree.dir.Sub("QUIL.CFG"));
  test::WriteFile(tree.dir.Sub("QUIL.CFG"), "DEADDAYS 0\r\n" + cfg);
  ASSERT_EQ(Quil().code, 0) << Log();
  EXPECT_EQ(Count(Log(), ", not queued 0\r\n"), 2u);
}

}  // namespace
}  // namespace quil
