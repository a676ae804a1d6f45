// The configuration check of QUIL.CFG: see config_check.h.
#include "config/config_check.h"

#include "config/config_reader.h"

namespace quil {

Findings CheckConfigurationFile(Run& run) {
  run.config = Configuration{};
  run.nodeLinks.clear();
  Findings findings;
  CollectConfiguration(run, findings);
  return findings;
}

}  // namespace quil
