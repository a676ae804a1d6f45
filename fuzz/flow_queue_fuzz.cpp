// libFuzzer target: the flow-file queue, QUILFLOW.QUE, as a killed run, a
// damaged disk or a planted file may leave it.
//
// Each input becomes QUILFLOW.QUE beside QUIL.LOG in a private directory
// (an '@' in it standing for that directory's path, so the fuzzer can name
// the files there)
// whose OUTBOUND holds one flow file already and a sent control file, and
// the run takes the queue up as its start does: every entry of a flow file
// of OUTBOUND is appended there (or dropped when it is in it already, or
// its control file is gone), every other line dropped with a log line. The
// clean-up's reading of the queue (which control files are still waiting)
// runs on it too. A fatal stop, a crash, sanitizer report, leak or hang is
// a finding; so is any change outside OUTBOUND and QUIL's own files, any
// file in OUTBOUND other than a flow file or a busy flag, a flow file line
// that no queue line carried, and a queue file with entries left behind (each is
// appended or dropped: no mailer holds a busy flag here).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "fuzz/state_fuzz_dir.h"
#include "outbound/attach_entry.h"
#include "outbound/flow_queue.h"
#include "run/fatal_stop.h"
#include "text/strings.h"

namespace {

namespace stdfs = std::filesystem;

constexpr const char* kExisting = "00ea0006.flo";
constexpr const char* kExistingLines = "^/srv/files/FIRST.ZIP\r\n";

quil::fuzz::StateDir& Dir() {
  static quil::fuzz::StateDir* dir = new quil::fuzz::StateDir("quil-flow-fuzz");
  return *dir;
}

quil::Run& FreshRun(quil::fuzz::StateDir& dir) {
  quil::Run& run = dir.FreshRun();
  run.config.outboundMode = quil::OutboundMode::kBinkley;
  run.config.outbound = dir.Path("c/outbound/");
  run.config.origZone = "1";
  run.config.netNode = "234/5";
  run.config.outfiles = dir.Path("c/out/");
  return run;
}

std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> entries;
  std::error_code ec;
  for (auto it = stdfs::recursive_directory_iterator(root, ec); !ec && it != stdfs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string rel = it->path().lexically_relative(root).string();
    entries[rel] = it->is_regular_file() ? quil::fuzz::Get(it->path().string()) : std::string("<not a file>");
  }
  return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quil::fuzz::StateDir& dir = Dir();
  dir.Clear();
  std::error_code ec;
  stdfs::remove_all(dir.Path("c"), ec);
  stdfs::create_directories(dir.Path("c/outbound"));
  stdfs::create_directories(dir.Path("c/out"));
  quil::fuzz::Put(dir.Path("c/outbound/") + kExisting, kExistingLines);
  quil::fuzz::Put(dir.Path("c/out/TK000001.TIC"), "Area UTILS\r\n");
  // The tree's root is private to the process, so an input says "@" for it.
  std::string input;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '@') input += dir.Root();
    else input += static_cast<char>(data[i]);
  }
  quil::fuzz::Put(dir.Path(quil::kFlowQueueName), input);
  const std::map<std::string, std::string> outBefore = Snapshot(dir.Path("c/out"));
  quil::Run& run = FreshRun(dir);

  const bool entries = !quil::ReadFlowQueue(run.fs).empty();
  quil::OutboundState outbound;
  try {
    quil::AppendQueuedFlowEntries(run, run.fs, run.env, run.clock, quil::MailerPath(run.fs, run.config.outbound.View()),
                                  outbound);
  } catch (const quil::FatalStopUnwind&) {
    ::abort();
  }

  if (entries && stdfs::exists(dir.Path(quil::kFlowQueueName))) ::abort();
  if (Snapshot(dir.Path("c/out")) != outBefore) ::abort();
  for (const auto& e : stdfs::directory_iterator(dir.Root(), ec)) {
    const std::string name = e.path().filename().string();
    if (name != "c" && name != "QUIL.LOG" && name != "QUILFLOW.QUE" && name != "QUILFLOW.QUE.new") ::abort();
  }
  for (const auto& e : stdfs::directory_iterator(dir.Path("c"), ec)) {
    const std::string name = e.path().filename().string();
    // Zone directories beside it, in any letter case (as QUIL finds them).
    if (name != "out" && quil::Upper(name).rfind("OUTBOUND", 0) != 0) ::abort();
  }
  // Every flow file line came from the queue (or was there before).
  for (const auto& [rel, text] : Snapshot(dir.Path("c"))) {
    if (rel.starts_with("out/") || rel == "out" || text == "<not a file>") continue;
    if (rel.ends_with(".bsy")) ::abort();  // a busy flag left behind
    const std::string lines = rel == std::string("outbound/") + kExisting ? text.substr(std::string(kExistingLines).size()) : text;
    std::size_t start = 0;
    while (start < lines.size()) {
      std::size_t end = lines.find("\r\n", start);
      if (end == std::string::npos) ::abort();  // a flow line without its line end
      const std::string line = lines.substr(start, end - start);
      if (line.empty() || input.find(line) == std::string::npos) ::abort();
      start = end + 2;
    }
  }
  return 0;
}
