// The spool in whole runs: what a link's flow file names stays the bytes
// queued whatever then happens to the area's file, the clean-up takes away
// what nothing names any more, and a run killed at a random moment and
// followed by a normal one leaves every link exactly one copy of every
// file, each the bytes its TIC describes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "run/checked_lines.h"
#include "tests/inbound/toss_tree.h"
#include "text/strings.h"

namespace quil {
namespace {

using test::BbsTree;
using test::QuilProcess;
using test::ReadFile;
namespace fs = std::filesystem;

unsigned long Crc(std::string_view bytes) {
  return crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
}

// One queued file of a flow file: its control file's lines and the path
// of the file line (with its mark).
struct Queued {
  std::string control;
  std::string file;
};

// The entries of a flow file: a "#" control file line followed by the
// file's line.
std::vector<Queued> Entries(const std::string& flowPath) {
  std::vector<Queued> entries;
  std::vector<std::string> lines = test::CrLfLines(ReadFile(flowPath));
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) entries.push_back({lines[i].substr(1), lines[i + 1]});
  return entries;
}

// The "CRC" value of a control file, as a number (it has no leading zeros).
unsigned long CrcLine(const std::string& controlPath) {
  for (const std::string& line : test::CrLfLines(ReadFile(controlPath)))
    if (Upper(line.substr(0, 4)) == "CRC ") return std::stoul(line.substr(4), nullptr, 16);
  return 0;
}

std::vector<std::string> SpoolFolders(const BbsTree& tree) {
  std::vector<std::string> found;
  if (!fs::exists(tree.C("OutFiles/SPOOL"))) return found;
  for (const auto& e : fs::directory_iterator(tree.C("OutFiles/SPOOL"))) found.push_back(e.path().string());
  return found;
}

// A file received again and again while its link is away: a new version
// of a name, then a file whose Replaces supersedes it, then the sysop
// deletes the area's copies. The link keeps only the newest copy queued,
// with its TIC, each older one taken off with a log line; where LOCAL
// DEQUEUE is OFF it keeps every copy, each still the bytes queued, its
// TIC's CRC the CRC of the bytes the mailer will send.
TEST(SpoolRun, AQueuedCopyStaysAsQueuedUntilANewerOneSupersedesIt) {
  for (bool dequeue : {true, false}) {
    SCOPED_TRACE(dequeue ? "LOCAL DEQUEUE ON" : "LOCAL DEQUEUE OFF");
    BbsTree tree(0, 0, /*binkley=*/true);
    if (!dequeue) {
      std::string cfg = ReadFile(tree.dir.Sub("QUIL.CFG"));
      const std::string area = "AREA C:\\WC30\\FILES\\UTIL UTILS 1\r\n";
      cfg.insert(cfg.find(area) + area.size(), "LOCAL DEQUEUE OFF\r\n");
      test::WriteFile(tree.dir.Sub("QUIL.CFG"), cfg);
    }
    const std::vector<std::string> versions = {"first version", "second version, longer", "third"};
    for (std::size_t i = 0; i < versions.size(); ++i) {
      char tic[32];
      std::snprintf(tic, sizeof tic, "TK%06zu.TIC", i);
      tree.Receive(tic, "UTILS", "TOOL.ZIP", versions[i]);
      ASSERT_EQ(test::RunQuilOnce(tree), 0) << versions[i];
      // An older copy of the name is older than the new one.
      fs::last_write_time(tree.C("Wc30/Files/Util/TOOL.ZIP"),
                          fs::last_write_time(tree.C("Wc30/Files/Util/TOOL.ZIP")) - std::chrono::hours(24 * (10 - i)));
    }
    tree.Receive("TK000010.TIC", "UTILS", "TOOL2.ZIP", "the successor");
    test::WriteFile(tree.In("TK000010.TIC"), ReadFile(tree.In("TK000010.TIC")) + "Replaces TOOL.ZIP\r\n");
    ASSERT_EQ(test::RunQuilOnce(tree), 0);
    for (const auto& e : fs::directory_iterator(tree.C("Wc30/Files/Util")))
      if (e.path().filename() != ".keep") fs::remove(e.path());
    for (const auto& e : fs::directory_iterator(tree.C("OldFiles")))
      if (e.path().filename() != ".keep") fs::remove(e.path());
    ASSERT_EQ(test::RunQuilOnce(tree), 0);  // the clean-up keeps what is queued

    const std::vector<Queued> entries = Entries(tree.C("Outbound/00ea0007.flo"));
    std::vector<std::string> sent;
    for (const Queued& e : entries) {
      ASSERT_TRUE(e.file.starts_with("^" + tree.C("OutFiles/SPOOL/"))) << e.file;
      const std::string bytes = ReadFile(e.file.substr(1));
      EXPECT_EQ(CrcLine(e.control), Crc(bytes)) << e.file;
      sent.push_back(bytes);
    }
    const std::vector<std::string> all = {versions[0], versions[1], versions[2], "the successor"};
    EXPECT_EQ(sent, dequeue ? std::vector<std::string>{"the successor"} : all);
    const std::string log = ReadFile(tree.dir.Sub("QUIL.LOG"));
    EXPECT_EQ(log.find("IOResult"), std::string::npos) << log;
    std::size_t dequeued = 0;
    for (std::size_t at = log.find("    * Dequeued, superseded : "); at != std::string::npos;
         at = log.find("    * Dequeued, superseded : ", at + 1))
      ++dequeued;
    EXPECT_EQ(dequeued, dequeue ? 3u : 0u);
    // Nothing is left of a copy taken off: neither its spool folder nor its TIC.
    EXPECT_EQ(SpoolFolders(tree).size(), sent.size());
    std::size_t tics = 0;
    for (const auto& e : fs::directory_iterator(tree.C("OutFiles"))) tics += e.path().extension() == ".TIC";
    EXPECT_EQ(tics, sent.size());
  }
}

// What the end-of-run clean-up does with each spool folder: one the mailer
// emptied (sent, "^" removed the copy), one a killed run made and never
// queued, one still named by a flow line, one named only by the queue file
// the mailer's busy flag kept from the flow file.
TEST(SpoolRun, TheCleanUpTakesAwayWhatNothingNames) {
  BbsTree tree(0, 0, /*binkley=*/true);
  const struct {
    const char* folder;
    const char* reference;  // "flow", "queue" or "" for none
    bool copy;
    bool kept;
  } cases[] = {
      {"TK000001", "", false, false},
      {"TK000002", "", true, false},
      {"TK000003", "flow", true, true},
      {"TK000004", "queue", true, true},
      {"TK000005", "flow-sent", true, false},  // marked sent by the mailer
  };
  std::string flow, queue;
  for (const auto& c : cases) {
    const std::string copy = tree.C("OutFiles/SPOOL/" + std::string(c.folder) + "/NAME.ZIP");
    fs::create_directories(tree.C("OutFiles/SPOOL/" + std::string(c.folder)));
    if (c.copy) test::WriteFile(copy, "bytes");
    if (std::string_view(c.reference) == "flow") flow += "^" + copy + "\r\n";
    if (std::string_view(c.reference) == "flow-sent") flow += "~" + copy + "\r\n";
    if (std::string_view(c.reference) == "queue")
      queue += CheckedLine({tree.C("Outbound/00ea0008.flo"), "^" + copy});
  }
  test::WriteFile(tree.C("Outbound/00ea0007.flo"), flow);
  test::WriteFile(tree.dir.Sub("QUILFLOW.QUE"), queue);
  ASSERT_EQ(test::RunQuilOnce(tree), 0);
  for (const auto& c : cases)
    EXPECT_EQ(fs::exists(tree.C("OutFiles/SPOOL/" + std::string(c.folder))), c.kept) << c.folder;
}

// A passthrough file goes from its directory once every link has its own
// copy; with no spool for it (a file in the spool's way) it stays, as the
// links are sent it from there.
TEST(SpoolRun, APassthroughFileGoesOnceEveryLinkHasItsCopy) {
  for (bool spool : {true, false}) {
    SCOPED_TRACE(spool ? "spool" : "no spool");
    BbsTree tree(0, 0, /*binkley=*/true);
    if (!spool) test::WriteFile(tree.C("OutFiles/SPOOL"), "in the way");
    std::string cfg = ReadFile(tree.dir.Sub("QUIL.CFG"));
    cfg += "1:234/8 PW8 -\r\n";  // FIDONEWS, the last area, gets a second downlink
    test::WriteFile(tree.dir.Sub("QUIL.CFG"), cfg);
    tree.Receive("TK000001.TIC", "FIDONEWS", "NEWS.TXT", "this week's news");
    ASSERT_EQ(test::RunQuilOnce(tree), 0);
    EXPECT_EQ(test::Exists(tree.C("Pass/FidoNews/NEWS.TXT")), !spool);
    for (const char* flow : {"00ea0007.flo", "00ea0008.flo"}) {
      const std::vector<Queued> entries = Entries(tree.C("Outbound/" + std::string(flow)));
      ASSERT_EQ(entries.size(), 1u) << flow;
      EXPECT_EQ(ReadFile(entries[0].file.substr(spool ? 1 : 0)), "this week's news") << flow;
    }
  }
}

// ---------------------------------------------------------------- kills

// A batch for three downlinks: new files, passthrough files and newer
// versions of names queued by an earlier run (every fifth file), every
// file's bytes its own.
struct SpoolBatch {
  std::map<std::string, std::string> bytesOf;  // file name -> the received bytes

  SpoolBatch(const BbsTree& tree, int count) {
    // The earlier run: the older versions, queued to every link.
    for (int i = 1; i < count; i += 5) {
      char tic[24], file[24];
      std::snprintf(tic, sizeof tic, "TK9%05d.TIC", i);
      std::snprintf(file, sizeof file, "F%07d.ZIP", i);
      tree.Receive(tic, "UTILS", file, "older " + std::to_string(i));
    }
    EXPECT_EQ(test::RunQuilOnce(tree), 0);
    for (int i = 1; i < count; i += 5) {
      char file[24];
      std::snprintf(file, sizeof file, "F%07d.ZIP", i);
      const std::string placed = tree.C("Wc30/Files/Util/" + std::string(file));
      fs::last_write_time(placed, fs::last_write_time(placed) - std::chrono::hours(24 * 30));
    }
    for (int i = 0; i < count; ++i) {
      char tic[24], file[24];
      std::snprintf(tic, sizeof tic, "TK%06d.TIC", i);
      std::snprintf(file, sizeof file, "F%07d.ZIP", i);
      const char* area = i % 10 == 0 ? "FIDONEWS" : "UTILS";
      std::string bytes = "received file " + std::to_string(i) + std::string(i % 97 * 50, 'x');
      tree.Receive(tic, area, file, bytes);
      bytesOf[file] = bytes;
    }
  }
};

void UseThreeDownlinks(const BbsTree& tree) {
  std::string cfg = ReadFile(tree.dir.Sub("QUIL.CFG"));
  const std::string one = "1:234/7 PW7 -\r\n";
  for (std::size_t at = cfg.find(one); at != std::string::npos; at = cfg.find(one, at + 1)) {
    cfg.insert(at + one.size(), "1:234/8 PW8 -\r\n1:234/9 PW9 -\r\n");
    at += one.size();
  }
  test::WriteFile(tree.dir.Sub("QUIL.CFG"), cfg);
}

// Killed at a random moment and run again: every link has every file
// queued once, the newest version of its name (older ones taken off the
// queue), from a spool copy of the bytes received, whose TIC's CRC
// matches; no spool folder is left that no flow line names, and no
// control or passthrough file.
TEST(SpoolRun, AKilledRunQueuesEachCopyOnceAndLeavesNoStrayCopy) {
  constexpr int kTics = 200;
  std::mt19937 random(27);
  for (int round = 0; round < 4; ++round) {
    const int killAtMs = 40 + static_cast<int>(random() % 400);
    SCOPED_TRACE("killed after " + std::to_string(killAtMs) + " ms");
    BbsTree tree(0, 0, /*binkley=*/true);
    UseThreeDownlinks(tree);
    SpoolBatch batch(tree, kTics);
    {
      QuilProcess quil(tree.Root(), tree.Environment());
      std::this_thread::sleep_for(std::chrono::milliseconds(killAtMs));
      quil.Signal(SIGKILL);
      static_cast<void>(quil.Wait());
    }
    ASSERT_EQ(test::RunQuilOnce(tree), 0);

    std::set<std::string> named;
    for (const char* flow : {"00ea0007.flo", "00ea0008.flo", "00ea0009.flo"}) {
      std::map<std::string, int> queued;
      for (const Queued& e : Entries(tree.C("Outbound/" + std::string(flow)))) {
        ASSERT_TRUE(e.file.starts_with("^")) << e.file;
        const std::string path = e.file.substr(1);
        const std::string name = JustFileName(path);
        ++queued[name];
        EXPECT_EQ(ReadFile(path), batch.bytesOf[name]) << path;
        EXPECT_EQ(CrcLine(e.control), Crc(batch.bytesOf[name])) << e.control;
        named.insert(fs::path(path).parent_path().string());
      }
      EXPECT_EQ(queued.size(), batch.bytesOf.size()) << flow;
      for (const auto& [name, n] : queued) EXPECT_EQ(n, 1) << flow << " " << name;
    }
    for (const std::string& folder : SpoolFolders(tree)) EXPECT_EQ(named.count(folder), 1u) << folder;
    // Nothing left behind: no control file, no passthrough file.
    for (const char* dir : {"In", "Pass/FidoNews"})
      for (const auto& e : fs::directory_iterator(tree.C(dir)))
        EXPECT_EQ(e.path().filename(), ".keep") << e.path();
  }
}

}  // namespace
}  // namespace quil
