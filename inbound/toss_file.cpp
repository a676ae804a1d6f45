// INTERIM, until the file-database room builds tossing: see toss_file.h.
//
// Nothing is tossed yet. TossFile does not move, record, forward or
// announce the file and logs nothing: the file stays in INFILES, and the
// caller erases the accepted TIC as usual. TossUploader returns the empty
// text because the MAKEWILD.DAT record is not in the run yet. The file
// database room replaces this file with the real operations.
#include "inbound/toss_file.h"

namespace quil {

void TossFile(Run&, TicRecord&, const NodeLink&, std::string_view) {}

std::string TossUploader(const Run&) { return {}; }

}  // namespace quil
