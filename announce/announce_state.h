// Announcements room: the run-wide state of the packet writer.
//
// Lives in the Run (run.announce) so that the sysop notices written while
// QUIL.CFG is read and the announcements posted at the end of the run take
// their names from one counter, and so tests can start from any value.
#pragma once

#include <cstdint>

namespace quil {

struct AnnounceState {
  // PacketCounter: 0 until the first packet name is made, then the MS-DOS
  // packed date and time of that moment, plus one for every further name.
  std::int32_t packetCounter = 0;
};

}  // namespace quil
