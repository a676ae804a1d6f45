// Test support for the BBS file rooms: the independent checker and writer
// of the BBS's files (wctools, Python) beside the source tree.
//
// wctools lives in ../shared/tools of the source tree. Tests that need it
// skip, saying why, when it or python3 is missing; every ALLFILES a test
// leaves behind goes through IsamCheck.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <string>
#include <string_view>

#include "tests/support/temp_dir.h"

namespace quil::test {

inline std::string WctoolsDir() {
  const char* source = std::getenv("QUIL_SOURCE_DIR");
  std::string base = source != nullptr && *source != '\0' ? source : QUIL_SOURCE_DIR;
  return base + "/../shared/tools";
}

inline bool WctoolsAvailable() {
  static const int available = [] {
    std::string cmd = "PYTHONPATH='" + WctoolsDir() + "' python3 -c 'import wctools.isam' >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 ? 1 : 0;
  }();
  return available == 1;
}

#define QUIL_REQUIRE_WCTOOLS()                                                        \
  do {                                                                                \
    if (!::quil::test::WctoolsAvailable())                                            \
      GTEST_SKIP() << "wctools (" << ::quil::test::WctoolsDir() << ") or python3 missing"; \
  } while (0)

struct PythonResult {
  int status = -1;     // exit status of the command
  std::string output;  // its standard output and error
};

// Runs a shell command with wctools on PYTHONPATH.
inline PythonResult RunWithWctools(const std::string& command) {
  std::string cmd = "PYTHONPATH='" + WctoolsDir() + "' " + command + " 2>&1";
  PythonResult result;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Runs a Python program.
inline PythonResult RunPython(std::string_view program) {
  TempDir dir;
  std::string script = dir.Sub("script.py");
  WriteFile(script, program);
  return RunWithWctools("python3 '" + script + "'");
}

// python3 -m wctools.isamcheck BASE [options]: "ok: ..." and status 0 for a
// sound table.
inline PythonResult IsamCheck(const std::string& base, std::string_view options = "--stations any") {
  return RunWithWctools("python3 -m wctools.isamcheck '" + base + "' " + std::string(options));
}

// A Python string literal of a host path.
inline std::string PyPath(std::string_view path) { return "r'" + std::string(path) + "'"; }

}  // namespace quil::test
