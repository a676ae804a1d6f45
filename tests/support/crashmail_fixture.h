// Test support: the crashmail tosser, to hand it QUIL's packets.
//
// EnsureCrashmail installs the Debian package "crashmail" with apt-get
// when it is missing and the tests run as root, and otherwise says why the
// test has to be skipped. RunCrashmail runs it once, in a process group of
// its own that is killed when it has not ended in time, so no tosser is
// ever left behind by a test.
#pragma once

#include <string>
#include <vector>

namespace quil::test {

// The path of crashmail; empty, with `whyNot` set, when it cannot be had.
std::string EnsureCrashmail(std::string& whyNot);

// Runs crashmail with `args`, its output into `console`; its exit status,
// or -1 when it had not ended after `timeoutMs` (it is then killed).
int RunCrashmail(const std::string& crashmail, const std::vector<std::string>& args,
                 const std::string& console, int timeoutMs);

}  // namespace quil::test
