// Thousands of generated and mutated configuration files: each one is
// either read whole or ends in one of the defined errors (exit code 3, the
// tag on the screen, the messages and the stop lines in the log), and
// never crashes, hangs or leaves the model in a state the checks forbid.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "run/log.h"
#include "tests/config/config_test_support.h"

namespace quil::test {
namespace {

// Builds pseudo-random QUIL.CFG texts and feeds each one to the reader on a fresh run. Config
// makes a list of lines, either an edited good file or purely random words, joins them with
// varying line ends and sometimes damages the bytes afterwards. The test then checks the model
// when the text was read, or the exit code, screen and log when it was not. Every choice draws
// from one seeded engine, so adding, dropping or reordering a draw changes all the texts after it.
class Generator {
 public:
  Generator(unsigned seed, std::string hostDir) : rng_(seed), hostDir_(std::move(hostDir)) {}

  std::string Config() {
    std::vector<std::string> lines;
    // Below(4) gives 0 to 3 edits, so about a quarter of these files keep all their good lines.
    // They supply the successful reads that the count at the end of the test demands.
    if (Chance(70)) {
      lines = kGoodGlobals;
      lines.insert(lines.end(), {"AREA C:\\FILES\\UTIL UTILS 5", "1:109/100 PW *"});
      for (int edits = Below(4); edits > 0; --edits) Edit(lines);
    } else {
      for (int n = Below(30); n > 0; --n) lines.push_back(Line());
    }
    std::string text;
    for (const std::string& line : lines) text += line + LineEnd();
    // Done after joining, so the damage can hit line ends too, which Edit cannot do.
    if (Chance(20)) MutateBytes(text);
    return text;
  }

 private:
  bool Chance(int percent) { return Below(100) < percent; }
  // n must be above 0, or the remainder divides by zero. The plain remainder is used on the
  // engine's own output, because a standard distribution may draw differently from one library to
  // another.
  int Below(int n) { return static_cast<int>(rng_() % static_cast<unsigned>(n)); }
  // items must not be empty. The result refers into items, so a temporary list, as in Word's host
  // path case, has to be used up within the same expression.
  template <typename T>
  const T& Pick(const std::vector<T>& items) { return items[Below(static_cast<int>(items.size()))]; }

  std::string Cased(std::string word) {
    for (char& c : word)
      if (Chance(30) && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return word;
  }

  // Any byte value can come out, CR, LF and NUL included, so one generated line may reach the
  // reader as several.
  std::string Bytes(int max) {
    std::string s;
    for (int n = Below(max + 1); n > 0; --n) s.push_back(static_cast<char>(rng_()));
    return s;
  }

  std::string Word() {
    static const std::vector<std::string> keywords = {
        "WILDCAT", "INFILES", "INMAIL", "MAIL", "OUTBOUND", "OUTFILES", "OLDFILES", "NEWFILESLIST",
        "ORIGZONE", "NETNODE", "FIDO", "BINKLEY", "CRC", "AKA", "POSTTOFROM", "POSTTOSUBJECT",
        "POSTTONOTE", "POSTTOORIGIN", "HATCHPASSWORD", "AREA", "LOCAL", "POSTTOAREA",
        "ON", "OFF", "P", ";", "*", "&", "A1", "AF", "TF"};
    static const std::vector<std::string> values = {
        "C:\\IN", "C:\\IN\\", "C:", "C:\\", "c:\\wc30", "C:\\NOPE", "D:\\X", "\\ROOTED", "/", ".",
        "..", "C:\\BBS\\FILE.TXT", "C:\\BBS\\NEW.LST", "NEW.LST", "1:2/3", "2/3", "1:2/3.4", "0",
        "60", "-1", "99999999999", "PW"};
    // A third keywords, a third values, a sixth host paths, and a sixth filler. Three fillers of
    // 119 characters already make 357, past the 255 a line may have.
    switch (Below(6)) {
      case 0: case 1: return Cased(Pick(keywords));
      case 2: case 3: return Pick(values);
      case 4: return hostDir_ + Pick(std::vector<std::string>{"", "/", "/c", "/c/in", "/nope/"});
      default: return Chance(50) ? std::string(static_cast<std::size_t>(Below(120)), 'x') : Bytes(12);
    }
  }

  std::string Line() {
    static const std::vector<std::string> gaps = {" ", "  ", "\t", " \t ", "\x01"};
    std::string line = Chance(10) ? Pick(gaps) : "";
    for (int n = 1 + Below(6); n > 0; --n) line += Word() + (n > 1 ? Pick(gaps) : "");
    if (Chance(10)) line += Bytes(4);
    return line;
  }

  // Mostly real line ends; now and then a lone CR (no line end here) or
  // none at all, which joins two lines.
  std::string LineEnd() {
    // About 48 in 100 ends are CR LF, 24 are LF alone and 24 are CR CR LF.
    if (Chance(95)) return Chance(50) ? "\r\n" : Chance(50) ? "\n" : "\r\r\n";
    return Chance(50) ? "\r" : "";
  }

  void Edit(std::vector<std::string>& lines) {
    // An empty list gives position 0, which only the insertion may use; the other edits test for
    // it.
    std::size_t at = lines.empty() ? 0 : static_cast<std::size_t>(Below(static_cast<int>(lines.size())));
    switch (Below(4)) {
      case 0: lines.insert(lines.begin() + static_cast<long>(at), Line()); break;
      case 1: if (!lines.empty()) lines.erase(lines.begin() + static_cast<long>(at)); break;
      case 2: if (!lines.empty()) lines[at] = Line(); break;
      // A global line copied to the end lands behind the AREA line, where it is taken for a node
      // line.
      default: if (!lines.empty()) lines.push_back(lines[at]); break;
    }
  }

  void MutateBytes(std::string& text) {
    for (int n = 1 + Below(8); n > 0; --n) {
      std::size_t at = text.empty() ? 0 : static_cast<std::size_t>(Below(static_cast<int>(text.size())));
      switch (Below(4)) {
        case 0: if (!text.empty()) text[at] = static_cast<char>(rng_()); break;
        case 1: text.insert(at, Bytes(8)); break;
        case 2: if (!text.empty()) text.erase(at, static_cast<std::size_t>(1 + Below(8))); break;
        // May leave nothing, so each later round has to test for an empty text again.
        default: text.resize(at); break;
      }
    }
  }

  std::mt19937 rng_;
  std::string hostDir_;
};

bool EndsInSeparator(std::string_view dir) {
  return !dir.empty() && (dir.back() == '\\' || dir.back() == ':' || dir.back() == '/');
}

// One sequence of files, read in shards of every fourth file, so the
// shards run side by side.
constexpr int kShards = 4;
class GeneratedConfigTest : public ConfigTest, public ::testing::WithParamInterface<int> {};

TEST_P(GeneratedConfigTest, FilesAreReadOrEndInADefinedError) {
  constexpr unsigned kSeed = 20240305;
  constexpr int kFiles = 5000;
  const int shard = GetParam();
  Generator gen(kSeed, f.dir.path());
  int succeeded = 0;
  for (int i = 0; i < kFiles; ++i) {
    std::string text = gen.Config();
    if (i % kShards != shard) continue;
    std::remove(f.Path("QUIL.LOG").c_str());
    f.run = std::make_unique<quil::Run>(platform::Environment(f.run->env), f.dir.path());
    f.run->clock = platform::Clock::Frozen(kFixtureNow);
    notices.clear();

    std::optional<int> code = Read(text);
    const Configuration& c = Cfg();
    const std::vector<std::string> log = f.LogLines();
    if (!code) {
      ++succeeded;
      // Everything the end checks demand holds, and nothing was logged.
      bool ok = EndsInSeparator(c.wildcat.View()) && EndsInSeparator(c.infiles.View()) &&
                EndsInSeparator(c.inmail.View()) && EndsInSeparator(c.outfiles.View()) &&
                EndsInSeparator(c.oldfiles.View()) && c.origZoneGiven && c.netNodeGiven &&
                c.areaSeen && !Links().empty() && c.akaCount >= 0 && c.akaCount <= kAkaCount &&
                (c.outboundMode == OutboundMode::kFido ? !c.mail.Empty() : !c.outbound.Empty()) &&
                log.empty();
      for (const NodeLink& link : Links()) ok = ok && !link.Area().areaName.Empty() && !link.address.Empty();
      ASSERT_TRUE(ok) << "file " << i << " (seed " << kSeed << ") read into a model the checks forbid";
    } else {
      ASSERT_EQ(*code, 3) << "file " << i << " (seed " << kSeed << ")";
      ASSERT_EQ(f.ScreenText(14, 3, 10), "* ERROR * ") << "file " << i;
      // One message or three lines, then the blank line and the stop line.
      ASSERT_TRUE(log.size() == 3 || log.size() == 5) << "file " << i << ": " << log.size() << " lines";
      ASSERT_EQ(log[log.size() - 2], kBlankLogLine) << "file " << i;
      ASSERT_EQ(log.back(), "Stop Time :  14:30:00  03/05/2024") << "file " << i;
    }
  }
  // The generator must reach both outcomes often enough to mean something.
  constexpr int kRead = kFiles / kShards;
  EXPECT_GT(succeeded, kRead / 20);
  EXPECT_LT(succeeded, kRead - kRead / 20);
}

INSTANTIATE_TEST_SUITE_P(EveryFourthFile, GeneratedConfigTest, ::testing::Range(0, kShards));

}  // namespace
}  // namespace quil::test
