// Announcements room: posting the run's announcement list.
//
// Called at the end of an inbound run that processed control files. Works
// run.announcements off into one packet per message area: the areas in the
// order of their first appearance in the list, each area's files in list
// order. A record whose postToArea is empty is announced already (or was
// never meant to be), so the list is left with every postToArea empty.
#pragma once

#include "app/run.h"

namespace quil {

void PostAnnouncements(Run& run);

}  // namespace quil
