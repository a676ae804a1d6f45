// Inbound room: the short description of the file database record.
//
// The database keeps 60 characters of description. A longer description is
// cut at a word boundary: at 60 when character 60 or 61 is a blank, else
// after the last blank among characters 2 to 59 (so the result may end in a
// blank). A description with no such blank is cut at 60, rather than kept
// to its first character.
#pragma once

#include <string>
#include <string_view>

namespace quil {

std::string MakeShortDescription(std::string_view description);

}  // namespace quil
