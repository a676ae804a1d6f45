// One run at a time: see run_lock.h.
#include "run/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "run/fatal_stop.h"
#include "run/log.h"
#include "run/windows.h"
#include "text/strings.h"

namespace quil {

RunLock::~RunLock() {
  if (fd_ >= 0) ::close(fd_);  // closing drops the flock
}

int RunLockWaitSeconds(const Run& run) {
  unsigned long long seconds = 0;
  if (ParseDecimal(Trim(run.env.GetOr("QUIL_RUNLOCK_WAIT")), seconds, 7 * 24 * 3600))
    return static_cast<int>(seconds);
  return kDefaultRunLockWaitSeconds;
}

void RunLock::Acquire(Run& run) {
  std::string path = run.fs.Resolve(kRunLockName).value_or(kRunLockName);
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    ScreenError(run, 21, 1, "Unable to create " + std::string(kRunLockName) + " - aborting.");
    ImmediateStop(run, kExitLogOrFlow);
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;

  const int waitSeconds = RunLockWaitSeconds(run);
  LogLine(run, "Another QUIL run is active - waiting up to " + std::to_string(waitSeconds) +
                   " seconds for it to end");
  for (int waited = 0; waited < waitSeconds; ++waited) {
    platform::Clock::SleepMs(1000);
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
  }
  std::string message = "Another QUIL run is still active after " + std::to_string(waitSeconds) +
                        " seconds - aborting.";
  ScreenError(run, 21, 1, message);
  LogLine(run, message);
  ImmediateStop(run, kExitRunLock);
}

}  // namespace quil
