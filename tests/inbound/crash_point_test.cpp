// Crash points: a run killed right before its n-th call that changes a
// file (an open for writing, write, pwrite, fsync, syncfs, ftruncate,
// unlink, rename, link), then a run that resumes. A library loaded into the
// program (tests/support/preload) counts the calls and kills at the chosen
// one, so the product has no path of its own for it. After every pair:
// the table is sound to the independent checker and holds each file once,
// every forwarded file is in every link's queue once, every packet in
// INMAIL is whole and no file is announced under two MSGIDs.
//
// The suite runs a sample of the points of each set-up; QUIL_CRASH_SWEEP=all
// runs every one and prints the figures (QUIL_CRASH_JOBS pairs at a time).
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "tests/announce/fts_packet_reader.h"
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

struct Layout {
  const char* name;
  std::uint8_t fileDbMode;
  bool binkley;
};

void PrintTo(const Layout& l, std::ostream* os) { *os << l.name; }

constexpr Layout kLayouts[] = {{"BinkleyMode0", 0, true}, {"BinkleyMode2", 2, true}, {"FidoMode0", 0, false}};

// The batch: files for both areas, passthrough ones, a newer copy of a
// recorded file and one of a file area 1 holds unrecorded. Index i is file
// C000000i.ZIP; every third from 0 is a passthrough (not recorded, not
// announced).
constexpr int kFiles = 7;
bool Passthrough(int i) { return i % 3 == 0; }

std::string FileName(int i) { return "C" + std::string(6, '0') + std::to_string(i) + ".ZIP"; }

std::string Contents(int i) { return "crash point file " + std::to_string(i) + std::string(i * 300, 'x'); }

// The tree of one pair: the echoes go on to two downlinks, 1:234/7 and 8.
void MakeBatch(const BbsTree& tree) {
  std::string cfg = ReadFile(tree.dir.Sub("QUIL.CFG"));
  const std::string one = "1:234/7 PW7 -\r\n";
  for (std::size_t at = cfg.find(one); at != std::string::npos; at = cfg.find(one, at + 1)) {
    cfg.insert(at + one.size(), "1:234/8 PW8 -\r\n");
    at += one.size();
  }
  test::WriteFile(tree.dir.Sub("QUIL.CFG"), cfg);
  // File 1 is in the table already, recorded days before, so that its toss
  // is an update that changes its date key; a file of area 1 that the
  // table does not know is replaced on disk.
  tree.Receive("TC000001.TIC", "UTILS", FileName(1), "older copy, recorded");
  std::vector<std::string> earlier = tree.Environment();
  for (std::string& e : earlier)
    if (e.starts_with("QUIL_CLOCK=")) e = "QUIL_CLOCK=2024-02-20T09:00:00";
  EXPECT_EQ(QuilProcess(tree.Root(), earlier).Wait(), 0) << ReadFile(tree.dir.Sub("QUIL.LOG"));
  for (const char* dir : {"Outbound", "Mail", "InMail"})
    for (const auto& e : fs::directory_iterator(tree.C(dir)))
      if (e.path().filename() != ".keep") fs::remove_all(e.path());
  fs::remove(tree.dir.Sub("QUIL.LOG"));
  const std::string unrecorded = tree.C("Wc30/Files/Util/" + FileName(5));
  test::WriteFile(unrecorded, "older copy, on disk only");
  platform::FileSystem files{platform::Environment{}};
  EXPECT_TRUE(files.SetDosTime(unrecorded, PackDosDateTime(DateTime{2001, 1, 1})).ok());
  for (int i = 0; i < kFiles; ++i) {
    const char* area = Passthrough(i) ? "FIDONEWS" : i % 2 ? "UTILS" : "NODES";
    tree.Receive("TC00000" + std::to_string(i) + ".TIC", area, FileName(i), Contents(i));
  }
}

std::string Preload() { return std::string(QUIL_BINARY_DIR) + "/libquil_crash_points.so"; }

std::vector<std::string> CrashEnvironment(const BbsTree& tree, const std::vector<std::string>& extra) {
  std::vector<std::string> env = tree.Environment();
  env.push_back("LD_PRELOAD=" + Preload());
  // A sanitizer build's runtime would refuse to come second.
  env.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

// The base name of a queued path, in upper case: flow lines of any prefix
// and spelling, attach subjects.
std::string Leaf(std::string path) {
  while (!path.empty() && (path.back() == '\r' || path.back() == ' ')) path.pop_back();
  if (!path.empty() && std::string_view("^#~@-!").find(path[0]) != std::string_view::npos) path.erase(0, 1);
  const std::size_t slash = path.find_last_of("/\\");
  return Upper(slash == std::string::npos ? path : path.substr(slash + 1));
}

// Each link's queued file names with their counts: flow files by their
// node, attach messages by their destination.
std::map<std::string, std::map<std::string, int>> Queues(const BbsTree& tree, bool binkley) {
  std::map<std::string, std::map<std::string, int>> queues;
  if (binkley) {
    for (const std::string& name : Names(tree.C("Outbound"))) {
      const std::string upper = Upper(name);
      if (upper.size() != 12 || !upper.ends_with("LO")) continue;
      std::istringstream lines(ReadFile(tree.C("Outbound/" + name)));
      for (std::string line; std::getline(lines, line);)
        if (!line.empty()) ++queues[upper.substr(0, 8)][Leaf(line)];
    }
    return queues;
  }
  for (const std::string& name : Names(tree.C("Mail"))) {
    if (!Upper(name).ends_with(".MSG")) continue;
    const std::string bytes = ReadFile(tree.C("Mail/" + name));
    if (bytes.size() < 190) {
      ++queues["cut messages"][name];
      continue;
    }
    auto word = [&](std::size_t at) {
      return std::to_string(static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    const std::string link = word(174) + "/" + word(166);
    std::istringstream subject(std::string(bytes.c_str() + 72, strnlen(bytes.c_str() + 72, 72)));
    for (std::string word; subject >> word;) ++queues[link][Leaf(word)];
  }
  return queues;
}

// What one pair came to. Each count is 0 when all is well.
struct PairFigures {
  long point = 0;
  bool killed = false;          // the point was reached
  int resumeCode = -1;
  bool keyless = false;         // a record without its keys
  bool recordedTwice = false;   // the table holds more records than files
  bool damaged = false;         // any other fault the checker finds
  int cutPackets = 0;           // a packet in INMAIL that is not whole, or a leftover
  int doubleAnnouncements = 0;  // files announced under two MSGIDs
  int repostedMessages = 0;     // a MSGID in two packets (the tosser drops the second)
  int queueFaults = 0;          // a forwarded file not once in a link's queue
  int lostFiles = 0;            // a received file not exactly once in place
  std::string notes;

  bool Sound() const {
    return resumeCode == 0 && !keyless && !recordedTwice && !damaged && cutPackets == 0 &&
           doubleAnnouncements == 0 && queueFaults == 0 && lostFiles == 0;
  }
};

void CheckTable(const BbsTree& tree, PairFigures& f) {
  if (!test::WctoolsAvailable()) return;
  const test::PythonResult check = test::IsamCheck(tree.Base());
  int recorded = 0;
  for (int i = 0; i < kFiles; ++i) recorded += !Passthrough(i);
  if (check.status == 0 && check.output.find("ok: " + std::to_string(recorded) + " records") != std::string::npos)
    return;
  f.notes += check.output;
  std::smatch m;
  if (check.output.find("no key-1 entry") != std::string::npos || check.output.find("lacks its entry") != std::string::npos)
    f.keyless = true;
  else if (std::regex_search(check.output, m, std::regex(R"(ok: (\d+) records)")) && std::stoi(m[1]) > recorded)
    f.recordedTwice = true;
  else
    f.damaged = true;
}

void CheckQueues(const BbsTree& tree, bool binkley, PairFigures& f) {
  const auto queues = Queues(tree, binkley);
  const std::set<std::string> links = binkley ? std::set<std::string>{"00EA0007", "00EA0008"}
                                              : std::set<std::string>{"234/7", "234/8"};
  for (const auto& [link, files] : queues) {
    if (links.count(link) == 0) {
      ++f.queueFaults;
      f.notes += "a queue for " + link + "\n";
    }
  }
  for (const std::string& link : links) {
    const auto found = queues.find(link);
    for (int i = 0; i < kFiles; ++i) {
      const int n = found == queues.end() ? 0 : found->second.count(FileName(i)) ? found->second.at(FileName(i)) : 0;
      if (n != 1) {
        ++f.queueFaults;
        f.notes += FileName(i) + " queued " + std::to_string(n) + " times for " + link + "\n";
      }
    }
  }
}

void CheckPackets(const BbsTree& tree, PairFigures& f) {
  std::map<std::string, std::set<std::string>> msgidsByFile;
  std::map<std::string, int> packetsByMsgid;
  for (const std::string& name : Names(tree.C("InMail"))) {
    if (name == ".keep") continue;
    const std::string bytes = ReadFile(tree.C("InMail/" + name));
    test::PacketSeen packet;
    const std::string fault = Upper(name).ends_with(".PKT") ? test::ReadFtsPacket(bytes, packet) : "not a packet";
    if (!fault.empty()) {
      ++f.cutPackets;
      f.notes += name + ": " + fault + "\n";
      continue;
    }
    for (const test::PackedMessageSeen& message : packet.messages) {
      std::smatch id;
      if (!std::regex_search(message.text, id, std::regex("\x01MSGID: [^ ]+ ([0-9a-f]{8})\r"))) continue;
      ++packetsByMsgid[id[1]];
      const std::regex file("Filename: ([A-Z0-9.]+)");
      for (auto it = std::sregex_iterator(message.text.begin(), message.text.end(), file);
           it != std::sregex_iterator(); ++it)
        msgidsByFile[(*it)[1]].insert(id[1]);
    }
  }
  for (int i = 0; i < kFiles; ++i) {
    const std::size_t ids = msgidsByFile.count(FileName(i)) ? msgidsByFile[FileName(i)].size() : 0;
    if (ids > 1) ++f.doubleAnnouncements;
    if (ids != (Passthrough(i) ? 0u : 1u)) f.notes += FileName(i) + " announced under " + std::to_string(ids) + " MSGIDs\n";
    if (!Passthrough(i) && ids == 0) ++f.lostFiles;
  }
  for (const auto& [id, packets] : packetsByMsgid) f.repostedMessages += packets - 1;
}

void CheckFiles(const BbsTree& tree, PairFigures& f) {
  std::map<std::string, int> seen;
  for (const char* dir : {"In", "Wc30/Files/Util", "Wc30/Files/NodeList", "Pass/FidoNews", "OldFiles"})
    for (const std::string& name : Names(tree.C(dir))) {
      if (name.rfind(".quil-", 0) == 0 || Upper(name).ends_with(".TIC") || Upper(name).ends_with(".BFF")) {
        ++f.lostFiles;
        f.notes += std::string(dir) + "/" + name + " left\n";
      }
      ++seen[ReadFile(tree.C(std::string(dir) + "/" + name))];
    }
  // A passthrough file leaves its directory once every link has its spool
  // copy: it then lies in the spool instead.
  std::map<std::string, int> spooled;
  if (std::filesystem::exists(tree.C("OutFiles/SPOOL")))
    for (const auto& folder : std::filesystem::directory_iterator(tree.C("OutFiles/SPOOL")))
      for (const auto& copy : std::filesystem::directory_iterator(folder.path()))
        ++spooled[ReadFile(copy.path().string())];
  for (int i = 0; i < kFiles; ++i)
    if (seen[Contents(i)] != 1 && !(Passthrough(i) && seen[Contents(i)] == 0 && spooled[Contents(i)] > 0)) {
      ++f.lostFiles;
      f.notes += FileName(i) + " lies in " + std::to_string(seen[Contents(i)]) + " places\n";
    }
  for (const std::string& name : Names(tree.C("Outbound")))
    if (Upper(name).ends_with(".BSY")) {
      ++f.queueFaults;
      f.notes += "busy flag " + name + " left\n";
    }
}

// The number of crash points a whole, unkilled run of the set-up passes.
long CountPoints(const Layout& s) {
  BbsTree tree(s.fileDbMode, 0, s.binkley);
  MakeBatch(tree);
  const std::string tally = tree.dir.Sub("tally");
  QuilProcess quil(tree.Root(), CrashEnvironment(tree, {"QUIL_CRASH_TALLY=" + tally}));
  EXPECT_EQ(quil.Wait(), 0) << ReadFile(tree.dir.Sub("QUIL.LOG"));
  return std::atol(ReadFile(tally).c_str());
}

PairFigures KillAtPointAndResume(const Layout& s, long point) {
  PairFigures f;
  f.point = point;
  BbsTree tree(s.fileDbMode, 0, s.binkley);
  MakeBatch(tree);
  {
    QuilProcess quil(tree.Root(), CrashEnvironment(tree, {"QUIL_CRASH_AT=" + std::to_string(point)}));
    f.killed = quil.Wait() == 128 + SIGKILL;
  }
  f.resumeCode = test::RunQuilOnce(tree);
  if (f.resumeCode != 0) f.notes += ReadFile(tree.dir.Sub("QUIL.LOG"));
  CheckTable(tree, f);
  CheckQueues(tree, s.binkley, f);
  CheckPackets(tree, f);
  CheckFiles(tree, f);
  return f;
}

// The points a run of this kind takes: all of them, or a sample spread
// over the run (its first, one near its last, and every stride-th between,
// from an offset that differs per set-up).
std::vector<long> Points(long total, std::size_t setUp) {
  std::vector<long> points;
  const char* sweep = std::getenv("QUIL_CRASH_SWEEP");
  if (sweep != nullptr && std::string_view(sweep) == "all") {
    for (long p = 1; p <= total; ++p) points.push_back(p);
    return points;
  }
  // A run's count of calls varies by a few from one run to the next (how
  // many lock retries, which clean-up finds something): the sample ends a
  // twentieth before the counted last call, so each of its points is met.
  const long last = total - std::max<long>(1, total / 20);
  const long stride = std::max<long>(1, last / 12);
  points.push_back(1);
  for (long p = 2 + static_cast<long>(setUp) * 3 % stride; p < last; p += stride) points.push_back(p);
  points.push_back(last);
  return points;
}

class CrashPoints : public ::testing::TestWithParam<Layout> {};

TEST_P(CrashPoints, EveryPairEndsSoundQueuedOnceAndAnnouncedOnce) {
  ASSERT_TRUE(test::QuilBinaryBuilt()) << "the quil program is part of the build";
  ASSERT_TRUE(test::Exists(Preload())) << "the crash-point library is part of the build";
  QUIL_REQUIRE_WCTOOLS();
  const Layout& s = GetParam();
  const long total = CountPoints(s);
  ASSERT_GT(total, 50) << "the library counted no calls of the program";
  std::size_t index = 0;
  while (std::string_view(kLayouts[index].name) != s.name) ++index;
  const std::vector<long> points = Points(total, index);

  const char* jobsText = std::getenv("QUIL_CRASH_JOBS");
  const int jobs = std::max(1, jobsText ? std::atoi(jobsText) : 2);
  std::vector<PairFigures> figures(points.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int j = 0; j < jobs; ++j)
    workers.emplace_back([&] {
      for (std::size_t i; (i = next++) < points.size();) figures[i] = KillAtPointAndResume(s, points[i]);
    });
  for (std::thread& w : workers) w.join();

  PairFigures sum;
  int pairs = 0, killed = 0, failedResumes = 0, keyless = 0, twice = 0, damaged = 0;
  for (const PairFigures& f : figures) {
    ++pairs;
    killed += f.killed;
    failedResumes += f.resumeCode != 0;
    keyless += f.keyless;
    twice += f.recordedTwice;
    damaged += f.damaged;
    sum.cutPackets += f.cutPackets;
    sum.doubleAnnouncements += f.doubleAnnouncements;
    sum.repostedMessages += f.repostedMessages;
    sum.queueFaults += f.queueFaults;
    sum.lostFiles += f.lostFiles;
    EXPECT_TRUE(f.Sound()) << s.name << ", killed before call " << f.point << " of " << total << ":\n" << f.notes;
  }
  // The number of such calls varies a little from one run to the next, so
  // a point near the end may not be reached.
  EXPECT_GE(killed * 10, pairs * 9) << "the library killed too few of the runs";
  std::printf("| set-up | points | pairs | killed | resume failed | keyless | recorded twice | damaged | "
              "cut packets | announced twice | re-posted under its MSGID | queue faults | files lost |\n");
  std::printf("| %s | %ld | %d | %d | %d | %d | %d | %d | %d | %d | %d | %d | %d |\n", s.name, total, pairs, killed,
              failedResumes, keyless, twice, damaged, sum.cutPackets,
              sum.doubleAnnouncements, sum.repostedMessages, sum.queueFaults, sum.lostFiles);
}

INSTANTIATE_TEST_SUITE_P(CrashPoints, CrashPoints, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quil
