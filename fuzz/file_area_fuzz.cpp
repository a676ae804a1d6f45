// libFuzzer target: FILEAREA.DAT, the BBS's list of file areas, whatever it
// holds. Each input is the whole file (303-byte records; a last record cut
// short, records whose length bytes exceed their room, paths of any form)
// beside a good MAKEWILD.DAT, read as bbs_files_fuzz.h says.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/bbs_files_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quil::fuzz::BbsTree* tree = new quil::fuzz::BbsTree("quil-filearea-fuzz");
  tree->ReadBoth(quil::fuzz::BbsTree::GoodMakeWild(), std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
