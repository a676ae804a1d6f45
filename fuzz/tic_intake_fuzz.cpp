// libFuzzer target: whole TIC files from an accepted sender through the TIC
// pass and tossing, on the tree of intake_fuzz_tree.h. Any fatal stop, any
// change outside what tossing may touch, a victim in INFILES moved, a
// control character or an unmasked password in the log is a finding. See
// fuzz/README.md.
#include "fuzz/intake_fuzz_tree.h"
#include "inbound/process_tics.h"

namespace {

quil::fuzz::IntakeTree* g_tree = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_tree = new quil::fuzz::IntakeTree("quil-tic-intake-fuzz");
  g_tree->SetVictimControl("other.fle");
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(g_tree->Root(), ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_tree->Reset("TK000001.TIC", data, size);
  g_tree->RunAndCheck([](quil::Run& run, quil::Intake& intake) { quil::ProcessInboundTics(run, intake); });
  return 0;
}
