// Tests of the platform room: a fixture with a real temporary directory
// mapped as drive C and used as the working directory.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/environment.h"
#include "platform/file_system.h"
#include "tests/support/temp_dir.h"

namespace quil::platform {

class PlatformTest : public ::testing::Test {
 protected:
  PlatformTest() : fs_(MakeEnv(tmp_), tmp_.path()) {}

  static Environment MakeEnv(const test::TempDir& tmp) {
    Environment env;
    env.Set("QUIL_DRIVE_C", tmp.path());
    return env;
  }

  // Host path below the temporary directory.
  std::string At(std::string_view rel) const { return tmp_.Sub(rel); }

  test::TempDir tmp_;
  FileSystem fs_;
};

}  // namespace quil::platform
