// libFuzzer target: the run journal, QUIL.JNL, as a killed or damaged run
// may leave it.
//
// Each input becomes QUIL.JNL in a private directory (state_fuzz_dir.h:
// lines beginning with '+' get their right CRC) and is read as a run's
// start reads it: the unfinished intents, the links each still misses, the
// run that holds the file database. The run then writes its own intent on
// top of it, as a toss does, and the journal read again must know that
// intent, with its steps, under an id no earlier unfinished intent has,
// and the earlier ones as before; once the intent is finished it is gone
// and the others are still there. Any crash, sanitizer report, leak or
// hang, and any of these not holding, is a finding.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz/state_fuzz_dir.h"
#include "run/run_journal.h"

namespace {

quil::fuzz::StateDir& Dir() {
  static quil::fuzz::StateDir* dir = new quil::fuzz::StateDir("quil-journal-fuzz");
  return *dir;
}

struct Seen {
  std::uint64_t id;
  std::string control, file, destination;
  std::vector<std::string> links;
  bool moved, recorded, announced;
  std::set<std::string> queued;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> Look(const quil::RunJournal& journal) {
  std::vector<Seen> seen;
  for (const quil::Intent& i : journal.Unfinished()) {
    if (i.LinksMissing().size() > i.links.size()) ::abort();
    seen.push_back({i.id, i.controlFile, i.fileName, i.destination, i.links, i.moved, i.recorded, i.announced,
                    i.queued});
  }
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quil::fuzz::StateDir& dir = Dir();
  const quil::platform::FileSystem& fs = dir.GetRun().fs;
  const std::string path = dir.Path(quil::kJournalName);
  dir.Clear();
  quil::fuzz::Put(path, quil::fuzz::CheckedLinesOf(data, size));

  quil::RunJournal journal = quil::RunJournal::Read(fs, path);
  const std::vector<Seen> before = Look(journal);
  (void)journal.DatabaseHolder();

  quil::Intent mine;
  mine.controlFile = "TK000001.TIC";
  mine.fileName = "FOO.ZIP";
  mine.destination = dir.Root() + "/c/FILES/FOO.ZIP";
  mine.links = {"1:234/7", "1:234/8"};
  if (!journal.Begin(mine).ok()) ::abort();
  for (const Seen& s : before)
    if (s.id == mine.id) ::abort();  // two intents under one id
  if (!journal.Mark(mine.id, quil::JournalStep::kMoved).ok()) ::abort();
  if (!journal.MarkEach(mine.id, quil::JournalStep::kQueued, {"1:234/7"}).ok()) ::abort();

  {
    const quil::RunJournal again = quil::RunJournal::Read(fs, path);
    std::vector<Seen> now = Look(again);
    if (now.empty()) ::abort();
    const Seen last = now.back();
    now.pop_back();
    if (now != before) ::abort();
    const Seen expected{mine.id, mine.controlFile, mine.fileName, mine.destination, mine.links,
                        true,    false,            false,         {"1:234/7"}};
    if (!(last == expected)) ::abort();
  }

  if (!journal.Finish(mine.id).ok()) ::abort();
  if (!journal.Retire().ok()) ::abort();
  const quil::RunJournal after = quil::RunJournal::Read(fs, path);
  if (Look(after) != before) ::abort();
  return 0;
}
