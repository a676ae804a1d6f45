// The delivery record: each check takes in the copies written since the
// last, marks taken what has left its link's queue (oldest copies of a
// name first), learns nothing from an incomplete look, and names a dead
// link once a day; a version 1 record gains the table and its copies.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "record/delivery.h"
#include "record/traffic_record.h"
#include "tests/support/temp_dir.h"

namespace quil::record {
namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kNow = 1709649000;  // 2024-03-05T14:30:00 UTC

// The rows a query gives, each as its columns joined by '|'.
std::vector<std::string> Rows(const std::string& path, const std::string& sql) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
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

Received Copy(std::int64_t time, std::string file, std::vector<std::string> links) {
  return Received{time, "UTILS", "1", "1:234/6", std::move(file), 100, Outcome::kTossed, "", "", std::move(links)};
}

// The node lines write "234/7" for 1:234/7.
std::string Key(const std::string& written) { return written.find(':') == std::string::npos ? "1:" + written : written; }

DeliveryCheck Check(std::int64_t now, std::map<std::string, LinkWaiting> links) {
  DeliveryCheck check;
  check.now = now;
  check.links = std::move(links);
  check.changedBy = now;
  check.linkKey = Key;
  return check;
}

class DeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(record.Open(path).ok()); }
  void Write(std::vector<Received> rows, std::int64_t now) {
    for (Received& row : rows) record.Add(std::move(row));
    ASSERT_TRUE(record.Commit(now).ok());
  }
  DeliveryResult Deliver(const DeliveryCheck& check) {
    DeliveryResult result;
    EXPECT_TRUE(RecordDeliveries(record, check, result).ok());
    return result;
  }
  std::vector<std::string> Forwarded() const {
    return Rows(path, "SELECT received, link, file, queued, taken FROM forwarded ORDER BY received, link");
  }
  test::TempDir dir;
  std::string path = dir.Sub("QUIL.DB");
  TrafficRecord record;
};

TEST_F(DeliveryTest, WhatLeftTheQueueIsTakenOldestCopyFirst) {
  Write({Copy(kNow - 3 * kDay, "FOO.ZIP", {"234/7", "1:234/8"}), Copy(kNow - 2 * kDay, "Foo.zip", {"234/7"}),
         Copy(kNow - 2 * kDay, "BAR.ZIP", {"1:234/8"})},
        kNow - 2 * kDay);
  // The check at the toss's end only counts its copies (the newest there
  // are); the next one takes them into `waiting` and matches them.
  EXPECT_EQ(Deliver(Check(kNow - 2 * kDay, {})).taken, 0u);
  EXPECT_EQ(Rows(path, "SELECT count(*) FROM waiting"), (std::vector<std::string>{"0"}));
  // 1:234/7 still has one FOO.ZIP: the newer copy; 1:234/8 has nothing left,
  // its queue last changed a day ago.
  DeliveryCheck check = Check(kNow, {{"1:234/7", LinkWaiting{{"FOO.ZIP"}, kNow - 3600}}});
  check.changedBy = kNow - kDay;
  DeliveryResult result = Deliver(check);
  EXPECT_EQ(result.taken, 3u);
  EXPECT_EQ(result.waiting, 1u);
  EXPECT_EQ(Forwarded(), (std::vector<std::string>{
                             "1|1:234/8|FOO.ZIP|" + std::to_string(kNow - 3 * kDay) + "|" + std::to_string(kNow - kDay),
                             "1|234/7|FOO.ZIP|" + std::to_string(kNow - 3 * kDay) + "|" + std::to_string(kNow - 3600),
                             "2|234/7|Foo.zip|" + std::to_string(kNow - 2 * kDay) + "|NULL",
                             "3|1:234/8|BAR.ZIP|" + std::to_string(kNow - 2 * kDay) + "|" + std::to_string(kNow - kDay)}));
  // The next check costs only what still waits; nothing taken twice.
  EXPECT_EQ(Rows(path, "SELECT count(*) FROM waiting"), (std::vector<std::string>{"1"}));
  result = Deliver(Check(kNow + 60, {}));
  EXPECT_EQ(result.taken, 1u);
  EXPECT_EQ(Rows(path, "SELECT count(*) FROM taken"), (std::vector<std::string>{"4"}));
  // A taken time is never before the copy was queued.
  Write({Copy(kNow + 100, "NEW.ZIP", {"234/7"})}, kNow + 100);
  DeliveryCheck late = Check(kNow + 200, {});
  late.changedBy = kNow;  // a directory last changed before the copy came
  Deliver(late);
  EXPECT_EQ(Rows(path, "SELECT count(*) FROM taken WHERE received = 4"), (std::vector<std::string>{"0"}))
      << "a copy is looked for from the check after the one that took it in";
  Deliver(late);
  EXPECT_EQ(Rows(path, "SELECT time FROM taken WHERE received = 4"),
            (std::vector<std::string>{std::to_string(kNow + 100)}));
}

TEST_F(DeliveryTest, ANewerCopyQueuedSinceTheLastLookIsTheOneStillListed) {
  Write({Copy(kNow - kDay, "NODELIST.ZIP", {"234/7"})}, kNow - kDay);
  Deliver(Check(kNow - kDay, {{"1:234/7", LinkWaiting{{"NODELIST.ZIP"}, kNow - kDay}}}));
  // A newer nodelist superseded it in the queue: one is listed, the new one.
  Write({Copy(kNow, "NODELIST.ZIP", {"234/7"})}, kNow);
  EXPECT_EQ(Deliver(Check(kNow, {{"1:234/7", LinkWaiting{{"NODELIST.ZIP"}, kNow}}})).taken, 1u);
  EXPECT_EQ(Rows(path, "SELECT received, taken IS NULL FROM forwarded ORDER BY received"),
            (std::vector<std::string>{"1|0", "2|1"}));
}

TEST_F(DeliveryTest, AnIncompleteLookTakesNothing) {
  Write({Copy(kNow - kDay, "FOO.ZIP", {"234/7"})}, kNow - kDay);
  Deliver(Check(kNow - kDay, {{"1:234/7", LinkWaiting{{"FOO.ZIP"}, kNow}}}));
  DeliveryCheck check = Check(kNow, {});
  check.complete = false;
  DeliveryResult result = Deliver(check);
  EXPECT_EQ(result.taken, 0u);
  EXPECT_EQ(Rows(path, "SELECT taken FROM forwarded"), (std::vector<std::string>{"NULL"}));
}

TEST_F(DeliveryTest, ADeadLinkIsNamedOnceADay) {
  DeliveryCheck check = Check(kNow, {});
  check.deadLinks = {"1:234/7", "1:234/8"};
  EXPECT_EQ(Deliver(check).nameNow, (std::vector<std::string>{"1:234/7", "1:234/8"}));
  check.now = kNow + 3600;
  EXPECT_TRUE(Deliver(check).nameNow.empty());
  check.deadLinks.push_back("2:200/1");  // dead since this afternoon
  EXPECT_EQ(Deliver(check).nameNow, (std::vector<std::string>{"2:200/1"}));
  check.now = kNow + kDay;
  EXPECT_EQ(Deliver(check).nameNow.size(), 3u);
}

TEST(DeliveryRecord, AVersionOneRecordGainsTheTableAndItsCopies) {
  test::TempDir dir;
  const std::string path = dir.Sub("QUIL.DB");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const char* v1 =
        "CREATE TABLE received(id INTEGER PRIMARY KEY, time INTEGER NOT NULL, echo TEXT NOT NULL, area TEXT NOT NULL,"
        " sender TEXT NOT NULL, file TEXT NOT NULL, size INTEGER NOT NULL, outcome TEXT NOT NULL, reason TEXT NOT NULL,"
        " description TEXT NOT NULL, links TEXT NOT NULL DEFAULT '[]');"
        "CREATE TABLE taken(received INTEGER NOT NULL, link TEXT NOT NULL, time INTEGER NOT NULL,"
        " PRIMARY KEY(received, link));"
        "CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER);"
        "INSERT INTO received VALUES(1, 1709000000, 'UTILS', '1', '1:234/6', 'OLD.ZIP', 5, 'tossed', '', '',"
        " '[\"1:234/7\"]');"
        "PRAGMA user_version=1;";
    ASSERT_EQ(sqlite3_exec(db, v1, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  TrafficRecord read;
  EXPECT_TRUE(read.OpenToRead(path).ok()) << "the reports read a record no run has written since";
  read.Close();
  TrafficRecord record;
  ASSERT_TRUE(record.Open(path).ok());
  DeliveryResult result;
  for (int check = 0; check < 2; ++check)
    ASSERT_TRUE(RecordDeliveries(record, Check(kNow, {{"1:234/7", LinkWaiting{{"OLD.ZIP"}, kNow}}}), result).ok());
  record.Close();
  EXPECT_EQ(Rows(path, "PRAGMA user_version"), (std::vector<std::string>{std::to_string(kSchemaVersion)}));
  EXPECT_EQ(Rows(path, "SELECT received, link, file FROM waiting"), (std::vector<std::string>{"1|1:234/7|OLD.ZIP"}));
}

}  // namespace
}  // namespace quil::record
