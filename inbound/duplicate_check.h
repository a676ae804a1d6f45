// Inbound room: a file received again is not tossed again.
//
// Around the toss of an accepted file: when the duplicate record
// (duplicate_record.h) knows its area, name, size and CRC, the file is a
// duplicate: logged ("    * " name " in " area " is a duplicate of the one
// received " yyyy-mm-dd " - removed"), erased from INFILES, neither tossed
// nor forwarded, and counted; its control file is then removed as an
// accepted one. A file tossed is added to the record before its control
// file goes. A hatch (its sender an own address) is never a duplicate: the
// sysop sends it on purpose, and the form's file is the BBS area's copy.
// DUPEDAYS 0 leaves every file to the toss, and the record unread.
#pragma once

#include "inbound/duplicate_record.h"
#include "inbound/process_tics.h"

namespace quil {

// `record` is loaded at the first file that needs it and must outlive the
// operation.
[[nodiscard]] TossOperation WithDuplicateCheck(DuplicateRecord& record, const TossOperation& toss);

}  // namespace quil
