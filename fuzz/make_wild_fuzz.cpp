// libFuzzer target: MAKEWILD.DAT, the BBS's own configuration, whatever it
// holds. Each input is the whole file (the first record is 5,379 bytes; a
// shorter input is a file cut short) beside a good FILEAREA.DAT, read as
// bbs_files_fuzz.h says.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/bbs_files_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quil::fuzz::BbsTree* tree = new quil::fuzz::BbsTree("quil-makewild-fuzz");
  tree->ReadBoth(std::string(reinterpret_cast<const char*>(data), size), quil::fuzz::BbsTree::GoodFileArea());
  return 0;
}
