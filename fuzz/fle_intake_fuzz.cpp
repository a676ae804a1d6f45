// libFuzzer target: whole FLE files from an accepted sender through the FLE
// pass and tossing, on the tree of intake_fuzz_tree.h, with the checks of
// the TIC target. See fuzz/README.md.
#include "fuzz/intake_fuzz_tree.h"
#include "inbound/fle_process.h"

namespace {

quil::fuzz::IntakeTree* g_tree = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_tree = new quil::fuzz::IntakeTree("quil-fle-intake-fuzz");
  g_tree->SetVictimControl("other.tic");
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(g_tree->Root(), ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_tree->Reset("TK000001.FLE", data, size);
  g_tree->RunAndCheck([](quil::Run& run, quil::Intake& intake) { quil::ProcessInboundFles(run, intake); });
  return 0;
}
