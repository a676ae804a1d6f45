// Test support: Debian's chromium, run headless on a page, for the tests
// of what a browser makes of the pages QUIL writes.
//
// Each run is one chromium started in a process group of its own with a
// fresh profile directory; when it ends, or its time is up, the whole
// group is killed, and so is any process still naming that profile (a
// helper that left the group), so nothing it started outlives the call.
// Everything the browser says on standard error is kept: the page's
// console messages are its lines with ":CONSOLE" in them.
#pragma once

#include <string>
#include <vector>

namespace quil::test {

// The path of the chromium program; empty, with `whyNot` set, when it is
// not installed (scripts/setup.sh installs it).
std::string FindChromium(std::string& whyNot);

struct BrowserRun {
  bool finished = false;    // it ended by itself within the time
  int exitCode = -1;
  std::string dom;          // standard output (--dump-dom: the page as drawn)
  std::vector<std::string> console;  // the page's console messages
  std::string errors;       // all of standard error
  int leftRunning = 0;      // processes that had to be killed after it ended
};

// Runs `chromium` headless with `args` (besides the flags every run
// takes) on `url`, its profile under `workDirectory`, at most
// `timeoutSeconds`.
BrowserRun RunHeadless(const std::string& chromium, const std::vector<std::string>& args, const std::string& url,
                       const std::string& workDirectory, int timeoutSeconds = 60);

// Processes whose command line names `text`: what a test still has running.
int ProcessesNaming(const std::string& text);

}  // namespace quil::test
