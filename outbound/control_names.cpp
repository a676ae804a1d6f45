// Control-file names from ControlFileCounter: see control_names.h.
#include "outbound/control_names.h"

#include <cstdio>
#include <optional>

#include "outbound/outbound_state.h"
#include "platform/file.h"
#include "run/fatal_stop.h"
#include "run/name_counter.h"
#include "run/windows.h"
#include "text/strings.h"

namespace quil {
namespace {

constexpr std::uint32_t kNamesPerPrefix = 1000000;

}  // namespace

std::int32_t AdvanceControlFileCounter(const platform::Clock& clock, OutboundState& outbound) {
  return NextNameCounter(outbound.controlFileCounter, clock);
}

std::string ControlFileBaseName(std::int32_t counter, std::string_view prefix) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%06u",
                static_cast<unsigned>(static_cast<std::uint32_t>(counter) % kNamesPerPrefix));
  return std::string(prefix) + digits;
}

std::string NextControlFileName(Reporter& report, const platform::FileSystem& fs, const platform::Clock& clock, OutboundState& outbound, std::string_view directory, std::string_view prefix,
                                std::string_view extension) {
  ClaimedControlFile claimed = ClaimControlFileName(report, fs, clock, outbound, directory, prefix, extension);
  if (!claimed.file.Close().ok()) {
    ActivityError(report, 8, 3, "Unable to create " + std::string(directory) + claimed.name + " - aborting.");
    FatalStop(report, kExitControlFile);
  }
  return claimed.name;
}

namespace {

// Claims the next name, skipping those `taken` says are in use beyond the
// exclusive create's own test.
template <typename Taken>
ClaimedControlFile Claim(Reporter& report, const platform::FileSystem& fs, const platform::Clock& clock,
                         OutboundState& outbound, std::string_view directory, std::string_view prefix,
                         std::string_view extension, const Taken& taken) {
  for (std::uint32_t tries = 0; tries < kNamesPerPrefix; ++tries) {
    ClaimedControlFile claimed;
    const std::string base = ControlFileBaseName(AdvanceControlFileCounter(clock, outbound), prefix);
    if (taken(base)) continue;
    claimed.name = base;
    claimed.name.append(extension);
    // Made at once, exclusively: a name taken in any case fails here (80),
    // and no other run or program can take it between the choice and the
    // control file's writing, which then fills this empty file.
    if (claimed.file.CreateNew(fs, std::string(directory) + claimed.name).ok()) return claimed;
  }
  ActivityError(report, 8, 3,
                "No free control-file name in " + std::string(directory) + " - aborting.");
  FatalStop(report, kExitControlFile);
}

}  // namespace

ClaimedControlFile ClaimControlFileName(Reporter& report, const platform::FileSystem& fs,
                                        const platform::Clock& clock, OutboundState& outbound,
                                        std::string_view directory, std::string_view prefix,
                                        std::string_view extension) {
  return Claim(report, fs, clock, outbound, directory, prefix, extension, [](const std::string&) { return false; });
}

namespace {

// The six digits of a counter name ("TK325158.TIC", "wi325159.bff"), or
// nothing for any other name.
std::optional<std::uint32_t> CounterDigits(std::string_view name) {
  if (name.size() < 8 || (name.size() > 8 && name[8] != '.')) return std::nullopt;
  const std::string prefix = Upper(name.substr(0, 2));
  if (prefix != "TK" && prefix != "WI") return std::nullopt;
  std::uint32_t digits = 0;
  for (char c : name.substr(2, 6)) {
    if (c < '0' || c > '9') return std::nullopt;
    digits = digits * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return digits;
}

// Moves the counter so that its next name comes after every counter name
// in `directories` that lies less than kNamesAheadOfTheClock ahead of where
// the counter would go next (counted on the six digits, which wrap).
void PassNamesAround(const platform::FileSystem& fs, const platform::Clock& clock, OutboundState& outbound,
                     const std::vector<std::string>& directories) {
  const std::uint32_t next = outbound.controlFileCounter == 0
                                 ? clock.NowDos()
                                 : static_cast<std::uint32_t>(outbound.controlFileCounter) + 1u;
  std::optional<std::uint32_t> farthest;  // names ahead of `next`, `next` itself 0
  for (const std::string& directory : directories) {
    for (const char* pattern : {"TK*.*", "WI*.*"}) {
      for (const platform::DirEntry& entry : fs.Find(directory, pattern)) {
        std::optional<std::uint32_t> digits = CounterDigits(entry.name);
        if (!digits) continue;
        const std::uint32_t ahead = (*digits + kNamesPerPrefix - next % kNamesPerPrefix) % kNamesPerPrefix;
        if (ahead < kNamesAheadOfTheClock && (!farthest || ahead > *farthest)) farthest = ahead;
      }
    }
  }
  if (!farthest) return;
  // The counter's next call adds one: it gives next + farthest + 1.
  outbound.controlFileCounter = static_cast<std::int32_t>(next + *farthest);
}

}  // namespace

std::string NextUnusedControlFileName(Reporter& report, const platform::FileSystem& fs,
                                      const platform::Clock& clock, OutboundState& outbound,
                                      std::string_view directory, std::string_view prefix,
                                      std::string_view extension, const std::vector<std::string>& alsoAround) {
  std::vector<std::string> around{std::string(directory)};
  around.insert(around.end(), alsoAround.begin(), alsoAround.end());
  PassNamesAround(fs, clock, outbound, around);
  ClaimedControlFile claimed =
      Claim(report, fs, clock, outbound, directory, prefix, extension, [&](const std::string& base) {
        for (const std::string& d : around)
          if (!fs.Find(d, base + ".*").empty()) return true;
        return false;
      });
  if (!claimed.file.Close().ok()) {
    ActivityError(report, 8, 3, "Unable to create " + std::string(directory) + claimed.name + " - aborting.");
    FatalStop(report, kExitControlFile);
  }
  return claimed.name;
}

}  // namespace quil
