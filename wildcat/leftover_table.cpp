// ALLFILES left in use by our own killed run: see leftover_table.h.
#include "wildcat/leftover_table.h"

#include "platform/process.h"
#include "run/log.h"

namespace quil {

bool IsOwnLeftover(std::optional<long> holder) {
  return holder && *holder != platform::CurrentProcessId() && !platform::ProcessExists(*holder);
}

bool RecoverOwnLeftover(Run& run, WildcatState& wildcat, const std::string& base) {
  static_cast<void>(wildcat);
  // Hook: the engine's index rebuild goes here, taken only when no other
  // station holds a lock on the table.
  LogLine(run, "    * No rebuild in this program yet: run quildb rebuild " + base);
  return false;
}

}  // namespace quil
