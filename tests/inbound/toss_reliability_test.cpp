// Reliability of whole runs: a run killed (SIGKILL) at several moments of a
// batch of a few hundred TICs and followed by a normal run loses nothing
// and leaves the table sound or reported as not closed properly; a stop
// signal ends a run between two control files with the table closed; two
// runs with different node numbers share one ALLFILES.
#include <gtest/gtest.h>
#include <unistd.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "isam/create.h"
#include "isam/engine.h"
#include "isam/format.h"
#include "run/checked_lines.h"
#include "tests/inbound/toss_tree.h"
#include "tests/wildcat/wctools_support.h"
#include "text/pictures.h"
#include "text/strings.h"

namespace quil {
namespace {

using test::BbsTree;
using test::QuilProcess;
using test::ReadFile;
namespace fs = std::filesystem;

// The engine's answer to an open of the tree's table: 0, or its code.
int OpenCode(const BbsTree& tree) {
  platform::FileSystem files{platform::Environment{}};
  isam::Engine engine(files);
  engine.IsamStartup(0, isam::kMinimumFrames | 5000, 0).Ignore();
  isam::IsamFileSet set = nullptr;
  engine.IsamOpen(set, tree.Base(), {}).Ignore();
  int code = engine.IsamStatusCode;
  if (engine.IsamStatusOk) engine.IsamClose(set).Ignore();
  engine.IsamShutdown().Ignore();
  return code;
}

std::size_t LogCount(const BbsTree& tree, std::string_view text) {
  std::string log = ReadFile(tree.dir.Sub("QUIL.LOG"));
  std::size_t n = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

// A batch of received files: new ones in both areas, passthrough ones, and
// newer copies of files whose older copies lie in area 1. Every file's
// contents are unique, so each can be followed wherever it goes.
struct Batch {
  std::vector<std::string> contents;  // every file of the tree, old copies included
  std::vector<std::string> tics;

  Batch(const BbsTree& tree, int count) {
    for (int i = 0; i < count; ++i) {
      char tic[24], file[24];
      std::snprintf(tic, sizeof tic, "TK%06d.TIC", i);
      std::snprintf(file, sizeof file, "F%07d.ZIP", i);
      const char* area = i % 10 == 0 ? "FIDONEWS" : i % 3 == 0 ? "NODES" : "UTILS";
      std::string bytes = "received file " + std::to_string(i) + std::string(i % 97 * 50, 'x');
      if (i % 7 == 1 && std::string_view(area) == "UTILS") {
        std::string old = "older copy " + std::to_string(i);
        test::WriteFile(tree.C("Wc30/Files/Util/" + std::string(file)), old);
        platform::FileSystem files{platform::Environment{}};
        EXPECT_TRUE(files.SetDosTime(tree.C("Wc30/Files/Util/" + std::string(file)), PackDosDateTime(DateTime{2001, 1, 1})).ok());
        contents.push_back(old);
      }
      tree.Receive(tic, area, file, bytes);
      contents.push_back(bytes);
      tics.push_back(tic);
    }
  }

  // Every file lies in exactly one place; every TIC is waiting, renamed to
  // BFF or gone, and a gone one has taken its file out of INFILES.
  void ExpectNothingLost(const BbsTree& tree) const {
    std::map<std::string, int> seen;
    for (const char* dir : {"In", "Wc30/Files/Util", "Wc30/Files/NodeList", "Pass/FidoNews", "OldFiles"}) {
      for (const auto& e : fs::directory_iterator(tree.C(dir))) {
        std::string name = e.path().filename().string();
        EXPECT_FALSE(name.rfind(".quil-", 0) == 0) << "a temporary copy was left: " << e.path();
        if (name.size() > 4 && (name.ends_with(".TIC") || name.ends_with(".BFF"))) continue;
        ++seen[ReadFile(e.path().string())];
      }
    }
    // A passthrough file passed on lies only in its links' spool copies.
    std::set<std::string> spooled;
    if (fs::exists(tree.C("OutFiles/SPOOL")))
      for (const auto& e : fs::recursive_directory_iterator(tree.C("OutFiles/SPOOL")))
        if (e.is_regular_file()) spooled.insert(ReadFile(e.path().string()));
    for (const std::string& c : contents) EXPECT_EQ(seen[c] != 0 ? seen[c] : int(spooled.count(c)), 1) << c.substr(0, 20);
    for (std::size_t i = 0; i < tics.size(); ++i) {
      std::string stem = tics[i].substr(0, 8);
      int places = test::Exists(tree.In(stem + ".TIC")) + test::Exists(tree.In(stem + ".BFF"));
      EXPECT_LE(places, 1) << stem;
    }
  }
};

// Polls `condition` until it holds, for at most half a minute.
template <typename Condition>
bool WaitUntil(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// True while process `pid` sleeps in the system's sleep call (nanosleep or
// clock_nanosleep), as its /proc entry shows.
bool Asleep(pid_t pid) {
  if (pid <= 0) return false;
  std::istringstream call(ReadFile("/proc/" + std::to_string(pid) + "/syscall"));
  long number = -1;
  call >> number;
  return number == SYS_nanosleep || number == SYS_clock_nanosleep;
}

// Waits until the log tells of the n-th TIC (or the run ends).
void WaitForTic(QuilProcess& quil, const BbsTree& tree, std::size_t n) {
  for (int waited = 0; waited < 30000 && quil.Running(); ++waited) {
    if (LogCount(tree, " Start Processing : ") >= n) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The checker's problems are at most those of one record whose add the
// kill cut short: the journal undoes the one engine call it interrupted,
// not the calls of the add that went before (a record without its keys).
bool AtMostOneUnfinishedAdd(const std::string& output) {
  std::set<std::string> records;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, std::regex(R"(data: no key-1 entry names the record\(s\) (\d+))")) ||
        std::regex_match(line, m, std::regex(R"(key \d: record (\d+) \(.*\) lacks its entry [0-9a-f]+)")))
      records.insert(m[1]);
    else
      return false;
  }
  return records.size() <= 1;
}

void KillAndRecover(std::uint8_t fileDbMode, std::size_t killAtTic, int extraDelayMs) {
  BbsTree tree(fileDbMode);
  Batch batch(tree, 240);
  {
    QuilProcess quil(tree.Root(), tree.Environment());
    WaitForTic(quil, tree, killAtTic);
    std::this_thread::sleep_for(std::chrono::milliseconds(extraDelayMs));
    quil.Signal(SIGKILL);
    // Killed in the middle of the batch (the last moment may find it done).
    int code = quil.Wait();
    if (killAtTic < 200) {
      EXPECT_EQ(code, 128 + SIGKILL);
    }
  }
  batch.ExpectNothingLost(tree);

  const int reopened = OpenCode(tree);
  const int next = test::RunQuilOnce(tree);
  if (fileDbMode == 2) {
    // The journal undoes the interrupted change: the next run goes on.
    EXPECT_EQ(next, 0);
  } else if (reopened == isam::kIndexOpenOrInUse) {
    // Left in use by the killed run, which the journal names: the next run
    // rebuilds the table and goes on.
    EXPECT_EQ(next, 0);
    EXPECT_NE(ReadFile(tree.dir.Sub("QUIL.LOG")).find(" rebuilt: "), std::string::npos);
  } else {
    EXPECT_EQ(reopened, 0);
    EXPECT_EQ(next, 0);
  }
  batch.ExpectNothingLost(tree);
  if (next == 0 && test::WctoolsAvailable()) {
    test::PythonResult check = test::IsamCheck(tree.Base());
    if (fileDbMode == 2) {
      EXPECT_TRUE(check.status == 0 || AtMostOneUnfinishedAdd(check.output)) << check.output;
    } else {
      EXPECT_EQ(check.status, 0) << check.output;
    }
  }
}

struct KillMoment {
  std::uint8_t fileDbMode;  // 2: journal mode, the interrupted change rolled back
  std::size_t tic;
  int delayMs;
};

void PrintTo(const KillMoment& m, std::ostream* os) {
  *os << "mode " << int{m.fileDbMode} << ", killed at TIC " << m.tic << " + " << m.delayMs << " ms";
}

// One test a moment, so the pairs of runs go side by side.
class AKilledRun : public ::testing::TestWithParam<KillMoment> {};

TEST_P(AKilledRun, LosesNothing) {
  ASSERT_TRUE(test::QuilBinaryBuilt()) << "the quil program is part of the build";
  const KillMoment& m = GetParam();
  KillAndRecover(m.fileDbMode, m.tic, m.delayMs);
}

INSTANTIATE_TEST_SUITE_P(TossReliability, AKilledRun,
                         ::testing::Values(KillMoment{0, 1, 0}, KillMoment{0, 2, 3}, KillMoment{0, 60, 0},
                                           KillMoment{0, 150, 1}, KillMoment{0, 239, 0},
                                           // in journal mode
                                           KillMoment{2, 1, 0}, KillMoment{2, 60, 0}, KillMoment{2, 150, 1}),
                         [](const ::testing::TestParamInfo<KillMoment>& info) {
                           return std::string(info.param.fileDbMode == 2 ? "Journal" : "Plain") + "AtTic" +
                                  std::to_string(info.param.tic) + "Plus" + std::to_string(info.param.delayMs) +
                                  "ms";
                         });

// A table left marked in use by a run of ours that was killed (the journal
// names a process that has ended) is rebuilt by the next run, which then
// goes on with its work; a table marked in use with no such note is some
// other program's and stops the run with exit 4 and the repair to run.
TEST(TossReliability, ATableOurKilledRunLeftInUseIsRebuilt) {
  ASSERT_TRUE(test::QuilBinaryBuilt()) << "the quil program is part of the build";
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  for (bool noted : {true, false}) {
    SCOPED_TRACE(noted ? "our leftover" : "no note of ours");
    BbsTree tree;
    std::string dat = ReadFile(tree.Base() + ".DAT");
    dat[isam::kDataInUse] = 1;
    test::WriteFile(tree.Base() + ".DAT", dat);
    if (noted) test::WriteFile(tree.dir.Sub("QUIL.JNL"), CheckedLine({"O", std::to_string(gone)}));
    const int code = QuilProcess(tree.Root(), tree.Environment()).Wait();
    const std::string log = ReadFile(tree.dir.Sub("QUIL.LOG"));
    if (noted) {
      EXPECT_EQ(code, 0) << log;
      EXPECT_NE(log.find("which has ended"), std::string::npos) << log;
      EXPECT_NE(log.find(" rebuilt: "), std::string::npos) << log;
      EXPECT_EQ(ReadFile(tree.Base() + ".DAT")[isam::kDataInUse], 0);
    } else {
      EXPECT_EQ(code, 4) << log;
      EXPECT_NE(log.find("quildb rebuild"), std::string::npos) << log;
    }
  }
}

// ---------------------------------------------------------------- kills at random moments

// A BINKLEY tree whose echoes go on to three downlinks.
void UseThreeDownlinks(const BbsTree& tree) {
  std::string cfg = ReadFile(tree.dir.Sub("QUIL.CFG"));
  const std::string one = "1:234/7 PW7 -\r\n";
  for (std::size_t at = cfg.find(one); at != std::string::npos; at = cfg.find(one, at + 1)) {
    cfg.insert(at + one.size(), "1:234/8 PW8 -\r\n1:234/9 PW9 -\r\n");
    at += one.size();
  }
  test::WriteFile(tree.dir.Sub("QUIL.CFG"), cfg);
}

std::vector<std::string> FilesIn(const std::string& dir, std::string_view extension) {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (name.size() >= extension.size() && Upper(name.substr(name.size() - extension.size())) == extension)
      found.push_back(e.path().string());
  }
  return found;
}

std::size_t Occurrences(const std::string& text, std::string_view word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// What the pair of runs came to, one line of the printed table.
struct KillRow {
  std::uint8_t mode = 0;
  int killAtMs = 0;
  std::size_t ticsStarted = 0;  // by the killed run
  std::size_t resumed = 0;      // intents the next run finished with the file in place
  std::size_t leftToPass = 0;   // intents whose file was not moved yet
  std::size_t done = 0;         // intents whose control file was already gone
  int nextCode = -1;
};

// Everything the pair should have done, checked on the tree.
void ExpectEveryFileHandledOnce(const BbsTree& tree, std::uint8_t mode, const Batch& batch, std::size_t count) {
  batch.ExpectNothingLost(tree);
  EXPECT_TRUE(FilesIn(tree.C("In"), ".TIC").empty());
  EXPECT_TRUE(FilesIn(tree.C("In"), ".BFF").empty()) << "a file was lost to its control file";
  EXPECT_TRUE(FilesIn(tree.C("Outbound"), ".BSY").empty()) << "a busy flag was left";
  EXPECT_FALSE(test::Exists(tree.dir.Sub("QUIL.JNL")));

  std::vector<std::string> flows;
  for (const std::string& path : FilesIn(tree.C("Outbound"), ".FLO")) flows.push_back(ReadFile(path));
  ASSERT_EQ(flows.size(), 3u);
  std::string packets;
  for (const std::string& path : FilesIn(tree.C("InMail"), ".PKT")) packets += ReadFile(path);
  std::size_t recorded = 0;
  for (std::size_t i = 0; i < count; ++i) {
    char file[24];
    std::snprintf(file, sizeof file, "F%07zu.ZIP", i);
    const bool passthrough = i % 10 == 0;
    recorded += !passthrough;
    for (const std::string& flow : flows)
      EXPECT_EQ(Occurrences(flow, std::string(file) + "\r\n"), 1u) << file << " queued";
    EXPECT_EQ(Occurrences(packets, "Filename: " + std::string(file)), passthrough ? 0u : 1u) << file << " announced";
  }
  if (test::WctoolsAvailable()) {
    test::PythonResult check = test::IsamCheck(tree.Base());
    // In journal mode a kill inside an add leaves the data record of that
    // add without its keys (the engine undoes the one call it cut short);
    // the resumed toss adds the file again, whole.
    if (mode == 2 && check.status != 0) {
      EXPECT_TRUE(AtMostOneUnfinishedAdd(check.output)) << check.output;
    } else {
      EXPECT_EQ(check.status, 0) << check.output;
      EXPECT_NE(check.output.find("ok: " + std::to_string(recorded) + " records"), std::string::npos)
          << check.output;
    }
  }
}

KillRow KillAtRandomAndRunAgain(std::uint8_t mode, int killAtMs) {
  constexpr std::size_t kTics = 300;
  BbsTree tree(mode, 0, /*binkley=*/true);
  UseThreeDownlinks(tree);
  Batch batch(tree, kTics);
  KillRow row;
  row.mode = mode;
  row.killAtMs = killAtMs;
  {
    QuilProcess quil(tree.Root(), tree.Environment());
    std::this_thread::sleep_for(std::chrono::milliseconds(killAtMs));
    quil.Signal(SIGKILL);
    static_cast<void>(quil.Wait());
  }
  row.ticsStarted = LogCount(tree, " Start Processing : ");
  const std::size_t before = LogCount(tree, " is in place");
  row.nextCode = test::RunQuilOnce(tree);
  row.resumed = LogCount(tree, " is in place") - before;
  row.leftToPass = LogCount(tree, " was not moved yet, left to the pass");
  row.done = LogCount(tree, " was done, the intent ends");
  if (row.nextCode == 4 && mode != 2) {
    // The kill left the table marked in use: the run knows it for its own
    // and names the repair, and touched nothing.
    EXPECT_EQ(LogCount(tree, "which has ended"), 1u);
    EXPECT_EQ(LogCount(tree, "quildb rebuild "), 2u);
    batch.ExpectNothingLost(tree);
    return row;
  }
  EXPECT_EQ(row.nextCode, 0);
  ExpectEveryFileHandledOnce(tree, mode, batch, kTics);
  return row;
}

void PrintRow(const KillRow& r) {
  std::printf("| mode | kill at ms | TICs started | resumed in place | not moved yet | already done | next run |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  std::printf("| %u | %d | %zu | %zu | %zu | %zu | %d |\n", r.mode, r.killAtMs, r.ticsStarted, r.resumed,
              r.leftToPass, r.done, r.nextCode);
}

struct RandomKill {
  std::uint8_t mode;
  int killAtMs;
};

void PrintTo(const RandomKill& k, std::ostream* os) {
  *os << "mode " << int{k.mode} << ", killed after " << k.killAtMs << " ms";
}

// Eight moments a mode, drawn from a fixed seed (a failure can be run again
// as it was); every pair tosses the whole batch, so each moment is a test
// of its own and the pairs run side by side.
std::vector<RandomKill> RandomKills() {
  std::mt19937 random(14);
  std::vector<RandomKill> kills;
  for (std::uint8_t mode : {std::uint8_t{0}, std::uint8_t{2}})
    for (int kill = 0; kill < 8; ++kill) kills.push_back({mode, std::uniform_int_distribution<int>(5, 1500)(random)});
  return kills;
}

class KillsAtRandomMoments : public ::testing::TestWithParam<RandomKill> {};

TEST_P(KillsAtRandomMoments, LoseNothingAndQueueEachLinkOnce) {
  ASSERT_TRUE(test::QuilBinaryBuilt()) << "the quil program is part of the build";
  const RandomKill& kill = GetParam();
  SCOPED_TRACE("mode " + std::to_string(kill.mode) + ", killed after " + std::to_string(kill.killAtMs) + " ms");
  PrintRow(KillAtRandomAndRunAgain(kill.mode, kill.killAtMs));
}

INSTANTIATE_TEST_SUITE_P(TossReliability, KillsAtRandomMoments, ::testing::ValuesIn(RandomKills()),
                         [](const ::testing::TestParamInfo<RandomKill>& info) {
                           return "Mode" + std::to_string(info.param.mode) + "KilledAfter" +
                                  std::to_string(info.param.killAtMs) + "ms";
                         });

TEST(TossReliability, AStopSignalEndsTheRunBetweenTwoTicsWithTheTableClosed) {
  ASSERT_TRUE(test::QuilBinaryBuilt()) << "the quil program is part of the build";
  BbsTree tree;
  Batch batch(tree, 200);
  {
    QuilProcess quil(tree.Root(), tree.Environment());
    WaitForTic(quil, tree, 50);
    quil.Signal(SIGTERM);
    EXPECT_EQ(quil.Wait(), 128 + SIGTERM);
  }
  EXPECT_EQ(LogCount(tree, "    * Signal 15 received - the run ends before the next control file"), 1u);
  const std::size_t started = LogCount(tree, " Start Processing : ");
  EXPECT_LT(started, 200u);
  EXPECT_EQ(LogCount(tree, " Finished processing : "), started);  // no TIC cut in half
  EXPECT_EQ(OpenCode(tree), 0);                                    // closed properly
  batch.ExpectNothingLost(tree);

  EXPECT_EQ(test::RunQuilOnce(tree), 0);
  EXPECT_EQ(LogCount(tree, " Start Processing : "), 200u);
  batch.ExpectNothingLost(tree);
  for (const std::string& tic : batch.tics) EXPECT_FALSE(test::Exists(tree.In(tic))) << tic;
  if (test::WctoolsAvailable()) {
    test::PythonResult check = test::IsamCheck(tree.Base());
    EXPECT_EQ(check.status, 0) << check.output;
  }
}

TEST(TossReliability, TwoRunsOfDifferentNodesShareOneFileDatabase) {
  ASSERT_TRUE(test::QuilBinaryBuilt()) << "the quil program is part of the build";
  // Two BBS trees (two QUIL.CFG, two INFILES) whose MAKEWILD.DAT name one
  // ALLFILES: the second tree's database directory is the first one's.
  BbsTree first(0, 2), second(0, 2);
  test::MakeWildFields fields;
  fields.networkType = 2;
  fields.fileDbPath = first.C("Wc30/Db") + "/";
  test::WriteFile(first.C("Wc30/MAKEWILD.DAT"), test::MakeWildBytes(fields));
  test::WriteFile(second.C("Wc30/MAKEWILD.DAT"), test::MakeWildBytes(fields));
  for (int i = 0; i < 150; ++i) {
    char tic[24], a[24], b[24];
    std::snprintf(tic, sizeof tic, "TK%06d.TIC", i);
    std::snprintf(a, sizeof a, "A%07d.ZIP", i);
    std::snprintf(b, sizeof b, "B%07d.ZIP", i);
    first.Receive(tic, i % 2 ? "UTILS" : "NODES", a, "first " + std::to_string(i));
    second.Receive(tic, i % 2 ? "UTILS" : "NODES", b, "second " + std::to_string(i));
  }
  QuilProcess one(first.Root(), first.Environment("3"));
  QuilProcess two(second.Root(), second.Environment("4"));
  EXPECT_EQ(one.Wait(), 0);
  EXPECT_EQ(two.Wait(), 0);
  if (test::WctoolsAvailable()) {
    test::PythonResult check = test::IsamCheck(first.Base());
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_NE(check.output.find("ok: 300 records"), std::string::npos) << check.output;
  }
}

TEST(TossReliability, AStopSignalEndsALockWaitAtOnce) {
  ASSERT_TRUE(test::QuilBinaryBuilt()) << "the quil program is part of the build";
  QUIL_REQUIRE_WCTOOLS();
  BbsTree tree(0, 2);
  tree.Receive("TK000001.TIC", "UTILS", "WAITS.ZIP", "waits for the lock");
  {
    // Open the table once, so its dialog file has the shared layout.
    QuilProcess empty(tree.Root(), tree.Environment());
    ASSERT_EQ(empty.Wait(), 0);
  }
  tree.Receive("TK000002.TIC", "UTILS", "LOCKED.ZIP", "meets another node's lock");
  // Another node (station 5) holds the write lock for a long while, and
  // says so by a file once it has it.
  const std::string held = tree.dir.Sub("held");
  pid_t holder = fork();
  if (holder == 0) {
    std::string program = "import time\nfrom wctools.locks import station_lock\nwith station_lock(" +
                          test::PyPath(tree.Base()) + ", 'write', station=5):\n    open(" + test::PyPath(held) +
                          ", 'w').close()\n    time.sleep(120)\n";
    setenv("PYTHONPATH", test::WctoolsDir().c_str(), 1);
    execlp("python3", "python3", "-c", program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_TRUE(WaitUntil([&] { return test::Exists(held); })) << "the other node never took the lock";
  QuilProcess quil(tree.Root(), tree.Environment());
  // The run sleeps only between two tries of a lock: asleep, it waits for
  // the write lock.
  ASSERT_TRUE(WaitUntil([&] { return Asleep(quil.Pid()); })) << "the run never waited for the lock";
  auto signalled = std::chrono::steady_clock::now();
  quil.Signal(SIGTERM);
  EXPECT_EQ(quil.Wait(), 128 + SIGTERM);
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(3));
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(LogCount(tree, "    * Signal 15 received while waiting for a lock"), 1u);
  EXPECT_EQ(OpenCode(tree), 0);  // closed properly, its locks released
}

}  // namespace
}  // namespace quil
