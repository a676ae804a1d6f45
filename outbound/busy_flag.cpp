// The mailer's busy flag: see busy_flag.h.
#include "outbound/busy_flag.h"

#include "outbound/attach_entry.h"
#include "outbound/cleanup_flow.h"
#include "outbound/outbound_state.h"
#include "platform/clock.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "platform/process.h"
#include "run/log.h"
#include "text/strings.h"

namespace quil {
namespace {

constexpr std::int64_t kDefaultStaleSeconds = 12 * 3600;

// A flag's content is the decimal id of the process that made it and a
// line end, as the mailer writes its own; anything longer is no such flag.
constexpr std::uint64_t kFlagReadLimit = 64;

// The process id a flag names, or 0 when it names none (empty, unreadable,
// or another content).
long FlagOwner(const platform::FileSystem& fs, const std::string& path, std::uint64_t size) {
  if (size == 0 || size > kFlagReadLimit) return 0;
  std::string text;
  if (!platform::ReadWholeFile(fs, path, text).ok()) return 0;
  unsigned long long pid = 0;
  if (!ParseDecimal(Trim(text), pid, 0x7FFFFFFF)) return 0;
  return static_cast<long>(pid);
}

// True when the flag at `path` is a left-over and could be removed: it
// names a process that no longer runs on this host (a killed run, a
// crashed mailer), or it is older than the stale age. Logs the removal.
bool RemoveStaleFlag(Reporter& report, const platform::FileSystem& fs, const platform::Environment& env,
                     const platform::Clock& clock, OutboundState& outbound, const std::string& path) {
  std::optional<platform::FileInfo> info = fs.Stat(path);
  if (!info) return false;
  const long owner = FlagOwner(fs, path, info->size);
  const bool ownerGone = owner > 0 && !platform::ProcessExists(owner);
  const std::int64_t age = clock.NowUnix() - info->mtimeUnix;
  if (!ownerGone && age <= BusyStaleSeconds(env, outbound)) return false;
  if (!fs.Erase(path).ok()) return false;
  if (ownerGone)
    LogLine(report, "    * Removed busy flag of process " + std::to_string(owner) + ", which no longer runs : " + path);
  else
    LogLine(report, "    * Removed stale busy flag : " + path);
  return true;
}

// Who holds the flag: a run killed while holding it leaves a flag that the
// next run (and the mailer) can tell from a held one. The flag comes into
// being with its content (written beside it, then renamed to it, never
// over another), so a kill cannot leave an empty flag that names no one.
platform::Status CreateFlagWithOwner(Reporter& report, const platform::FileSystem& fs, const std::string& flagPath) {
  const std::string temporary = flagPath + ".quil";
  // Not synced: a flag only matters while its process runs.
  platform::File file;
  if (platform::Status made = file.Create(fs, temporary); !made.ok()) {
    if (made.Dos() != platform::kDosFileExists) return made;
    return platform::Status::Failed("create", platform::kDosAccessDenied, made.SystemError(), made.Path());
  }
  platform::Status written = file.Write(std::to_string(platform::CurrentProcessId()) + "\n");
  platform::Status closed = file.Close();
  if (written.ok()) written = closed;
  if (!written.ok()) OutboundWriteFailed(report, UnableText("write", temporary, written));
  platform::Status placed = fs.RenameNoReplace(temporary, flagPath);
  if (!placed.ok()) static_cast<void>(fs.Erase(temporary));
  return placed;
}

}  // namespace

std::int64_t BusyStaleSeconds(const platform::Environment& env, OutboundState& outbound) {
  if (outbound.busyStaleSeconds > 0) return outbound.busyStaleSeconds;
  unsigned long long hours = 0;
  if (ParseDecimal(Trim(env.GetOr("QUIL_BUSY_STALE_HOURS")), hours, 100000) && hours > 0)
    return static_cast<std::int64_t>(hours) * 3600;
  return kDefaultStaleSeconds;
}

void RemoveFlagsOfKilledRun(Reporter& report, const platform::FileSystem& fs, std::string_view outbound,
                            long killedRun) {
  if (killedRun <= 0 || killedRun == platform::CurrentProcessId() || platform::ProcessExists(killedRun)) return;
  std::vector<std::string> directories;
  for (const std::string& dir : OutboundDirectories(fs, outbound)) {
    directories.push_back(dir);
    for (std::string& points : PointDirectories(fs, dir)) directories.push_back(std::move(points));
  }
  for (const std::string& dir : directories) {
    const auto isFlag = [](std::string_view name) {
      const std::string upper = Upper(name);
      const std::string_view n = upper;
      return n.ends_with(".BSY") || n.ends_with(".BSY.QUIL");
    };
    for (const platform::DirEntry& entry : fs.FindNamed(dir, isFlag)) {
      if (entry.link || FlagOwner(fs, entry.hostPath, entry.info.size) != killedRun) continue;
      if (!fs.Erase(entry.hostPath).ok()) continue;  // the flag goes stale in time
      LogLine(report, "    * Removed busy flag of process " + std::to_string(killedRun) +
                          ", which no longer runs : " + entry.hostPath);
    }
  }
}

std::string BusyFlagPath(const std::string& flowPath) {
  std::size_t slash = flowPath.rfind('/');
  std::size_t dot = flowPath.rfind('.');
  std::string base = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                         ? flowPath
                         : flowPath.substr(0, dot);
  return base + ".bsy";
}

std::optional<BusyFlag> BusyFlag::Acquire(Reporter& report, const platform::FileSystem& fs,
                                          const platform::Environment& env, const platform::Clock& clock,
                                          OutboundState& outbound, const std::string& flagPath) {
  const int waitMs = outbound.busyWaitMs;
  const int stepMs = outbound.busyRetryMs > 0 ? outbound.busyRetryMs : 1;
  bool staleChecked = false;
  for (int waited = 0;;) {
    const platform::Status made = CreateFlagWithOwner(report, fs, flagPath);
    if (made.ok()) return BusyFlag(report, fs, fs.ResolveExisting(flagPath).value_or(flagPath));
    if (made.Dos() != platform::kDosFileExists) {
      OutboundWriteFailed(report, UnableText("create", flagPath, made.Dos()));
    }
    // Only the first sight of the flag can find it stale: a flag that
    // turns up while we wait belongs to a live session.
    if (!staleChecked) {
      staleChecked = true;
      if (RemoveStaleFlag(report, fs, env, clock, outbound, flagPath)) continue;
    }
    if (waited >= waitMs) return std::nullopt;
    platform::Clock::SleepMs(stepMs);
    waited += stepMs;
  }
}

BusyFlag::BusyFlag(BusyFlag&& other) noexcept
    : report_(other.report_), fs_(other.fs_), path_(std::move(other.path_)), held_(other.held_) {
  other.held_ = false;
}

BusyFlag::~BusyFlag() {
  // Only on the way out of a stop: there is no log to write to any more,
  // and a flag left here names this process, so the next run removes it.
  if (held_) (void)fs_->Erase(path_);
}

void BusyFlag::Release() {
  if (!held_) return;
  held_ = false;
  if (!fs_->Erase(path_).ok()) LogLine(*report_, "    * Unable to remove busy flag : " + path_);
}

}  // namespace quil
