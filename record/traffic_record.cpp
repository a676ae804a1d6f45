// The traffic record: see traffic_record.h.
#include "record/traffic_record.h"

#include <sqlite3.h>

#include <cassert>
#include <cerrno>

#include "record/statement.h"

namespace quil::record {
namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS received("
    " id INTEGER PRIMARY KEY, time INTEGER NOT NULL, echo TEXT NOT NULL, area TEXT NOT NULL,"
    " sender TEXT NOT NULL, file TEXT NOT NULL, size INTEGER NOT NULL,"
    " outcome TEXT NOT NULL CHECK(outcome IN ('tossed','duplicate','held','refused')),"
    " reason TEXT NOT NULL, description TEXT NOT NULL, links TEXT NOT NULL DEFAULT '[]');"
    "CREATE INDEX IF NOT EXISTS received_time ON received(time);"
    "CREATE TABLE IF NOT EXISTS taken("
    " received INTEGER NOT NULL, link TEXT NOT NULL, time INTEGER NOT NULL, PRIMARY KEY(received, link));"
    "CREATE VIEW IF NOT EXISTS forwarded AS"
    " SELECT r.id AS received, l.value AS link, r.echo AS echo, r.file AS file, r.size AS bytes,"
    " r.time AS queued, t.time AS taken"
    " FROM received r JOIN json_each(r.links) l LEFT JOIN taken t ON t.received = r.id AND t.link = l.value;"
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER);";

// Version 2: the delivery record's copies still waiting (delivery.h).
// Its first check takes in every copy of the record written before.
constexpr const char* kSchemaV2 =
    "CREATE TABLE IF NOT EXISTS waiting("
    " received INTEGER NOT NULL, link TEXT NOT NULL, file TEXT NOT NULL, PRIMARY KEY(received, link)) WITHOUT ROWID;";

constexpr std::int64_t kDaySeconds = 86400;

// The first column of the first row `sql` gives, or `none`.
std::int64_t FirstOr(sqlite3* db, const char* sql, std::int64_t none) {
  Statement get(db, sql);
  return get.ok() ? get.FirstOr(none) : none;
}

// The links as a JSON array of strings.
std::string LinksJson(const std::vector<std::string>& links) {
  std::string json = "[";
  for (const std::string& link : links) {
    if (json.size() > 1) json += ',';
    json += '"';
    for (char ch : link) {
      if (ch == '"' || ch == '\\') json += '\\';
      if (static_cast<unsigned char>(ch) >= 0x20) json += ch;
    }
    json += '"';
  }
  return json + "]";
}

}  // namespace

std::string_view OutcomeText(Outcome outcome) {
  switch (outcome) {
    case Outcome::kTossed: return "tossed";
    case Outcome::kDuplicate: return "duplicate";
    case Outcome::kHeld: return "held";
    case Outcome::kRefused: return "refused";
  }
  return "refused";
}

TrafficRecord::~TrafficRecord() { Close(); }

void TrafficRecord::Close() {
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

platform::Status TrafficRecord::Failed(const char* what) const {
  int code = db_ != nullptr ? sqlite3_extended_errcode(db_) : SQLITE_CANTOPEN;
  int sys = db_ != nullptr ? sqlite3_system_errno(db_) : 0;
  return platform::Status::Coded(what, code == SQLITE_OK ? SQLITE_ERROR : code, sys != 0 ? 31 : 0, path_);
}

platform::Status TrafficRecord::Exec(const char* sql) {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return Failed("Unable to write the record");
  return {};
}

platform::Status TrafficRecord::Open(const std::string& path) {
  Close();
  path_ = path;
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                      nullptr) != SQLITE_OK) {
    platform::Status failed = Failed("Unable to open the record");
    Close();
    return failed;
  }
  // The BBS's other programs may read it meanwhile: wait for them a little.
  sqlite3_busy_timeout(db_, 2000);
  const std::int64_t version = FirstOr(db_, "PRAGMA user_version", 0);
  platform::Status made;
  if (version > kSchemaVersion) {
    made = platform::Status::Coded("The record is of a later version", SQLITE_MISMATCH, 0, path_);
  } else {
    made = Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    if (made.ok()) made = Exec(kSchema);
    if (made.ok()) made = Exec(kSchemaV2);
    if (made.ok() && version < kSchemaVersion) made = Exec("PRAGMA user_version=2");
  }
  if (!made.ok()) Close();
  return made;
}

platform::Status TrafficRecord::OpenToRead(const std::string& path) {
  Close();
  path_ = path;
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr) != SQLITE_OK) {
    // No run has made it yet: that is no fault to report with a code.
    platform::Status failed = db_ != nullptr && sqlite3_system_errno(db_) == ENOENT
                                  ? platform::Status::Coded(kNoRecordYet, SQLITE_CANTOPEN, 2, path_)
                                  : Failed("Unable to open the record");
    Close();
    return failed;
  }
  sqlite3_busy_timeout(db_, 2000);
  // A version 1 record (no run has written it since) has every table the
  // reports read.
  const std::int64_t version = FirstOr(db_, "PRAGMA user_version", -1);
  if (version < 1 || version > kSchemaVersion) {
    Close();
    return platform::Status::Coded("The record is of another version", SQLITE_MISMATCH, 0, path_);
  }
  return {};
}

platform::Status TrafficRecord::WritePending() {
  Statement in(db_,
               "INSERT INTO received(time,echo,area,sender,file,size,outcome,reason,description,links) "
               "VALUES(?,?,?,?,?,?,?,?,?,?)");
  if (!in.ok()) return Failed("Unable to write the record");
  for (const Received& r : received_) {
    in.Int(1, r.time);
    in.Text(2, r.echo);
    in.Text(3, r.area);
    in.Text(4, r.sender);
    in.Text(5, r.file);
    in.Int(6, static_cast<std::int64_t>(r.size));
    in.Text(7, OutcomeText(r.outcome));
    in.Text(8, r.reason);
    in.Text(9, r.description);
    const std::string links = LinksJson(r.queuedTo);
    in.Text(10, links);
    if (in.Step() != SQLITE_DONE) return Failed("Unable to write the record");
  }
  return {};
}

platform::Status TrafficRecord::PruneIfDue(std::int64_t now) {
  const std::int64_t today = now / kDaySeconds;
  if (FirstOr(db_, "SELECT value FROM meta WHERE key='pruned'", -1) == today) return {};
  Statement oldIn(db_, "DELETE FROM received WHERE time < ?");
  // Row ids grow by one per row, so this keeps the newest kKeepRows.
  Statement manyIn(db_, "DELETE FROM received WHERE id <= (SELECT max(id) FROM received) - ?");
  Statement oldOut(db_, "DELETE FROM taken WHERE time < ? OR received NOT IN (SELECT id FROM received)");
  Statement mark(db_, "INSERT OR REPLACE INTO meta(key,value) VALUES('pruned',?)");
  if (!oldIn.ok() || !manyIn.ok() || !oldOut.ok() || !mark.ok()) return Failed("Unable to prune the record");
  const std::int64_t before = now - kKeepDays * kDaySeconds;
  oldIn.Int(1, before);
  manyIn.Int(1, kKeepRows);
  oldOut.Int(1, before);
  mark.Int(1, today);
  if (oldIn.Step() != SQLITE_DONE || manyIn.Step() != SQLITE_DONE || oldOut.Step() != SQLITE_DONE ||
      mark.Step() != SQLITE_DONE)
    return Failed("Unable to prune the record");
  return {};
}

platform::Status TrafficRecord::Commit(std::int64_t now) {
  assert(IsOpen());
  platform::Status written = Exec("BEGIN IMMEDIATE");
  if (written.ok()) written = WritePending();
  if (written.ok()) written = PruneIfDue(now);
  if (written.ok()) written = Exec("COMMIT");
  if (!written.ok()) static_cast<void>(Exec("ROLLBACK"));  // nothing else to do: the failure is returned
  received_.clear();
  return written;
}

}  // namespace quil::record
