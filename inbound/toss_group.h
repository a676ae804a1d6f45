// Inbound room: the files of a pass committed together.
//
// What a toss wrote for a received file (its record in ALLFILES, its
// forwarded control files and their queue entries, its announcement) must
// be on disk before the received control file goes: that control file is
// what lets a later run finish the toss after a kill (resume.h). Made
// durable file by file, that was a release of the database's write lock
// (the changed pages and headers written out, the other stations told) and
// a sync of the file system for every received file. So a pass tosses its
// files in groups: the write lock is kept from one file's record to the
// next, and the group's commit publishes their changes (one release),
// makes them durable (one sync) and only then erases the group's control
// files, ends their intents (one journal write) and writes their log lines
// (one append), each file's lines as one piece as before.
//
// A commit is due once kGroupFiles files are in the group or
// kGroupMilliseconds have passed since its first one; before a control
// file ends that was not tossed (refused, held: its lines come after the
// group's, and as it is finished at once they may not wait); before a
// large received file is read; and at the end of the pass. The bound keeps the write lock short for the BBS's
// other stations, which wait for it as for any writer, and the pages
// changed under it within the engine's frames.
//
// A kill before the commit leaves each file of the group with its control
// file and its open intent: the next run finishes them (resume.h) as it
// finishes a file killed in its toss, each toss step told from the disk. A
// stop writes the group's log lines first (without the "Deleted" lines of
// control files it did not erase) and leaves the rest the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/tic_record.h"
#include "run/run.h"

namespace quil {

struct Intake;

inline constexpr std::size_t kGroupFiles = 16;
inline constexpr std::int64_t kGroupMilliseconds = 100;
// A received file this large takes long enough to read that the group is
// committed before it is, so the write lock is not kept meanwhile.
inline constexpr std::uint64_t kGroupLargeFile = 4 << 20;

struct TossGroup {
  struct Tossed {
    std::string directory;  // where the control file was found
    std::string name;
    bool deletedLine = false;    // its erase is logged
    std::string passedOn;        // TicRecord::passedOn, erased first
    std::uint64_t intentId = 0;  // 0: the toss needed no intent
    std::size_t linesEnd = 0;  // where the file's lines end among the held ones (log.h)
  };
  std::vector<Tossed> files;
  std::int64_t firstMs = 0;  // steady clock, at the first file
};

// For a pass: the intake commits its tossed files together
// (intake.commitTogether, which the pass's control files are lent with)
// until the pass ends, however it ends.
class CommitTogether {
 public:
  explicit CommitTogether(Intake& intake);
  ~CommitTogether();
  CommitTogether(const CommitTogether&) = delete;
  CommitTogether& operator=(const CommitTogether&) = delete;

 private:
  Intake& intake_;
};

// Before a received file of `size` bytes is read: commits the group of the
// pass (null outside an intake pass) when the file is large
// (kGroupLargeFile).
void CommitBeforeReading(Reporter& report, const platform::FileSystem& fs, const platform::Environment& env,
                         const platform::Clock& clock, Intake* pass, std::uint64_t size);

// After a pass's step for the control file `name` in `directory`, its lines
// still in their batch: a tossed file joins the group (its intent stays
// open), any other one commits the group first and ends its own intent.
void EndControlFileOfPass(Reporter& report, const platform::FileSystem& fs, const platform::Environment& env,
                          const platform::Clock& clock, Intake& intake, std::string_view directory,
                          std::string_view name, const TicRecord& tic);

// The commit described above; nothing when the group is empty.
void CommitTossed(Reporter& report, const platform::FileSystem& fs, const platform::Environment& env,
                  const platform::Clock& clock, Intake& intake);

}  // namespace quil
