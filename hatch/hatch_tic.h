// The hatch TIC: a control file in INFILES for a local file, written as if
// the file had arrived from the own system.
//
// Its CRC is computed over the file in the hatch directory when the form
// found it in the file database (then the name begins with "WI"), else over
// INFILES + file name ("TK"). A file that cannot be read gives an empty CRC
// text. Names come from the run's control-file counter, skipping names
// whose base is taken under any extension in INFILES (an earlier hatch
// refused as .BFF), OUTFILES (forwarded copies waiting) or the form's file
// area, and past the names an earlier run of the same tick left there. The password line carries HatchPassword. The TIC is
// logged ("    * Hatched NAME into AREA: INFILES\TKnnnnnn.TIC written")
// and, after the form, shown on the screen's next line; at a terminal it
// also follows the run's screen on standard output ("quil: Hatched ...").
#pragma once

#include <string>

#include "outbound/outbound_state.h"
#include "run/run.h"

namespace quil {

// Writes the hatch TIC and returns its name (without directory).
std::string WriteHatchTic(Reporter& report, const platform::FileSystem& fs, const platform::Clock& clock,
                          const Configuration& config, RunFlags& flags, const HatchValues& hatch,
                          OutboundState& outbound);

}  // namespace quil
