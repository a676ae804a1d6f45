// Inbound room: areas that create themselves.
//
// A TIC for an echo QUIL.CFG has no AREA block for creates that block
// when all of these hold:
//   - AUTOCREATEDIR is set;
//   - its FROM system has a LINK line with CREATE, and the TIC's password
//     is that link's TIC password;
//   - the tag is a plain word (letters, digits, '-', '_', '!', and dots
//     inside, at most 25 characters): it becomes a directory's name, so
//     nothing that climbs, hides or names another place;
//   - no AUTOCREATEREFUSE mask matches it.
// The block, inserted after the last area's last line of QUIL.CFG (the
// previous file kept as QUIL.BAK, config_rewrite.h):
//   AREA <AUTOCREATEDIR><TAG> <TAG> P        a passthrough area in a new
//                                            directory named by the tag, or
//   AREA <AUTOCREATEDIR> <TAG> <number>      with AUTOCREATEAREA: a BBS area
//   LOCAL DESCRIPTION <Areadesc>             when the TIC has one
//   <sender's address> <flags>               the link's flags with '*': it
//                                            sends the area's files
// The run then holds the new area as if it had read it, so the TIC is
// tossed in this run. The log says so, and so does a netmail to the
// sysop in INMAIL (packet.h; one that cannot be written is logged). Anything that goes wrong on the way leaves
// QUIL.CFG as it was and the TIC to the usual refusal of an unknown echo.
#pragma once

#include <string_view>

#include "formats/tic_record.h"
#include "run/configuration.h"
#include "run/run.h"

namespace quil {

// Creates the area `tic` needs, by the rules above. True when the area
// is there now (created; `config` and `nodeLinks` hold it).
bool CreateAreaForTic(Reporter& report, const platform::FileSystem& fs, const platform::Clock& clock,
                      std::string_view tzText, Configuration& config, NodeLinkList& nodeLinks,
                      const TicRecord& tic);

// Whether `tag` may name a directory (the rule above).
[[nodiscard]] bool IsCreatableTag(std::string_view tag);

}  // namespace quil
