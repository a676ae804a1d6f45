// The look at the outbound at the end of a run: see queue_check.h.
#include "inbound/queue_check.h"

#include <optional>
#include <set>

#include "inbound/intake.h"
#include "run/log.h"
#include "text/strings.h"

namespace quil {
namespace {

constexpr std::int64_t kDaySeconds = 86400;

// The file's name in a flow line's host path.
std::string_view LastComponent(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

record::DeliveryCheck DeliveryCheckOf(const QueueListing& listing, std::int64_t now, std::uint16_t ownZone) {
  record::DeliveryCheck check;
  check.now = now;
  check.changedBy = listing.changedBy;
  check.complete = listing.complete;
  for (const LinkQueue& queue : listing.links) {
    record::LinkWaiting& waiting = check.links[queue.address.Text()];
    waiting.changedBy = queue.changedBy;
    for (const WaitingFile& file : queue.files)
      if (file.present && !file.control) waiting.names.push_back(Upper(LastComponent(file.path)));
  }
  // The record keeps the links as the node lines write them.
  check.linkKey = [ownZone](const std::string& written) { return ListedLink(written, ownZone); };
  return check;
}

std::string DeadLine(const DeadLink& dead) {
  return "    * Dead link : " + dead.link + " has collected nothing for " + std::to_string(dead.days) + " days (" +
         std::to_string(dead.totals.files) + (dead.totals.files == 1 ? " file, " : " files, ") +
         std::to_string(dead.totals.bytes) + " bytes waiting)";
}

}  // namespace

std::vector<DeadLink> DeadLinksOf(const QueueListing& listing, std::int64_t now, int deadDays) {
  std::vector<DeadLink> dead;
  if (deadDays <= 0) return dead;
  for (const LinkQueue& queue : listing.links) {
    QueueTotals totals = TotalsOf(queue);
    if (!totals.oldest || now - *totals.oldest < deadDays * kDaySeconds) continue;
    dead.push_back(DeadLink{queue.address.Text(), (now - *totals.oldest) / kDaySeconds, totals});
  }
  return dead;
}

std::vector<DeadLink> HandQueueCheck(const platform::FileSystem& fs, const platform::Environment& env,
                                     const platform::Clock& clock, const Configuration& config, Intake& intake) {
  const std::int64_t now = clock.NowUnix();
  QueueListing listing = ListQueues(fs, env, config, ListingDepth::kFirstOfEach);
  std::vector<DeadLink> dead = DeadLinksOf(listing, now, config.deadDays);
  // A dead link's line counts what waits for it, file by file.
  for (DeadLink& link : dead) {
    for (LinkQueue& queue : listing.links) {
      if (queue.address.Text() != link.link) continue;
      MeasureQueue(fs, queue);
      link.totals = TotalsOf(queue);
    }
  }
  if (intake.trafficPath.empty() || intake.trafficFailed) return dead;
  record::DeliveryCheck check = DeliveryCheckOf(listing, now, OwnZone(config));
  for (const DeadLink& link : dead) check.deadLinks.push_back(link.link);
  intake.traffic.HandDelivery(intake.trafficPath, std::move(check));
  return dead;
}

void NameDeadLinks(Reporter& report, RunSummary& summary, Intake& intake, const std::vector<DeadLink>& dead) {
  summary.deadLinks = static_cast<int>(dead.size());
  std::optional<record::DeliveryResult> result = intake.traffic.TakeDeliveryResult();
  if (dead.empty()) return;
  std::set<std::string> due;
  if (result) due.insert(result->nameNow.begin(), result->nameNow.end());
  for (const DeadLink& link : dead) {
    if (result && due.count(link.link) == 0) continue;  // named today already
    const std::string line = DeadLine(link);
    LogLine(report, line);
    report.StandardErrorLine(line);
  }
}

}  // namespace quil
