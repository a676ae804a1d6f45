// Indexed file engine room: the three file names of a table, derived from
// the one name IsamOpen is given.
//
//   1. Blanks are removed from a DOS path text (DOS names hold none; they
//      come from padded settings). A host path keeps them: on this platform
//      a blank is part of a file name.
//   2. The name is split at its first ";": before it the data base name;
//      after it, up to a second ";", the index base name. Without a ";"
//      both are the whole name.
//   3. DAT and DIA are forced onto the data base name, IX onto the index
//      base name. Forcing: after the last "." when no directory separator
//      follows it, else after a "." appended. C:\BBS\ALLFILES gives
//      C:\BBS\ALLFILES.DAT, ALLFILES.OLD gives ALLFILES.DAT, C:\BBS.3\ALLFILES
//      gives C:\BBS.3\ALLFILES.DAT.
// Names are not cut to 64 characters as on DOS: a cut host path would name
// another file.
#pragma once

#include <string>
#include <string_view>

namespace quil::isam {

struct SetFileNames {
  std::string data;
  std::string index;
  std::string dialog;
};

[[nodiscard]] SetFileNames DeriveFileNames(std::string_view name);
[[nodiscard]] std::string ForceFileExtension(std::string_view name, std::string_view extension);

}  // namespace quil::isam
