// The node number and the engine start: see engine_start.h.
#include "wildcat/engine_start.h"

#include <memory>

#include "app/fatal_stop.h"
#include "app/run.h"
#include "report/windows.h"
#include "wildcat/node_number.h"

namespace quil {
namespace {

void StopWith(Run& run, const char* message) {
  run.screen.Write(18, 3, message, kMessageAttr);
  run.screen.Refresh();
  FatalStop(run, kExitEngineOrArea);
}

// Registered once the engine runs. The normal end calls the whole
// close-down; a fatal stop calls the shut-down alone, which closes the
// tables too. Whichever runs first unregisters both and gives the stop
// signals their previous handlers back.
void RegisterCloseDown(Run& run) {
  run.engineCloseDown = [&run] {
    isam::Engine& engine = *run.wildcat.engine;
    engine.IsamReleaseAll();
    engine.IsamCloseAll();
    engine.ChainBufferRelease();
    engine.IsamShutdown();
    run.wildcat.fileDb = nullptr;
    run.engineShutdown = nullptr;
    run.wildcat.stopSignals.Remove();
  };
  run.engineShutdown = [&run] {
    run.wildcat.engine->IsamShutdown();
    run.wildcat.fileDb = nullptr;
    run.engineCloseDown = nullptr;
    run.wildcat.stopSignals.Remove();
  };
}

}  // namespace

void ReadNodeNumber(Run& run) {
  WildcatState& wc = run.wildcat;
  wc.nodeNumber = NodeNumberFrom(run.env, wc.makeWild);
  wc.engine = std::make_unique<isam::Engine>(run.fs);
  isam::Engine& engine = *wc.engine;

  engine.StationNumber = wc.nodeNumber;
  engine.IsamStartup(wc.makeWild.NetworkType(), kEngineMemoryReserve | isam::kMinimumFrames, 0);
  if (!engine.IsamStatusOk) StopWith(run, "Insufficient memory to to run QUIL!");
  // The start-up sets the number itself for some network types.
  engine.StationNumber = wc.nodeNumber;

  RegisterCloseDown(run);
  wc.stopSignals.Install(run.stopSignal);

  if (!engine.ChainBufferAllocate(kChainBufferSize)) StopWith(run, "Insufficient memory for record buffer!");
}

}  // namespace quil
