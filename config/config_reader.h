// The QUIL.CFG reader.
//
// Configuration room: reads QUIL.CFG into run.config and run.nodeLinks once
// at the start of a run, checking it as it goes. It touches nothing but the
// configuration file itself, the directory tests of the file system, the
// screen and the log for its error messages, and the sysop notice for an
// AREA line without a file area number (announcements room).
#pragma once

#include <functional>
#include <string_view>

#include "config/config_findings.h"
#include "run/run.h"

namespace quil {

// What the reader calls for an AREA line of exactly three words, with the
// area name, at the moment the line is read. The program passes the
// announcements' WriteAreaNumberNotice; tests and the fuzzer pass their own
// so that they never write packets into directories a generated file names.
using AreaNumberNoticeWriter = std::function<void(Run&, std::string_view areaName)>;

// Reads QUIL.CFG from the working directory into run.config and
// run.nodeLinks, checking it as it goes; any error stops the run (exit code
// 7 when the file cannot be opened, 3 for everything else).
void ReadConfiguration(Run& run, const AreaNumberNoticeWriter& notice);

// The same reading for the configuration check: every error, and what a
// run lets pass, becomes a finding; nothing stops, nothing is written.
// run.config and run.nodeLinks hold what could be read.
void CollectConfiguration(Run& run, Findings& findings);

}  // namespace quil
