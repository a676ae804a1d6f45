// The traffic record: what came in and what went out, for the sysop's
// reports, in an SQLite database (QUIL.DB) beside QUIL.LOG.
//
// One row per received control file and one per copy queued to a link:
//
//   received   time     INTEGER  Unix seconds (UTC) of the commit
//              echo     TEXT     the AREA, upper case ("" when unread)
//              area     TEXT     the BBS area number, "P" for passthrough,
//                                "" when no node line accepted it
//              sender   TEXT     FROM, the written address
//              file     TEXT     the file's own name
//              size     INTEGER  bytes, 0 when the file was not found
//              outcome  TEXT     tossed | duplicate | held | refused
//              reason   TEXT     why it was held or refused, as logged;
//                                for a file tossed, how it came when no
//                                link sent it ("hatched", "resumed: ..."
//                                for a stopped run's toss), else ""
//              description TEXT  the first DESC line
//              links    TEXT     the links it was queued to at `time`, a
//                                JSON array of addresses: ["1:234/7"]
//   taken      received INTEGER  a received row
//              link     TEXT     one of its links
//              time     INTEGER  Unix seconds when the mailer took that copy
//   forwarded  a view: one row per queued copy, (received, link, echo,
//              file, bytes, queued, taken), taken NULL while it waits
//   meta       key TEXT PRIMARY KEY, value INTEGER: "pruned", the Unix day
//              of the last pruning
//
//   waiting    the copies not yet seen taken (delivery.h)
//
// The schema's version is SQLite's user_version (kSchemaVersion); a
// database of a later version is left alone (Open fails), one of an
// earlier version gets the tables it lacks (2 added `waiting`). Rows are
// kept kKeepDays days and at most kKeepRows received rows: older ones are
// deleted at most once a day, at the first commit of that day, and the
// `taken` and `waiting` rows of a deleted received row with them.
//
// A file goes to many links, and the record's cost is in the rows it
// writes: so the links are a list in the file's own row, not a row each,
// and the view `forwarded` draws the copies out of it for queries.
//
// Rows wait in memory until Commit, which writes them in one transaction:
// the toss commits its groups of files that way, so the record costs one
// small write per group. The journal is SQLite's write-ahead log and a
// commit does not wait for the disk: the record is a statistic, and a
// crash may lose its last group, never the toss's own files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

struct sqlite3;

namespace quil::record {

inline constexpr int kSchemaVersion = 2;
inline constexpr std::int64_t kKeepDays = 400;
// And at most this many received rows, the oldest going first: some 300
// MB of record at the most, whatever a hub receives.
inline constexpr std::int64_t kKeepRows = 1000000;
inline constexpr std::string_view kRecordName = "QUIL.DB";

// OpenToRead's failure when the database is not there: no run has made it.
inline constexpr char kNoRecordYet[] = "No traffic record yet";
[[nodiscard]] inline bool IsNoRecordYet(const platform::Status& status) {
  return status.What() == std::string_view(kNoRecordYet);
}

enum class Outcome { kTossed, kDuplicate, kHeld, kRefused };

[[nodiscard]] std::string_view OutcomeText(Outcome outcome);

struct Received {
  std::int64_t time = 0;
  std::string echo;
  std::string area;
  std::string sender;
  std::string file;
  std::uint64_t size = 0;
  Outcome outcome = Outcome::kTossed;
  std::string reason;
  std::string description;
  std::vector<std::string> queuedTo;  // the links it was queued to, at `time`
};

class TrafficRecord {
 public:
  TrafficRecord() = default;
  ~TrafficRecord();
  TrafficRecord(const TrafficRecord&) = delete;
  TrafficRecord& operator=(const TrafficRecord&) = delete;

  // Opens (creating when missing) the database at the host path `path`.
  [[nodiscard]] platform::Status Open(const std::string& path);
  // Opens an existing database for reading only (the reports); a
  // database not there fails with What() kNoRecordYet.
  [[nodiscard]] platform::Status OpenToRead(const std::string& path);
  [[nodiscard]] bool IsOpen() const { return db_ != nullptr; }
  void Close();

  void Add(Received row) { received_.push_back(std::move(row)); }
  [[nodiscard]] bool HasPending() const { return !received_.empty(); }

  // Writes the rows added since the last commit in one transaction, and
  // prunes rows older than kKeepDays when this is the first commit of the
  // day `now` (Unix seconds) falls in. The pending rows are dropped either
  // way: a failed write is not retried with the next group.
  [[nodiscard]] platform::Status Commit(std::int64_t now);

  // The open database, for the reports' queries.
  [[nodiscard]] sqlite3* Handle() const { return db_; }

 private:
  [[nodiscard]] platform::Status Exec(const char* sql);
  [[nodiscard]] platform::Status Failed(const char* what) const;
  [[nodiscard]] platform::Status PruneIfDue(std::int64_t now);
  [[nodiscard]] platform::Status WritePending();

  sqlite3* db_ = nullptr;
  std::string path_;
  std::vector<Received> received_;
};

}  // namespace quil::record
