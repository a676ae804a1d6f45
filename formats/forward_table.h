// Forwarding room: the systems one file is forwarded to.
//
// ForwardFile chooses, for every accepted file, the linked systems that do
// not have it yet, in configuration order, and the control-file writers
// read the whole list: every target goes into the seen-by set of every
// control file, so the receiving systems do not send the file to each
// other. The list grows as needed (an area may link more than 100
// systems); readers still stop at the first entry with an empty address.
#pragma once

#include <vector>

#include "text/text.h"

namespace quil {

struct ForwardTarget {
  Text<23> address;
  Text<8> password;
  Text<10> flags;
};

using ForwardTable = std::vector<ForwardTarget>;

}  // namespace quil
