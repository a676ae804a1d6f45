// Files received again: see duplicate_check.h.
#include "inbound/duplicate_check.h"

#include <string>

#include "inbound/file_crc.h"
#include "inbound/traffic.h"
#include "run/log.h"
#include "text/strings.h"

namespace quil {
namespace {

std::string DayText(std::int64_t when) {
  DateTime d = platform::LocalTimeOf(when);
  auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  return std::to_string(d.year) + "-" + two(d.month) + "-" + two(d.day);
}

// A hatch comes from the own system (bound by the hatch password): the
// sysop sends the file on purpose, perhaps once more. It is never a
// duplicate, and its file, for the form's hatch the BBS area's own copy,
// is never erased as one.
bool IsHatch(const Configuration& config, const NodeLink& accepted) {
  const std::optional<FidoAddress> sender = ParseAddress(accepted.address.View(), OwnZone(config));
  return sender && IsOwnAddress(config, *sender);
}

}  // namespace

TossOperation WithDuplicateCheck(DuplicateRecord& record, const TossOperation& toss) {
  return [&record, toss](Run& run, TicRecord& tic, const NodeLink& accepted, std::string_view filePassword,
                         ReceivedFile& received) {
    if (run.config.dupeDays <= 0) {
      toss(run, tic, accepted, filePassword, received);
      return;
    }
    if (!record.Loaded()) record = DuplicateRecord::Load(run, run.fs, run.clock, run.config, run.logName);
    // A TIC's file has its CRC by now; an FLE's is read here.
    std::string crc = tic.computedCrc.Str();
    if (crc.empty()) {
      std::optional<std::uint32_t> computed = ComputeOpenFileCrc32(received.file);
      if (computed) crc = CrcText(*computed);
    }
    const DuplicateKey key{Upper(tic.areaName.View()), Upper(tic.fileName.View()), received.checked.size, crc};
    if (std::optional<std::int64_t> when = IsHatch(run.config, accepted) ? std::nullopt : record.Seen(key)) {
      LogLine(run, "    * " + key.fileName + " in " + key.area + " is a duplicate of the one received " +
                       DayText(*when) + " - removed");
      const std::string hostPath = received.file.HostPath();
      static_cast<void>(received.file.Close());
      if (int error = run.fs.Erase(hostPath).Dos(); error != 0)
        LogLine(run, "    * Unable to erase " + key.fileName + " - IOResult = " + std::to_string(error));
      ++run.summary.duplicates;
      tic.duplicate = true;
      tic.fileSize = received.checked.size;
      NoteWhy(tic, "duplicate of the one received " + DayText(*when));
      return;
    }
    toss(run, tic, accepted, filePassword, received);
    // A held file is not received yet: its next run must not take it for
    // a copy of itself.
    if (tic.rejected || tic.held) return;
    if (int error = record.Add(key, run.clock.NowUnix()); error != 0)
      LogLine(run, "    * Unable to write " + std::string(kDuplicateRecordName) + " - IOResult = " +
                       std::to_string(error));
  };
}

}  // namespace quil
