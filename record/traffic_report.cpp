// The report's figures and forms: see traffic_report.h.
#include "record/traffic_report.h"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <map>

#include "platform/clock.h"

namespace quil::record {
namespace {

constexpr std::int64_t kDaySeconds = 86400;

// Every query takes the span's start (?1), the echo (?2) and the link (?3),
// "" matching all.
constexpr const char* kIn = " FROM received WHERE time >= ?1 AND (?2 = '' OR echo = ?2) AND (?3 = '' OR sender = ?3)";
// The rows whose copies went out in the span: the link filter (?3) is
// applied to their links as they are read.
constexpr const char* kOut = " FROM received WHERE time >= ?1 AND (?2 = '' OR echo = ?2) AND ?3 = ?3 AND links != '[]'";

using RowFn = std::function<void(sqlite3_stmt*)>;

platform::Status Each(sqlite3* db, const std::string& sql, const Report& report, const RowFn& row) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
    return platform::Status::Coded("Unable to read the record", sqlite3_errcode(db));
  sqlite3_bind_int64(stmt, 1, report.from);
  const ReportFilter& f = report.filter;
  sqlite3_bind_text(stmt, 2, f.area.data(), static_cast<int>(f.area.size()), SQLITE_STATIC);
  sqlite3_bind_text(stmt, 3, f.link.data(), static_cast<int>(f.link.size()), SQLITE_STATIC);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) row(stmt);
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) return platform::Status::Coded("Unable to read the record", rc);
  return {};
}

// Calls `each` with every address of a `links` text, the JSON array of
// strings the record writes (traffic_record.cpp: only \\ and \" escaped).
template <typename F>
void ForEachLink(const std::string& json, F each) {
  std::string link;
  bool inside = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char ch = json[i];
    if (!inside) {
      if (ch == '"') inside = true;
    } else if (ch == '\\' && i + 1 < json.size()) {
      link += json[++i];
    } else if (ch == '"') {
      each(link);
      link.clear();
      inside = false;
    } else {
      link += ch;
    }
  }
}

// The copies still waiting, per link: count and oldest queue time. With
// the delivery record's `waiting` table, the copies it holds and those of
// the rows written since its last check (meta "delivered"), which it has
// not taken in yet; without, every queued copy without its `taken` row.
std::string WaitingQuery(sqlite3* db) {
  const std::string filter = " AND ?1 = ?1 AND (?2 = '' OR echo = ?2) AND (?3 = '' OR link = ?3)";
  sqlite3_stmt* stmt = nullptr;
  bool hasWaiting = false;
  if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'waiting'", -1, &stmt,
                         nullptr) == SQLITE_OK)
    hasWaiting = sqlite3_step(stmt) == SQLITE_ROW;
  sqlite3_finalize(stmt);
  if (!hasWaiting)
    return "SELECT link, count(*), min(queued) FROM (SELECT f.link AS link, f.queued AS queued, f.echo AS echo"
           " FROM forwarded f WHERE f.taken IS NULL) WHERE 1" + filter + " GROUP BY link";
  return "SELECT link, count(*), min(queued) FROM ("
         "SELECT w.link AS link, r.time AS queued, r.echo AS echo FROM waiting w JOIN received r ON r.id = w.received"
         " UNION ALL SELECT f.link, f.queued, f.echo FROM forwarded f WHERE f.received >"
         " (SELECT coalesce(max(value), 0) FROM meta WHERE key = 'delivered') AND f.taken IS NULL"
         ") WHERE 1" + filter + " GROUP BY link";
}

std::string Column(sqlite3_stmt* stmt, int at) {
  const unsigned char* text = sqlite3_column_text(stmt, at);
  return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

Count CountAt(sqlite3_stmt* stmt, int at) {
  return Count{sqlite3_column_int64(stmt, at), sqlite3_column_int64(stmt, at + 1)};
}

FileRow FileRowOf(sqlite3_stmt* stmt) {
  return FileRow{sqlite3_column_int64(stmt, 0), Column(stmt, 1), Column(stmt, 2), Column(stmt, 3),
                 sqlite3_column_int64(stmt, 4), Column(stmt, 5), Column(stmt, 6), Column(stmt, 7)};
}

std::string TimeText(std::int64_t unix) { return platform::UtcText(unix); }

std::string Pad(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string PadLeft(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string Num(std::int64_t n) { return std::to_string(n); }

std::string FileRowJson(const FileRow& r, bool withOutcome) {
  std::string out = "{\"time\": " + Num(r.time) + ", \"echo\": " + JsonString(r.echo) +
                    ", \"file\": " + JsonString(r.file) + ", \"sender\": " + JsonString(r.sender) +
                    ", \"size\": " + Num(r.size);
  if (withOutcome) out += ", \"outcome\": " + JsonString(r.outcome) + ", \"reason\": " + JsonString(r.reason);
  return out + "}";
}

std::string CountJson(const Count& c, const char* files = "files") {
  return "{\"" + std::string(files) + "\": " + Num(c.files) + ", \"bytes\": " + Num(c.bytes) + "}";
}

template <typename T, typename F>
std::string JsonList(const std::vector<T>& items, F item) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ",\n    " : "\n    ") + item(items[i]);
  return out + (items.empty() ? "]" : "\n  ]");
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (unsigned char ch : text) {
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += static_cast<char>(ch);
    } else if (ch < 0x20 || ch >= 0x7F) {
      // Received names and reasons are CP437 bytes, not UTF-8: each byte
      // outside ASCII is kept as the code point of its value.
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", ch);
      out += esc;
    } else {
      out += static_cast<char>(ch);
    }
  }
  return out + "\"";
}

platform::Status GatherReport(const TrafficRecord& record, const ReportFilter& filter, Report& report) {
  report = Report{};
  report.filter = filter;
  report.from = filter.now - static_cast<std::int64_t>(filter.days) * kDaySeconds;
  sqlite3* db = record.Handle();
  const std::string in = kIn;

  platform::Status s = Each(db, "SELECT outcome, count(*), coalesce(sum(size),0)" + in + " GROUP BY outcome", report,
                            [&](sqlite3_stmt* st) {
                              const std::string outcome = Column(st, 0);
                              Count c = CountAt(st, 1);
                              if (outcome == "tossed") report.tossed = c;
                              else if (outcome == "duplicate") report.duplicate = c;
                              else if (outcome == "held") report.held = c;
                              else report.refused = c;
                            });
  std::map<std::string, EchoFigures> echoes;
  std::map<std::string, LinkFigures> links;
  if (s.ok())
    s = Each(db, "SELECT echo, count(*), coalesce(sum(size),0)" + in + " AND outcome = 'tossed' GROUP BY echo", report,
             [&](sqlite3_stmt* st) { echoes[Column(st, 0)].in = CountAt(st, 1); });
  if (s.ok())
    s = Each(db, "SELECT sender, count(*), coalesce(sum(size),0)" + in + " AND outcome = 'tossed' GROUP BY sender",
             report, [&](sqlite3_stmt* st) { links[Column(st, 0)].in = CountAt(st, 1); });
  // The copies out: each file's links read here, in one pass over the
  // span's rows, rather than through the view's json_each three times
  // (a year's busy record has millions of copies).
  if (s.ok())
    s = Each(db, std::string("SELECT echo, size, links") + kOut, report, [&](sqlite3_stmt* st) {
      const std::string echo = Column(st, 0);
      const std::int64_t bytes = sqlite3_column_int64(st, 1);
      ForEachLink(Column(st, 2), [&](const std::string& link) {
        if (!filter.link.empty() && link != filter.link) return;
        Count& total = report.forwarded;
        Count& perEcho = echoes[echo].out;
        Count& perLink = links[link].out;
        for (Count* c : {&total, &perEcho, &perLink}) {
          c->files += 1;
          c->bytes += bytes;
        }
      });
    });
  // What waits counts however long ago it was queued: a dead link's
  // oldest copy is what the sysop must see.
  if (s.ok()) s = Each(db, WaitingQuery(db), report, [&](sqlite3_stmt* st) {
    LinkFigures& l = links[Column(st, 0)];
    l.waiting = sqlite3_column_int64(st, 1);
    l.oldestWaiting = sqlite3_column_int64(st, 2);
  });
  const std::string fileColumns = "SELECT time, echo, file, sender, size, outcome, reason, description";
  const std::string limit = " LIMIT " + std::to_string(kListed);
  if (s.ok())
    s = Each(db, fileColumns + in + " AND outcome IN ('refused','held') ORDER BY time DESC, id DESC" + limit, report,
             [&](sqlite3_stmt* st) { report.refusedFiles.push_back(FileRowOf(st)); });
  if (s.ok())
    s = Each(db, fileColumns + in + " AND outcome = 'tossed' ORDER BY size DESC, id DESC" + limit, report,
             [&](sqlite3_stmt* st) { report.largest.push_back(FileRowOf(st)); });
  if (s.ok())
    s = Each(db, fileColumns + in + " AND outcome = 'tossed' ORDER BY time DESC, id DESC" + limit, report,
             [&](sqlite3_stmt* st) { report.newest.push_back(FileRowOf(st)); });
  for (auto& [name, figures] : echoes) {
    figures.echo = name;
    report.echoes.push_back(figures);
  }
  for (auto& [name, figures] : links) {
    figures.link = name;
    report.links.push_back(figures);
  }
  return s;
}

platform::Status GatherPage(const TrafficRecord& record, const ReportFilter& filter, PageFigures& page) {
  page = PageFigures{};
  Report span;
  span.filter = filter;
  const std::int64_t today = filter.now / kDaySeconds;
  span.from = (today - kPageDays + 1) * kDaySeconds;
  const std::string in = kIn;
  platform::Status s =
      Each(record.Handle(),
           "SELECT time / 86400, echo, count(*), coalesce(sum(size),0)" + in +
               " AND outcome = 'tossed' GROUP BY 1, 2 ORDER BY 1, 2",
           span, [&](sqlite3_stmt* st) {
             page.daily.push_back(DayFigures{sqlite3_column_int64(st, 0), Column(st, 1), CountAt(st, 2)});
           });
  span.from = today * kDaySeconds;
  if (s.ok())
    s = Each(record.Handle(),
             "SELECT time, echo, file, sender, size, outcome, reason, description" + in +
                 " AND outcome = 'tossed' ORDER BY time DESC, id DESC LIMIT 200",
             span, [&](sqlite3_stmt* st) { page.today.push_back(FileRowOf(st)); });
  return s;
}

std::string ReportText(const Report& r) {
  std::string t = "QUIL traffic, " + TimeText(r.from) + " to " + TimeText(r.filter.now) + " UTC (" +
                  Num(r.filter.days) + " days)";
  if (!r.filter.area.empty()) t += ", echo " + r.filter.area;
  if (!r.filter.link.empty()) t += ", link " + r.filter.link;
  t += "\n\nReceived: " + Num(r.tossed.files) + " tossed (" + Num(r.tossed.bytes) + " bytes), " +
       Num(r.duplicate.files) + " duplicate, " + Num(r.held.files) + " held, " + Num(r.refused.files) +
       " refused\nForwarded: " + Num(r.forwarded.files) + " copies (" + Num(r.forwarded.bytes) + " bytes)\n";

  t += "\nEcho                       files in     bytes in  copies out    bytes out\n";
  for (const EchoFigures& e : r.echoes)
    t += Pad(e.echo, 25) + PadLeft(Num(e.in.files), 10) + PadLeft(Num(e.in.bytes), 13) +
         PadLeft(Num(e.out.files), 12) + PadLeft(Num(e.out.bytes), 13) + "\n";

  t += "\nLink                       files in     bytes in  copies out    bytes out  waiting  oldest waiting\n";
  for (const LinkFigures& l : r.links)
    t += Pad(l.link, 25) + PadLeft(Num(l.in.files), 10) + PadLeft(Num(l.in.bytes), 13) +
         PadLeft(Num(l.out.files), 12) + PadLeft(Num(l.out.bytes), 13) + PadLeft(Num(l.waiting), 9) + "  " +
         (l.oldestWaiting ? TimeText(*l.oldestWaiting) : std::string("-")) + "\n";

  auto files = [&t](const char* title, const std::vector<FileRow>& rows, bool why) {
    t += std::string("\n") + title + "\n";
    if (rows.empty()) t += "  (none)\n";
    for (const FileRow& f : rows) {
      t += "  " + TimeText(f.time) + "  " + Pad(f.echo, 12) + " " + Pad(f.file, 16) + " " + Pad(f.sender, 16);
      t += why ? " " + f.outcome + ": " + f.reason : PadLeft(Num(f.size), 12);
      t += "\n";
    }
  };
  files("Held and refused", r.refusedFiles, true);
  files("Largest files", r.largest, false);
  files("Newest files", r.newest, false);
  return t;
}

std::string ReportJson(const Report& r) {
  std::string j = "{\"from\": " + Num(r.from) + ", \"to\": " + Num(r.filter.now) + ", \"days\": " +
                  Num(r.filter.days) + ", \"area\": " + JsonString(r.filter.area) +
                  ", \"link\": " + JsonString(r.filter.link) + ",\n";
  j += "  \"received\": {\"tossed\": " + CountJson(r.tossed) + ", \"duplicate\": " + CountJson(r.duplicate) +
       ", \"held\": " + CountJson(r.held) + ", \"refused\": " + CountJson(r.refused) + "},\n";
  j += "  \"forwarded\": " + CountJson(r.forwarded, "copies") + ",\n";
  j += "  \"echoes\": " + JsonList(r.echoes, [](const EchoFigures& e) {
         return "{\"echo\": " + JsonString(e.echo) + ", \"filesIn\": " + Num(e.in.files) + ", \"bytesIn\": " +
                Num(e.in.bytes) + ", \"copiesOut\": " + Num(e.out.files) + ", \"bytesOut\": " + Num(e.out.bytes) +
                "}";
       }) + ",\n";
  j += "  \"links\": " + JsonList(r.links, [](const LinkFigures& l) {
         return "{\"link\": " + JsonString(l.link) + ", \"filesIn\": " + Num(l.in.files) + ", \"bytesIn\": " +
                Num(l.in.bytes) + ", \"copiesOut\": " + Num(l.out.files) + ", \"bytesOut\": " + Num(l.out.bytes) +
                ", \"waiting\": " + Num(l.waiting) +
                ", \"oldestWaiting\": " + (l.oldestWaiting ? Num(*l.oldestWaiting) : std::string("null")) + "}";
       }) + ",\n";
  j += "  \"refused\": " + JsonList(r.refusedFiles, [](const FileRow& f) { return FileRowJson(f, true); }) + ",\n";
  j += "  \"largest\": " + JsonList(r.largest, [](const FileRow& f) { return FileRowJson(f, false); }) + ",\n";
  j += "  \"newest\": " + JsonList(r.newest, [](const FileRow& f) { return FileRowJson(f, false); }) + "\n}\n";
  return j;
}

}  // namespace quil::record
