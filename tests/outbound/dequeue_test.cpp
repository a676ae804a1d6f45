// Which older entries of a flow file a new entry takes off the queue.
#include <gtest/gtest.h>

#include "outbound/dequeue.h"
#include "tests/support/temp_dir.h"

namespace quil {
namespace {

TEST(Dequeue, ANewerCopyTakesOffOnlyWhatItSupersedes) {
  test::TempDir dir;
  const platform::FileSystem fs{platform::Environment{}};
  // An entry: its TIC (area, Replaces) and its spool copy.
  auto entry = [&dir](std::string_view folder, std::string_view area, std::string_view name,
                      std::string_view extra = "") {
    const std::string tic = dir.Sub(std::string(folder) + ".TIC");
    test::WriteFile(tic, "Area " + std::string(area) + "\r\nFile " + std::string(name) + "\r\n" + std::string(extra));
    return std::vector<std::string>{"#" + tic, "^" + dir.Sub("SPOOL/" + std::string(folder) + "/" + std::string(name))};
  };
  const std::vector<std::string> newer = entry("TK000009", "NODES", "NODELIST.Z12");
  // Masks with no letter before their first wildcard or with a path take nothing.
  const Supersedes what = SupersedesOf("nodes", "NODELIST.Z12", {"NODELIST.Z*", "*.*", "*", "?ODE*", "/x/OTHER.ZIP"});
  EXPECT_EQ(what.masks, (std::vector<std::string>{"NODELIST.Z*"}));
  // Each case's older entry has a TIC of its own.
  const struct {
    const char* what;
    std::vector<std::string> older;
    bool taken;
  } cases[] = {
      {"the same name, the same area", entry("TK000001", "NODES", "NODELIST.Z12"), true},
      {"the same name in another case", entry("TK000002", "nodes", "nodelist.z12"), true},
      {"matched by Replaces", entry("TK000003", "NODES", "NODELIST.Z05"), true},
      {"a mask for every name", entry("TK000008", "NODES", "OTHER.ZIP"), false},
      {"another area", entry("TK000004", "UTILS", "NODELIST.Z12"), false},
      {"another name", entry("TK000005", "NODES", "NODEDIFF.A12"), false},
      {"its TIC gone", {"#" + dir.Sub("TK000006.TIC"), "^" + dir.Sub("SPOOL/TK000006/NODELIST.Z12")}, false},
      {"sent already", {"~#" + dir.Sub("TK000001.TIC"), "~^" + dir.Sub("SPOOL/TK000001/NODELIST.Z12")}, false},
      {"not a spool copy", {"#" + dir.Sub("TK000001.TIC"), dir.Sub("files/NODELIST.Z12")}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string existing = "/some/other/FILE.ZIP\r\n" + c.older[0] + "\r\n" + c.older[1] + "\r\n";
    DequeuePlan plan = PlanDequeue(fs, existing, FlowBatch{newer, {{0, what}}});
    std::vector<std::string> kept = {"/some/other/FILE.ZIP"};
    if (!c.taken) kept.insert(kept.end(), c.older.begin(), c.older.end());
    kept.insert(kept.end(), newer.begin(), newer.end());
    EXPECT_EQ(plan.lines, kept);
    ASSERT_EQ(plan.taken.size(), c.taken ? 1u : 0u);
    if (c.taken) {
      EXPECT_EQ(plan.taken[0].control, c.older[0].substr(1));
      EXPECT_EQ(plan.taken[0].copy, c.older[1].substr(1));
    }
    // The quick look that spares the plan never misses what it would take.
    if (c.taken) {
      EXPECT_TRUE(MaySupersede(existing, FlowBatch{newer, {{0, what}}}));
    }
    // An entry that supersedes nothing (its area keeps every copy) takes
    // nothing off.
    EXPECT_TRUE(PlanDequeue(fs, existing, FlowBatch{newer, {}}).taken.empty());
  }
  // Without masks only a name already queued can be superseded.
  const Supersedes byName = SupersedesOf("NODES", "NODELIST.Z12", {});
  EXPECT_FALSE(MaySupersede("^/x/SPOOL/TK1/OTHER.ZIP\r\n~^/x/SPOOL/TK2/NODELIST.Z12\r\n", FlowBatch{newer, {{0, byName}}}));
  EXPECT_TRUE(MaySupersede("^/x/SPOOL/TK1/nodelist.z12\r\n", FlowBatch{newer, {{0, byName}}}));
  // Of two new entries of one write, the later supersedes the earlier.
  std::vector<std::string> both = entry("TK000007", "NODES", "NODELIST.Z12");
  both.insert(both.end(), newer.begin(), newer.end());
  EXPECT_EQ(PlanDequeue(fs, "", FlowBatch{both, {{0, what}, {2, what}}}).lines, newer);
}

}  // namespace
}  // namespace quil
