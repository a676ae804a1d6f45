// The delivery record: see delivery.h.
#include "record/delivery.h"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <string_view>

#include "record/traffic_record.h"

namespace quil::record {
namespace {

constexpr std::int64_t kDaySeconds = 86400;

// A prepared statement, finalized when it goes.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  [[nodiscard]] bool ok() const { return rc_ == SQLITE_OK; }
  void Text(int at, std::string_view value) {
    sqlite3_bind_text(stmt_, at, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  }
  void Int(int at, std::int64_t value) { sqlite3_bind_int64(stmt_, at, value); }
  [[nodiscard]] int Next() { return sqlite3_step(stmt_); }
  void Reset() { sqlite3_reset(stmt_); }
  [[nodiscard]] std::int64_t IntAt(int at) { return sqlite3_column_int64(stmt_, at); }
  [[nodiscard]] std::string TextAt(int at) {
    const unsigned char* text = sqlite3_column_text(stmt_, at);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
  }
  // Runs it to the end and readies it for the next values.
  [[nodiscard]] int Step() {
    int rc = sqlite3_step(stmt_);
    sqlite3_reset(stmt_);
    return rc;
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_ERROR;
};

platform::Status Failed(sqlite3* db, const char* what) {
  int code = sqlite3_extended_errcode(db);
  return platform::Status::Coded(what, code == SQLITE_OK ? SQLITE_ERROR : code, 0, sqlite3_db_filename(db, "main"));
}

platform::Status Exec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return Failed(db, "Unable to write the record");
  return {};
}

std::string UpperName(std::string_view name) {
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

// The copies of the received rows written since the last check go into
// `waiting`; rows pruned since take their waiting copies with them.
platform::Status TakeNewCopies(sqlite3* db) {
  Statement add(db,
                "INSERT OR IGNORE INTO waiting(received, link, file)"
                " SELECT r.id, l.value, upper(r.file) FROM received r JOIN json_each(r.links) l"
                " WHERE r.id > coalesce((SELECT value FROM meta WHERE key='delivered'), 0)");
  Statement mark(db,
                 "INSERT OR REPLACE INTO meta(key, value)"
                 " SELECT 'delivered', max(coalesce((SELECT value FROM meta WHERE key='delivered'), 0),"
                 " coalesce((SELECT max(id) FROM received), 0))");
  Statement orphans(db, "DELETE FROM waiting WHERE received NOT IN (SELECT id FROM received)");
  if (!add.ok() || !mark.ok() || !orphans.ok()) return Failed(db, "Unable to write the record");
  if (add.Step() != SQLITE_DONE || mark.Step() != SQLITE_DONE || orphans.Step() != SQLITE_DONE)
    return Failed(db, "Unable to write the record");
  return {};
}

struct WaitingRow {
  std::int64_t received = 0;
  std::string link;
  std::int64_t queued = 0;
};

// Every waiting copy by (link key, name), oldest first.
platform::Status ReadWaiting(sqlite3* db, const DeliveryCheck& check,
                             std::map<std::pair<std::string, std::string>, std::vector<WaitingRow>>& out) {
  Statement all(db,
                "SELECT w.received, w.link, w.file, r.time FROM waiting w JOIN received r ON r.id = w.received"
                " ORDER BY w.received");
  if (!all.ok()) return Failed(db, "Unable to read the record");
  int rc;
  while ((rc = all.Next()) == SQLITE_ROW) {
    WaitingRow row{all.IntAt(0), all.TextAt(1), all.IntAt(3)};
    std::string key = check.linkKey ? check.linkKey(row.link) : row.link;
    out[{std::move(key), all.TextAt(2)}].push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) return Failed(db, "Unable to read the record");
  return {};
}

// How many copies of each name wait in one link's queues.
std::map<std::string, std::size_t> NameCounts(const LinkWaiting& link) {
  std::map<std::string, std::size_t> counts;
  for (const std::string& name : link.names) ++counts[UpperName(name)];
  return counts;
}

platform::Status MarkTaken(sqlite3* db, const DeliveryCheck& check, DeliveryResult& result) {
  std::map<std::pair<std::string, std::string>, std::vector<WaitingRow>> waiting;
  if (platform::Status read = ReadWaiting(db, check, waiting); !read.ok()) return read;
  std::map<std::string, std::map<std::string, std::size_t>> inOutbound;
  for (const auto& [link, queues] : check.links) inOutbound.emplace(link, NameCounts(queues));

  Statement take(db, "INSERT OR REPLACE INTO taken(received, link, time) VALUES(?, ?, ?)");
  Statement gone(db, "DELETE FROM waiting WHERE received = ? AND link = ?");
  if (!take.ok() || !gone.ok()) return Failed(db, "Unable to write the record");
  for (const auto& [key, rows] : waiting) {
    const auto& [link, name] = key;
    std::size_t still = 0;
    std::int64_t changedBy = check.changedBy;
    if (auto queues = inOutbound.find(link); queues != inOutbound.end()) {
      if (auto n = queues->second.find(name); n != queues->second.end()) still = n->second;
      changedBy = check.links.at(link).changedBy;
    }
    const std::size_t takenCount = rows.size() > still ? rows.size() - still : 0;
    for (std::size_t i = 0; i < takenCount; ++i) {
      const WaitingRow& row = rows[i];
      const std::int64_t when = std::max(row.queued, std::min(check.now, changedBy));
      take.Int(1, row.received);
      take.Text(2, row.link);
      take.Int(3, when);
      gone.Int(1, row.received);
      gone.Text(2, row.link);
      if (take.Step() != SQLITE_DONE || gone.Step() != SQLITE_DONE) return Failed(db, "Unable to write the record");
    }
    result.taken += takenCount;
    result.waiting += rows.size() - takenCount;
  }
  return {};
}

// Which dead links have not been named today, and notes them named.
platform::Status DeadLinksDue(sqlite3* db, const DeliveryCheck& check, DeliveryResult& result) {
  const std::int64_t today = check.now / kDaySeconds;
  Statement named(db, "SELECT value FROM meta WHERE key = ?");
  Statement note(db, "INSERT OR REPLACE INTO meta(key, value) VALUES(?, ?)");
  if (!named.ok() || !note.ok()) return Failed(db, "Unable to write the record");
  for (const std::string& link : check.deadLinks) {
    const std::string key = "dead " + link;
    named.Text(1, key);
    const bool namedToday = named.Next() == SQLITE_ROW && named.IntAt(0) == today;
    named.Reset();
    if (namedToday) continue;
    note.Text(1, key);
    note.Int(2, today);
    if (note.Step() != SQLITE_DONE) return Failed(db, "Unable to write the record");
    result.nameNow.push_back(link);
  }
  return {};
}

}  // namespace

platform::Status RecordDeliveries(TrafficRecord& record, const DeliveryCheck& check, DeliveryResult& result) {
  assert(record.IsOpen());
  sqlite3* db = record.Handle();
  result = DeliveryResult{};
  platform::Status done = Exec(db, "BEGIN IMMEDIATE");
  if (done.ok()) done = TakeNewCopies(db);
  if (done.ok() && check.complete) done = MarkTaken(db, check, result);
  if (done.ok()) done = DeadLinksDue(db, check, result);
  if (done.ok()) done = Exec(db, "COMMIT");
  if (!done.ok()) {
    static_cast<void>(Exec(db, "ROLLBACK"));  // the failure is returned
    result.nameNow = check.deadLinks;         // nothing known of today: name them all
  }
  return done;
}

}  // namespace quil::record
