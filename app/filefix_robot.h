// The area manager by netmail: every run works the requests the mail
// tosser left in FILEFIXMAIL, under the run lock, before anything else.
//
// For each stored message (filefix/stored_message.h), in the order of its
// number, that is a request (filefix/robot.h): the commands are worked
// against QUIL.CFG as it stands (each request sees the ones before it),
// the changed lines written into QUIL.CFG (config_rewrite.h), every change
// logged, and the reply posted as netmail packets into INMAIL, from the
// name it was written to at the address it was written to, in messages of
// at most kReplyMessageLimit bytes of text. Refused requests get their
// short refusal. Then the request is removed, or with FILEFIXKEEP marked
// received and kept. Messages that are no requests are never touched.
//
// A request whose changes cannot be written into QUIL.CFG gets no reply
// and stays for the next run, and so does every later one. A run killed
// after the rewrite works the request again on the next run: what it did
// is then "already" so, and the reply says that.
#pragma once

#include <string_view>

#include "announce/announce_state.h"
#include "run/run.h"

namespace quil {

// Works the requests in `config`'s FILEFIXMAIL (nothing without one).
// Returns whether QUIL.CFG was changed, for the caller to read it again.
// A reply packet that cannot be written stops the run, as an announcement
// does (announce_stop.h).
[[nodiscard]] bool WorkFileFixMailOrStop(Reporter& report, const platform::FileSystem& fs,
                                         const platform::Clock& clock, std::string_view tzText,
                                         AnnounceState& announce, const Configuration& config);

}  // namespace quil
