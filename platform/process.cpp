// The processes of this host: see process.h.
#include "platform/process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace quil::platform {

int CurrentProcessId() { return static_cast<int>(::getpid()); }

bool ProcessExists(long pid) {
  if (pid <= 0 || pid > 0x7FFFFFFFL) return false;
  // Signal 0 checks without sending; a process of another user answers
  // "not permitted", which still means it is there.
  if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
  return errno == EPERM;
}

}  // namespace quil::platform
