// The mailer's busy flag: see busy_flag.h.
#include "outbound/outbound_state.h"
#include "outbound/busy_flag.h"

#include <unistd.h>

#include <ctime>

#include "outbound/attach_entry.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "run/log.h"
#include "text/strings.h"

namespace quil {
namespace {

constexpr std::int64_t kDefaultStaleSeconds = 12 * 3600;

// True when the flag at `path` is older than the stale age and could be
// removed; logs the removal.
bool RemoveStaleFlag(Run& run, OutboundState& outbound, const std::string& path) {
  std::optional<platform::FileInfo> info = run.fs.Stat(path);
  if (!info) return false;
  std::int64_t age = static_cast<std::int64_t>(std::time(nullptr)) - info->mtimeUnix;
  if (age <= BusyStaleSeconds(run, outbound)) return false;
  if (run.fs.Erase(path) != 0) return false;
  LogLine(run, "    * Removed stale busy flag : " + path);
  return true;
}

}  // namespace

std::int64_t BusyStaleSeconds(const Run& run, OutboundState& outbound) {
  if (outbound.busyStaleSeconds > 0) return outbound.busyStaleSeconds;
  unsigned long long hours = 0;
  if (ParseDecimal(Trim(run.env.GetOr("QUIL_BUSY_STALE_HOURS")), hours, 100000) && hours > 0)
    return static_cast<std::int64_t>(hours) * 3600;
  return kDefaultStaleSeconds;
}

std::string BusyFlagPath(const std::string& flowPath) {
  std::size_t slash = flowPath.rfind('/');
  std::size_t dot = flowPath.rfind('.');
  std::string base = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                         ? flowPath
                         : flowPath.substr(0, dot);
  return base + ".bsy";
}

std::optional<BusyFlag> BusyFlag::Acquire(Run& run, OutboundState& outbound, const std::string& flagPath) {
  const int waitMs = outbound.busyWaitMs;
  const int stepMs = outbound.busyRetryMs > 0 ? outbound.busyRetryMs : 1;
  bool staleChecked = false;
  for (int waited = 0;;) {
    platform::File file;
    int rc = file.CreateNew(run.fs, flagPath);
    if (rc == platform::kDosOk) {
      // Who holds the flag, for a sysop who finds one left behind.
      file.Write("QUIL " + std::to_string(::getpid()) + "\n");
      file.Close();
      return BusyFlag(run, file.HostPath().empty() ? flagPath : file.HostPath());
    }
    if (rc != platform::kDosFileExists) {
      OutboundWriteFailed(run, UnableText("create", flagPath, rc));
    }
    // Only the first sight of the flag can find it stale: a flag that
    // turns up while we wait belongs to a live session.
    if (!staleChecked) {
      staleChecked = true;
      if (RemoveStaleFlag(run, outbound, flagPath)) continue;
    }
    if (waited >= waitMs) return std::nullopt;
    platform::Clock::SleepMs(stepMs);
    waited += stepMs;
  }
}

BusyFlag::BusyFlag(BusyFlag&& other) noexcept
    : run_(other.run_), path_(std::move(other.path_)), held_(other.held_) {
  other.held_ = false;
}

BusyFlag::~BusyFlag() {
  if (held_) run_->fs.Erase(path_);
}

void BusyFlag::Release() {
  if (!held_) return;
  held_ = false;
  if (run_->fs.Erase(path_) != 0) LogLine(*run_, "    * Unable to remove busy flag : " + path_);
}

}  // namespace quil
