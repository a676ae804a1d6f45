// Indexed file engine room: the lock calls between stations. A set that is
// not shared needs no locks, so for it these calls check the handle and
// succeed without doing anything; the queries answer false. Shared sets
// cannot be opened yet (IsamOpen refuses them with 10199), so no set here
// ever has a share state; the region locks and the reload masks of the
// dialog file will live in this file.
#include "isam/engine.h"

namespace quil::isam {

void Engine::IsamAcquireWrite(IsamFileSet handle) { Exit(Enter(handle, {})); }

void Engine::IsamAcquireRead(IsamFileSet handle) { Exit(Enter(handle, {})); }

void Engine::IsamRelease(IsamFileSet handle) { Exit(Enter(handle, {})); }

void Engine::IsamReleaseAll() { EnterAllSets(); }

bool Engine::IsamIsShared(IsamFileSet handle) {
  FileSet* set = Enter(handle, {});
  Exit(set);
  return set != nullptr && set->share != nullptr;
}

bool Engine::IsamHoldsWrite(IsamFileSet handle) {
  FileSet* set = Enter(handle, {});
  Exit(set);
  return set != nullptr && set->share && set->share->writeLocked;
}

bool Engine::IsamHoldsRead(IsamFileSet handle) {
  FileSet* set = Enter(handle, {});
  Exit(set);
  return set != nullptr && set->share && set->share->readLocked;
}

}  // namespace quil::isam
