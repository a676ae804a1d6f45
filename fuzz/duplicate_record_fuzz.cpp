// libFuzzer target: the record of files received, QUILDUPE.DAT, as a
// killed or damaged run may leave it.
//
// Each input becomes QUILDUPE.DAT in a private directory (state_fuzz_dir.h:
// lines beginning with '+' get their right CRC) and is loaded as a run's
// first duplicate look-up loads it (DUPEDAYS 30, the clock at 2024-03-05).
// The run then remembers a file of its own. Loaded again, the record must
// know that file and everything the first load knew, and must need no
// second repair: a load that found damage wrote the file anew, so the next
// one finds none. A crash, sanitizer report, leak or hang is a finding.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/state_fuzz_dir.h"
#include "inbound/duplicate_record.h"

namespace {

quil::fuzz::StateDir& Dir() {
  static quil::fuzz::StateDir* dir = new quil::fuzz::StateDir("quil-dupe-fuzz");
  return *dir;
}

std::size_t Repairs(const std::string& log) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = log.find(" was damaged - rebuilt", at)) != std::string::npos; ++at) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quil::fuzz::StateDir& dir = Dir();
  quil::Run& run = dir.GetRun();
  dir.Clear();
  quil::fuzz::Put(dir.Path(quil::kDuplicateRecordName), quil::fuzz::CheckedLinesOf(data, size));

  quil::DuplicateRecord first = quil::DuplicateRecord::Load(run, run.fs, run.clock, run.config, run.logName);
  const quil::DuplicateKey mine{"UTILS", "OWNFILE.ZIP", 1024, "1A2B3C4D"};
  const std::int64_t when = run.clock.NowUnix();
  if (first.Add(mine, when) != 0) ::abort();
  const std::size_t repairs = Repairs(quil::fuzz::Get(dir.Path("QUIL.LOG")));

  const quil::DuplicateRecord second = quil::DuplicateRecord::Load(run, run.fs, run.clock, run.config, run.logName);
  if (second.Seen(mine).value_or(0) < when) ::abort();
  if (second.Size() != first.Size()) ::abort();
  if (Repairs(quil::fuzz::Get(dir.Path("QUIL.LOG"))) != repairs) ::abort();
  return 0;
}
