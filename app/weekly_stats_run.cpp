// The weekly statistics messages: see weekly_stats_run.h.
#include "app/weekly_stats_run.h"

#include <vector>

#include "announce/weekly_stats_message.h"
#include "app/announce_stop.h"
#include "record/weekly_stats.h"
#include "run/log.h"

namespace quil {
namespace {

struct StatsTarget {
  std::string echo, messageArea;
};

std::vector<StatsTarget> Targets(const Configuration& config, const NodeLinkList& nodeLinks) {
  std::vector<StatsTarget> targets;
  for (const AreaEntry& area : config.areas) {
    if (!area.postStats && !config.postStats) continue;
    StatsTarget t{area.name.Str(), area.postStats ? area.statsArea.Str() : config.statsArea.Str()};
    bool seen = false;
    for (const StatsTarget& other : targets) seen = seen || other.echo == t.echo;
    if (seen) continue;
    if (t.messageArea.empty())
      for (const NodeLink& link : nodeLinks)
        if (link.areaName.View() == t.echo && !link.postToArea.Empty()) {
          t.messageArea = link.postToArea.Str();
          break;
        }
    if (!t.messageArea.empty()) targets.push_back(t);
  }
  return targets;
}

void LogFailure(Reporter& report, const platform::Status& failure, const std::string& recordPath) {
  LogLine(report, "    * " + std::string(failure.What()) + " " + recordPath + " - code " +
                      std::to_string(failure.Code()) + ": no weekly statistics");
}

}  // namespace

void PostWeeklyStatisticsDueOrStop(Reporter& report, const platform::FileSystem& fs, const platform::Clock& clock,
                             const Configuration& config, const NodeLinkList& nodeLinks, std::string_view tzText,
                             AnnounceState& announce, const std::string& recordPath) {
  const std::vector<StatsTarget> targets = Targets(config, nodeLinks);
  if (targets.empty()) return;
  record::TrafficRecord db;
  platform::Status s = db.OpenToRead(recordPath);
  if (record::IsNoRecordYet(s)) return;  // nothing counted yet
  if (s.ok()) s = db.Open(recordPath);
  if (!s.ok()) {
    LogFailure(report, s, recordPath);
    return;
  }
  const std::int64_t now = clock.NowUnix();
  for (const StatsTarget& t : targets) {
    bool due = false;
    s = record::WeekDue(db, t.echo, now, due);
    if (!s.ok() || !due) continue;
    record::WeekFigures week = record::LastWholeWeek(now);
    week.echo = t.echo;
    s = record::GatherWeek(db, week);
    if (!s.ok()) break;
    AnnouncementsWrittenOrStop(
        report, PostWeeklyStatistics(report, fs, clock, config, nodeLinks, tzText, announce, t.messageArea,
                                     EchoWeek{week.echo, week.from, week.to, week.files, week.bytes, week.senders,
                                              week.linksServed, week.copies}));
    s = record::NoteWeekPosted(db, week);
    if (!s.ok()) break;
    LogLine(report, "    * Posted the weekly statistics of " + t.echo + " to " + t.messageArea);
  }
  if (!s.ok()) LogFailure(report, s, recordPath);
}

}  // namespace quil
