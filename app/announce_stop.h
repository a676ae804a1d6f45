// Announcements that cannot be written end the run.
//
// The announcement room returns its failures (announce/packet.h,
// announce/post_announcements.h); the program stops on them here. A
// packet or the MSGID serial file: "Unable to create 09429084.PKT" or
// "Unable to write QUILMSID.DAT" on the screen (row 14, column 3: the
// sysop notice is written before any window exists) and in the log, code
// 3. The announcement queue: "Unable to write QUILANN.QUE - IOResult = n"
// in the log (and on standard error), code 8.
#pragma once

#include "platform/status.h"
#include "run/reporter.h"

namespace quil {

void AnnouncementsWrittenOrStop(Reporter& report, const platform::Status& written);

}  // namespace quil
