// Random and mutated TIC files through ProcessInboundTics on a temporary
// tree: no crash, no fatal stop, every TIC disposed of, and nothing outside
// INFILES touched, whatever the TICs name.
//
// QUIL_FUZZ_ITERATIONS and QUIL_FUZZ_SEED make longer or other runs:
//   QUIL_FUZZ_ITERATIONS=20000 QUIL_FUZZ_SEED=5 test_system --gtest_filter='TicFuzz*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "inbound/process_tics.h"
#include "tests/inbound/inbound_fixture.h"
#include "text/strings.h"

namespace quil {
namespace {

namespace fs = std::filesystem;
using test::InboundFixture;

unsigned long EnvNumber(const char* name, unsigned long fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::strtoul(value, nullptr, 10) : fallback;
}

// Every file under `root` except INFILES and the log, with its contents.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(entry.path(), root).string();
    if (rel == "in" || rel.rfind("in/", 0) == 0 || rel == "QUIL.LOG") continue;
    files[rel] = entry.is_regular_file() ? test::ReadFile(entry.path().string()) : "<dir>";
  }
  return files;
}

class TicGenerator {
 public:
  explicit TicGenerator(unsigned long seed) : random_(seed) {}

  std::string Name() {
    static const char* kStems[] = {"TK", "WI", "wi", "TK0", "X", "WIN"};
    return Pick(kStems) + std::to_string(Below(100000)) + (Below(4) == 0 ? ".tic" : ".TIC");
  }

  std::string Tic() {
    std::string text;
    switch (Below(4)) {
      case 0: text = RandomBytes(Below(600)); break;
      default: text = Mutate(Structured()); break;
    }
    return text;
  }

 private:
  std::mt19937_64 random_;

  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(random_() % n); }
  template <std::size_t N>
  std::string Pick(const char* const (&items)[N]) { return items[Below(N)]; }

  std::string RandomBytes(std::size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(Below(256));
    return s;
  }

  std::string Value() {
    static const char* kValues[] = {
        "FOO.ZIP", "foo.zip", "../SENTINEL.TXT", "..\\SENTINEL.TXT", "/etc/passwd", "..", ".",
        "C:\\", "", "in", "QUIL.LOG", "QUIL.CFG", "..\\..\\..\\..\\x", "out/KEEP.ZIP",
        "other/KEEP.ZIP", "C:..", "UTILS", "CHECKED", "1:234/6", "234/6", "234/8", "1:234/7",
        "SECRET", "secret", "PW8", "0", "00000000", "FFFFFFFF", "1:234/6 X",
    };
    if (Below(5) == 0) return RandomBytes(Below(300));
    return Pick(kValues);
  }

  std::string Structured() {
    static const char* kKeywords[] = {"Area ", "ORIGIN ", "From ", "File ", "desc ", "CRC ", "Path ",
                                      "SEENBY ", "Pw ", "AREA:", "FILE", "", "Created by QUIL v3.51"};
    std::string text = "Area UTILS\r\nFrom 1:234/6\r\nFile FOO.ZIP\r\nPw SECRET\r\n";
    std::size_t lines = Below(12);
    if (Below(20) == 0) lines = 500 + Below(2000);  // many PATH and SEENBY lines
    for (std::size_t i = 0; i < lines; ++i) {
      std::string keyword = lines > 100 ? (Below(2) ? "SEENBY " : "PATH ") : Pick(kKeywords);
      text += keyword + Value() + (Below(10) == 0 ? "\r" : Below(10) == 0 ? "\n" : "\r\n");
    }
    return text;
  }

  std::string Mutate(std::string text) {
    std::size_t edits = Below(6);
    for (std::size_t i = 0; i < edits && !text.empty(); ++i) {
      std::size_t at = Below(text.size());
      switch (Below(4)) {
        case 0: text[at] = static_cast<char>(Below(256)); break;
        case 1: text.insert(at, 1, "\r\n\0\x1a"[Below(4)]); break;
        case 2: text.erase(at, Below(8)); break;
        case 3: text.insert(at, text.substr(Below(text.size()), Below(40))); break;
      }
    }
    return text;
  }
};

TEST(TicFuzz, RandomTicsTouchNothingOutsideInfiles) {
  InboundFixture f;
  f.Write("SENTINEL.TXT", "sentinel");
  f.Write("other/KEEP.ZIP", "keep");
  f.Write("out/KEEP.ZIP", "keep too");
  f.Write("area7/FOO.ZIP", "in the hatch directory");
  f.Write("QUIL.CFG", "AREA X Y 1\r\n");
  f.WriteIn("FOO.ZIP", "the received file");
  f.WriteIn("SENTINEL.TXT", "a file of INFILES");
  f.run->nodeLinks.push_back(test::Link("UTILS", "1:234/6", "SECRET", "*", true));
  const auto before = Snapshot(f.dir.path());

  const unsigned long seed = EnvNumber("QUIL_FUZZ_SEED", 1);
  const unsigned long iterations = EnvNumber("QUIL_FUZZ_ITERATIONS", 300);
  TicGenerator gen(seed);
  for (unsigned long i = 0; i < iterations; ++i) {
    SCOPED_TRACE("seed " + std::to_string(seed) + " iteration " + std::to_string(i));
    f.run->hatch.directory = i % 3 == 0 ? f.Path("area7") + "/" : "";
    f.run->flags.hatchCommandLine = i % 7 == 0;
    // Every other pass waits for missing files: a TIC left behind must be
    // one that was held.
    f.run->config.holdDays = i % 2 == 0 ? 0 : 7;
    const int heldBefore = f.run->summary.held;
    std::size_t count = 1 + i % 4;
    for (std::size_t k = 0; k < count; ++k) f.WriteIn(gen.Name(), gen.Tic());

    // Tossing has tests of its own; here accepted files stay where they are.
    auto stop = test::StopCodeOf([&] { ProcessInboundTics(*f.run, "", [](quil::Run&, TicRecord&, const NodeLink&, std::string_view, ReceivedFile&) {}); });
    ASSERT_FALSE(stop.has_value()) << "fatal stop " << *stop;
    ASSERT_EQ(f.run->config.infiles.Str(), f.Path("in") + "/");

    int leftBehind = 0;
    for (const auto& entry : fs::directory_iterator(f.Path("in"))) {
      std::string name = entry.path().filename().string();
      const bool tic = name.size() > 4 && EqualsIgnoreCase(name.substr(name.size() - 4), ".TIC");
      ASSERT_FALSE(tic && f.run->config.holdDays == 0) << name << " was neither erased nor renamed";
      leftBehind += tic;
      if (name != "FOO.ZIP" && name != "SENTINEL.TXT" && name != ".keep") fs::remove(entry.path());
    }
    ASSERT_LE(leftBehind, f.run->summary.held - heldBefore) << "a TIC was left without being held";
    ASSERT_EQ(test::ReadFile(f.In("FOO.ZIP")), "the received file");
    ASSERT_EQ(test::ReadFile(f.In("SENTINEL.TXT")), "a file of INFILES");
    ASSERT_EQ(Snapshot(f.dir.path()), before);
    // Log lines are written whole, but a TIC's text never breaks one.
    for (const auto& line : f.LogLines()) ASSERT_EQ(line.find_first_of("\r\n"), std::string::npos);
    fs::remove(f.Path("QUIL.LOG"));
  }
}

}  // namespace
}  // namespace quil
