// The delivery record: see delivery.h.
#include "record/delivery.h"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <string_view>
#include <unordered_map>

#include "record/statement.h"
#include "record/traffic_record.h"

namespace quil::record {
namespace {

constexpr std::int64_t kDaySeconds = 86400;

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

std::int64_t MetaOr(sqlite3* db, const char* key, std::int64_t none, int& rc) {
  Statement get(db, "SELECT value FROM meta WHERE key = ?");
  if (!get.ok()) {
    rc = SQLITE_ERROR;
    return none;
  }
  get.TextCopy(1, key);
  rc = get.Next();
  const std::int64_t value = rc == SQLITE_ROW ? get.IntAt(0) : none;
  if (rc == SQLITE_ROW) rc = SQLITE_DONE;
  return value;
}

// Where the last checks left the received rows: those up to `taken`
// ("delivered") have their waiting copies in `waiting`; those after it up
// to `seen` ("seen") were new at the last check.
struct Marks {
  std::int64_t takenIn = 0;
  std::int64_t seen = 0;
};

platform::Status ReadMarks(sqlite3* db, Marks& marks) {
  int rc = SQLITE_DONE, rc2 = SQLITE_DONE;
  marks.takenIn = MetaOr(db, "delivered", 0, rc);
  marks.seen = std::max(marks.takenIn, MetaOr(db, "seen", 0, rc2));
  if (rc != SQLITE_DONE || rc2 != SQLITE_DONE) return Failed(db, "Unable to read the record");
  return {};
}

// The copies of the rows that were new at the last check go into
// `waiting`, and the marks move on; rows pruned since take their waiting
// copies with them.
platform::Status TakeInCopies(sqlite3* db, const Marks& marks) {
  Statement add(db,
                "INSERT OR IGNORE INTO waiting(received, link, file)"
                " SELECT r.id, l.value, upper(r.file) FROM received r JOIN json_each(r.links) l"
                " WHERE r.id > ? AND r.id <= ?");
  Statement mark(db,
                 "INSERT OR REPLACE INTO meta(key, value) VALUES('delivered', ?),"
                 " ('seen', max(?, coalesce((SELECT max(id) FROM received), 0)))");
  Statement orphans(db, "DELETE FROM waiting WHERE received NOT IN (SELECT id FROM received)");
  if (!add.ok() || !mark.ok() || !orphans.ok()) return Failed(db, "Unable to write the record");
  add.Int(1, marks.takenIn);
  add.Int(2, marks.seen);
  mark.Int(1, marks.seen);
  mark.Int(2, marks.seen);
  if (add.Step() != SQLITE_DONE || mark.Step() != SQLITE_DONE || orphans.Step() != SQLITE_DONE)
    return Failed(db, "Unable to write the record");
  return {};
}

struct WaitingRow {
  std::int64_t received = 0;
  std::string link;
  std::int64_t queued = 0;
};

// A link's key and a file's name as one hash key.
std::string CopyKey(std::string_view link, std::string_view name) {
  std::string key(link);
  key += '\0';
  key += name;
  return key;
}

using WaitingByCopy = std::unordered_map<std::string, std::vector<WaitingRow>>;

// The waiting copies of rows up to `upTo` by link key and name, oldest
// first. A hub's record holds tens of thousands of waiting copies and a few
// hundred links: each written link is made a key once.
platform::Status ReadWaiting(sqlite3* db, const DeliveryCheck& check, std::int64_t upTo, WaitingByCopy& out,
                             std::unordered_map<std::string, std::string>& linkKeys) {
  Statement all(db,
                "SELECT w.received, w.link, w.file, r.time FROM waiting w JOIN received r ON r.id = w.received"
                " WHERE w.received <= ? ORDER BY w.received");
  if (!all.ok()) return Failed(db, "Unable to read the record");
  all.Int(1, upTo);
  int rc;
  while ((rc = all.Next()) == SQLITE_ROW) {
    WaitingRow row{all.IntAt(0), all.TextAt(1), all.IntAt(3)};
    auto [key, fresh] = linkKeys.try_emplace(row.link);
    if (fresh) key->second = check.linkKey ? check.linkKey(row.link) : row.link;
    out[CopyKey(key->second, all.TextAt(2))].push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) return Failed(db, "Unable to read the record");
  return {};
}

// How many copies of each link key and name the rows after `after` queued.
platform::Status CountNewer(sqlite3* db, const DeliveryCheck& check, std::int64_t after,
                            std::unordered_map<std::string, std::string>& linkKeys,
                            std::unordered_map<std::string, std::size_t>& out) {
  Statement newer(db,
                  "SELECT l.value, upper(r.file), count(*) FROM received r JOIN json_each(r.links) l"
                  " WHERE r.id > ? GROUP BY 1, 2");
  if (!newer.ok()) return Failed(db, "Unable to read the record");
  newer.Int(1, after);
  int rc;
  while ((rc = newer.Next()) == SQLITE_ROW) {
    const std::string link = newer.TextAt(0);
    auto [key, fresh] = linkKeys.try_emplace(link);
    if (fresh) key->second = check.linkKey ? check.linkKey(link) : link;
    out[CopyKey(key->second, newer.TextAt(1))] += static_cast<std::size_t>(newer.IntAt(2));
  }
  if (rc != SQLITE_DONE) return Failed(db, "Unable to read the record");
  return {};
}

// Matches the copies the record had before this check (rows up to
// `before`) against the outbound. The copies this check took in are the
// newest of their names, and queued since the last look: they count as
// the ones still in the queues, and are looked at by the next check. So a
// run that queued many files costs only what waited before it.
platform::Status MarkTaken(sqlite3* db, const DeliveryCheck& check, std::int64_t before, DeliveryResult& result) {
  WaitingByCopy waiting;
  std::unordered_map<std::string, std::string> linkKeys;
  if (platform::Status read = ReadWaiting(db, check, before, waiting, linkKeys); !read.ok()) return read;
  if (waiting.empty()) return {};
  std::unordered_map<std::string, std::size_t> newer;
  if (platform::Status counted = CountNewer(db, check, before, linkKeys, newer); !counted.ok()) return counted;
  // How many copies of each name wait in each link's queues.
  std::unordered_map<std::string, std::size_t> inOutbound;
  for (const auto& [link, queues] : check.links)
    for (const std::string& name : queues.names) ++inOutbound[CopyKey(link, UpperName(name))];

  Statement take(db, "INSERT OR REPLACE INTO taken(received, link, time) VALUES(?, ?, ?)");
  Statement gone(db, "DELETE FROM waiting WHERE received = ? AND link = ?");
  if (!take.ok() || !gone.ok()) return Failed(db, "Unable to write the record");
  for (const auto& [key, rows] : waiting) {
    auto n = inOutbound.find(key);
    auto fresh = newer.find(key);
    const std::size_t listed = n != inOutbound.end() ? n->second : 0;
    const std::size_t newerCount = fresh != newer.end() ? fresh->second : 0;
    const std::size_t still = listed > newerCount ? listed - newerCount : 0;
    const std::size_t takenCount = rows.size() > still ? rows.size() - still : 0;
    result.waiting += rows.size() - takenCount;
    if (takenCount == 0) continue;
    std::int64_t changedBy = check.changedBy;
    if (auto queues = check.links.find(key.substr(0, key.find('\0'))); queues != check.links.end())
      changedBy = queues->second.changedBy;
    for (std::size_t i = 0; i < takenCount; ++i) {
      const WaitingRow& row = rows[i];
      const std::int64_t when = std::max(row.queued, std::min(check.now, changedBy));
      take.Int(1, row.received);
      take.TextCopy(2, row.link);
      take.Int(3, when);
      gone.Int(1, row.received);
      gone.TextCopy(2, row.link);
      if (take.Step() != SQLITE_DONE || gone.Step() != SQLITE_DONE) return Failed(db, "Unable to write the record");
    }
    result.taken += takenCount;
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
    named.TextCopy(1, key);
    const bool namedToday = named.Next() == SQLITE_ROW && named.IntAt(0) == today;
    named.Reset();
    if (namedToday) continue;
    note.TextCopy(1, key);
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
  Marks marks;
  if (done.ok()) done = ReadMarks(db, marks);
  if (done.ok()) done = TakeInCopies(db, marks);
  if (done.ok() && check.complete) done = MarkTaken(db, check, marks.seen, result);
  if (done.ok()) done = DeadLinksDue(db, check, result);
  if (done.ok()) done = Exec(db, "COMMIT");
  if (!done.ok()) {
    static_cast<void>(Exec(db, "ROLLBACK"));  // the failure is returned
    result.nameNow = check.deadLinks;         // nothing known of today: name them all
  }
  return done;
}

}  // namespace quil::record
