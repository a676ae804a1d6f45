// Tossing room: placing an accepted file where its area wants it.
//
// TossFile takes a received file whose control file passed every check and
// puts it into its WILDCAT! file area (recording it in the file database)
// or its passthrough directory, with the duplicate and OLDFILES rules; then
// it has the file forwarded and queues its announcement. It reads from the
// TicRecord fileName, fileSize, fileTime, shortDescription, uploader,
// wcAreaNumber, description, areaName, from and origin, and from the
// accepting node line the passthrough directory and the announcement
// fields. It sets tic.rejected when it refuses the file; fatal errors end
// the run. The file password is the text for the database record (both
// callers give an empty one).
#pragma once

#include <string>
#include <string_view>

#include "app/run.h"
#include "config/configuration.h"
#include "inbound/tic_record.h"

namespace quil {

void TossFile(Run& run, TicRecord& tic, const NodeLink& accepted, std::string_view filePassword);

// The uploader of tossed files: the sysop's first name, a blank and the
// last name from MAKEWILD.DAT, upper-cased.
std::string TossUploader(const Run& run);

}  // namespace quil
