// libFuzzer target: the announcement queue, QUILANN.QUE, as a killed or
// damaged run may leave it, through the posting that works it off.
//
// Each input becomes QUILANN.QUE in a private directory (state_fuzz_dir.h:
// lines beginning with '+' get their right CRC). The run reads it, adds the
// announcement of a file it tossed itself and posts the queue into INMAIL,
// as the end of an inbound run does. Then the run's own file must be in a
// packet there, nothing may be left to post (the queue read again holds
// only lines without a message area, which the run's end clears), nothing but packets may be in INMAIL and nothing but QUIL's own
// files beside it. A failure, fatal stop, crash, sanitizer report, leak or hang
// is a finding.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "announce/announce_queue.h"
#include "announce/post_announcements.h"
#include "fuzz/state_fuzz_dir.h"
#include "run/fatal_stop.h"

namespace {

quil::fuzz::StateDir& Dir() {
  static quil::fuzz::StateDir* dir = [] {
    auto* made = new quil::fuzz::StateDir("quil-announce-fuzz");
    quil::Run& run = made->GetRun();
    run.config.inmail = made->Path("inmail/");
    run.config.origZone = "1";
    run.config.netNode = "234/56";
    return made;
  }();
  return *dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quil::fuzz::StateDir& dir = Dir();
  quil::Run& run = dir.GetRun();
  dir.Clear();
  std::filesystem::create_directories(dir.Path("inmail"));
  const std::string path = dir.Path(quil::kAnnounceQueueName);
  quil::fuzz::Put(path, quil::fuzz::CheckedLinesOf(data, size));

  quil::AnnounceQueue queue = quil::AnnounceQueue::Read(run.fs, path);
  quil::AnnounceRecord mine;
  mine.areaName = "UTILS";
  mine.postToArea = "FILEANN";
  mine.origin = "1:234/6";
  mine.fileName = "OWNFILE.ZIP";
  mine.description = "the run's own file";
  mine.size = "1,024";
  mine.date = "3/05/24";
  if (!queue.Add(mine).ok()) ::abort();
  quil::AnnounceState announce;
  const quil::Poster poster{run, run.fs, run.clock, run.config, run.nodeLinks, run.tzText, run.summary.announced};
  try {
    if (!quil::PostAnnouncements(poster, announce, queue).ok()) ::abort();
  } catch (const quil::FatalStopUnwind&) {
    ::abort();
  }

  const quil::AnnounceQueue again = quil::AnnounceQueue::Read(run.fs, path);
  for (const quil::AnnounceRecord& left : again.Pending())
    if (!left.postToArea.Empty()) ::abort();  // one without a message area was never to be posted
  bool found = false;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path("inmail"), ec)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || !name.ends_with(".PKT")) ::abort();
    found = found || quil::fuzz::Get(e.path().string()).find("OWNFILE.ZIP") != std::string::npos;
  }
  if (!found) ::abort();
  for (const auto& e : std::filesystem::directory_iterator(dir.Root(), ec)) {
    const std::string name = e.path().filename().string();
    if (name != "c" && name != "inmail" && name != "QUIL.LOG" && name != "QUILMSID.DAT" &&
        name != quil::kAnnounceQueueName)
      ::abort();
  }
  return 0;
}
