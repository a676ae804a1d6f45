// The run's fields posting uses, for the tests that post with a whole run.
#pragma once

#include "announce/post_announcements.h"
#include "run/run.h"

namespace quil::test {

inline Poster PosterOf(Run& run) {
  return {run, run.fs, run.clock, run.config, run.nodeLinks, run.tzText, run.summary.announced};
}

}  // namespace quil::test
