// The traffic record of a year of a busy node: 365 days of 2,000 received
// files (100 echoes, each linked to 10 of 50 links; two links collect
// nothing, the others take each copy within the hour), then the time of
// the report's and the status page's queries over it.
//
//   bench_traffic_report DIR [--delivered]
//                                makes DIR/QUIL.DB once (reused after);
//                                with --delivered, gives it the delivery
//                                record's `waiting` table as a run's check
//                                leaves it; then times, best of 3:
//     report    GatherReport, 7 days (quil report's default)
//     report30  GatherReport, 30 days
//     page      WriteStatusPage, 30 days (quil report --html, STATUSPAGE)
//
// `quil report` itself: cd DIR && time quil report >/dev/null.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <sys/stat.h>

#include "record/status_page.h"
#include "record/traffic_record.h"
#include "record/traffic_report.h"

namespace {

using quil::record::Outcome;
using quil::record::Received;

constexpr std::int64_t kDay = 86400;
constexpr int kDays = 365, kFilesPerDay = 2000, kEchoes = 100, kLinks = 50, kLinksPerEcho = 10;
const std::int64_t kNow = 1767312000 + 12 * 3600;

std::string Link(int n) { return "2:5020/" + std::to_string(100 + n); }

void Make(const std::string& path) {
  quil::record::TrafficRecord db;
  if (!db.Open(path).ok()) std::exit(1);
  std::mt19937 random(42);
  std::vector<std::vector<std::string>> linksOf(kEchoes);
  for (int e = 0; e < kEchoes; ++e)
    for (int k = 0; k < kLinksPerEcho; ++k) linksOf[e].push_back(Link((e * 7 + k * 5) % kLinks));
  const std::int64_t first = kNow - kDays * kDay;
  for (int day = 0; day < kDays; ++day) {
    for (int i = 0; i < kFilesPerDay; ++i) {
      const int echo = static_cast<int>(random() % kEchoes);
      const std::int64_t time = first + day * kDay + (static_cast<std::int64_t>(i) * kDay) / kFilesPerDay;
      const int roll = static_cast<int>(random() % 100);
      const Outcome outcome = roll < 95 ? Outcome::kTossed : roll < 98 ? Outcome::kDuplicate : roll < 99 ? Outcome::kHeld : Outcome::kRefused;
      Received r{time, "ECHO" + std::to_string(echo), std::to_string(echo + 1), Link(static_cast<int>(random() % kLinks)),
                 "F" + std::to_string(day) + "_" + std::to_string(i) + ".ZIP", 1000 + random() % 5000000, outcome,
                 outcome == Outcome::kTossed ? "" : "a reason", "A file of the day, with its description", {}};
      if (outcome == Outcome::kTossed) r.queuedTo = linksOf[echo];
      db.Add(std::move(r));
    }
    if (!db.Commit(first + day * kDay + kDay - 1).ok()) std::exit(1);
  }
  // Every copy is taken within the hour, but by the two dead links.
  char* error = nullptr;
  const std::string taken = "INSERT INTO taken(received, link, time) SELECT received, link, queued + 1800 FROM forwarded"
                            " WHERE link NOT IN ('" + Link(3) + "', '" + Link(17) + "') AND queued < " +
                            std::to_string(kNow - 3600);
  if (sqlite3_exec(db.Handle(), taken.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "%s\n", error);
    std::exit(1);
  }
}

template <typename F>
double BestMs(F f) {
  double best = 1e18;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "/var/tmp/qtr";
  ::mkdir(dir.c_str(), 0755);
  const std::string path = dir + "/QUIL.DB";
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) {
    const auto t0 = std::chrono::steady_clock::now();
    Make(path);
    std::printf("made %s in %.1f s\n", path.c_str(),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    ::stat(path.c_str(), &st);
  }
  std::printf("QUIL.DB %.1f MB\n", st.st_size / 1e6);
  if (argc > 2 && std::string(argv[2]) == "--delivered") {
    // The delivery record's state after its check: the copies still
    // waiting in `waiting`, every received row taken in.
    quil::record::TrafficRecord rw;
    if (!rw.Open(path).ok()) return 1;
    const char* sql =
        "CREATE TABLE IF NOT EXISTS waiting(received INTEGER NOT NULL, link TEXT NOT NULL, file TEXT NOT NULL,"
        " PRIMARY KEY(received, link)) WITHOUT ROWID;"
        "DELETE FROM waiting;"
        "INSERT INTO waiting SELECT received, link, upper(file) FROM forwarded WHERE taken IS NULL;"
        "INSERT OR REPLACE INTO meta(key, value) SELECT 'delivered', max(id) FROM received;";
    if (sqlite3_exec(rw.Handle(), sql, nullptr, nullptr, nullptr) != SQLITE_OK) return 1;
    std::printf("with the delivery record's waiting table\n");
  }
  quil::record::TrafficRecord db;
  if (!db.OpenToRead(path).ok()) return 1;
  for (int days : {7, 30}) {
    quil::record::ReportFilter filter{kNow, days, "", ""};
    quil::record::Report report;
    const double ms = BestMs([&] {
      if (!quil::record::GatherReport(db, filter, report).ok()) std::exit(1);
    });
    std::printf("report %2d days  %8.1f ms  (%lld tossed, %zu links)\n", days, ms,
                static_cast<long long>(report.tossed.files), report.links.size());
  }
  quil::record::ReportFilter filter{kNow, quil::record::kPageDays, "", ""};
  const double ms = BestMs([&] {
    if (!quil::record::WriteStatusPage(path, filter, dir + "/status.html").ok()) std::exit(1);
  });
  std::printf("page   30 days  %8.1f ms\n", ms);
  return 0;
}
