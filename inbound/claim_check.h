// Inbound room: which files of INFILES a control file may claim.
//
// INFILES holds more than the data files the links send: the control files
// themselves (this one, and other links' TICs with their passwords), the
// control files QUIL kept after refusing them, mail packets and bundles the
// mail processor has not taken yet, the mailer's flow files and busy
// flags, and, when INFILES is the run's own directory, QUIL's own files.
// A control file from an accepted sender could otherwise name any of them
// and have it tossed into a file area and forwarded to every link.
//
// Refused names, any letter case ("?" a digit unless said otherwise):
//   control files  *.TIC *.FLE *.BFF; the names QUIL keeps a control file
//                  under when the wanted one is taken (free_name.h):
//                  *.BF? *.B?? *.TI? *.T?? *.FL? *.F?? ; and the claiming
//                  control file's own name
//   mail           *.PKT; ARCmail bundles *.MO? *.TU? *.WE? *.TH? *.FR?
//                  *.SA? *.SU? ("?" a digit or a letter)
//   mailer         flow files *.?LO (F C D H I), netmail *.?UT (O C D H I),
//                  requests *.REQ, busy flags *.BSY *.CSY
//   QUIL's own     QUIL*.* when INFILES is the directory of QUIL.LOG
//                  (QUIL.CFG, QUIL.LOG, QUIL.LCK, the queue and the records
//                  kept beside them)
// The digit rule's three-digit names (X.100 .. X.999) are not refused:
// nodelists travel as NODELIST.nnn, and a kept control file reaches them
// only after 110 names before it were taken.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quil {

// Why `fileName` may not be claimed by the control file `controlName`
// ("a control file", "mail", "a mailer's file", "QUIL's own file", "the
// control file itself"); nothing when it may. `infilesIsRunDirectory`
// tells whether INFILES is the directory of QUIL.LOG.
[[nodiscard]] std::optional<std::string> RefusedClaim(std::string_view fileName, std::string_view controlName,
                                                      bool infilesIsRunDirectory);

}  // namespace quil
