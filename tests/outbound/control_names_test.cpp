// Control-file names from ControlFileCounter: the 1992 example, the
// ten-digit counters that once gave consecutive files one name, and names
// that are already taken in the directory.
#include <gtest/gtest.h>

#include "outbound/control_names.h"
#include "tests/outbound/outbound_fixture.h"

namespace quil {
namespace {

// The expected names are the prefix plus the counter modulo one million, padded to six digits:
// 1483000007 leaves 7 and gives WI000007. A negative counter counts as unsigned, so -1 is
// 4294967295 and ends in 967295.
TEST(ControlFileBaseName, LastSixDigitsOfTheCounter) {
  struct Case {
    std::int32_t counter;
    const char* prefix;
    const char* name;
  } cases[] = {
      {409429084, "TK", "TK429084"},   // 7 March 1992 12:34:56
      {409429085, "TK", "TK429085"},
      {1483014144, "TK", "TK014144"},  // ten digits: the last one changes
      {1483014145, "TK", "TK014145"},
      {1483000007, "WI", "WI000007"},  // leading zeros kept
      {-1, "TK", "TK967295"},          // after 2043: the unsigned value
  };
  for (const Case& c : cases) EXPECT_EQ(ControlFileBaseName(c.counter, c.prefix), c.name) << c.counter;
}

TEST(NextControlFileName, StartsAtThePackedClockAndCountsUp) {
  test::OutboundFixture f;
  std::string out = f.run->config.outfiles.Str();
  EXPECT_EQ(NextControlFileName(*f.run, f.run->fs, f.run->clock, f.outbound, out, "TK", ".TIC"), "TK429084.TIC");
  // The counter holds the number just used, not the next one to try.
  EXPECT_EQ(f.outbound.controlFileCounter, 409429084);
  EXPECT_EQ(NextControlFileName(*f.run, f.run->fs, f.run->clock, f.outbound, out, "TK", ".FLE"), "TK429085.FLE");
  (void)AdvanceControlFileCounter(f.run->clock, f.outbound);  // a target without control file
  // The advance above used up 429086 without making a name, so this call gets 429087. A new prefix
  // or extension does not start a count of its own.
  EXPECT_EQ(NextControlFileName(*f.run, f.run->fs, f.run->clock, f.outbound, out, "WI", ".TIC"), "WI429087.TIC");
}

TEST(NextControlFileName, TenDigitCountersGiveDistinctConsecutiveNames) {
  test::OutboundFixture f(OutboundMode::kBinkley, DateTime{2024, 3, 5, 14, 30, 0, 0, 2});
  std::string out = f.run->config.outfiles.Str();
  std::string first = NextControlFileName(*f.run, f.run->fs, f.run->clock, f.outbound, out, "TK", ".TIC");
  std::string second = NextControlFileName(*f.run, f.run->fs, f.run->clock, f.outbound, out, "TK", ".TIC");
  EXPECT_NE(first, second);
  EXPECT_EQ(first.size(), 12u);
  // After two calls the counter stands at the second name's number, so one less must rebuild the
  // first. This holds only while neither name is taken, since a skip moves the counter further.
  EXPECT_EQ(ControlFileBaseName(f.outbound.controlFileCounter - 1, "TK") + ".TIC", first);
}

TEST(NextControlFileName, SkipsNamesThatAreTakenInAnyCase) {
  test::OutboundFixture f;
  f.Write("o/TK429084.TIC", "waiting for the mailer");
  f.Write("o/tk429085.tic", "waiting too");
  f.Write("o/TK429086.FLE", "another extension does not block");
  std::string out = f.run->config.outfiles.Str();
  // 429084 is taken as spelt and 429085 in lower case; 429086 exists only as .FLE, so its .TIC
  // name is free.
  EXPECT_EQ(NextControlFileName(*f.run, f.run->fs, f.run->clock, f.outbound, out, "TK", ".TIC"), "TK429086.TIC");
  EXPECT_EQ(test::ReadFile(f.Out("TK429084.TIC")), "waiting for the mailer");
}

// A hatch's name is free under every extension: an earlier hatch refused
// in the same second (its TIC now .BFF or .BF0) keeps its name to itself.
TEST(NextUnusedControlFileName, SkipsNamesTakenUnderAnyExtension) {
  test::OutboundFixture f;
  f.Write("o/TK429084.BFF", "refused");
  f.Write("o/tk429085.bf0", "refused again");
  f.Write("o/TK429086.TIC", "waiting");
  std::string out = f.run->config.outfiles.Str();
  EXPECT_EQ(NextUnusedControlFileName(*f.run, f.run->fs, f.run->clock, f.outbound, out, "TK", ".TIC"), "TK429087.TIC");
  EXPECT_TRUE(test::Exists(f.Out("TK429087.TIC")));
}

// A hatch after an earlier run of the same tick (the clock gives both
// TK429084) whose hatch TIC was tossed: that run's forwarded copies still
// wait in OUTFILES, and the hatch comes after them, never on a name still
// around there, in INFILES or in the area. Names far from the clock's, or
// not the counter's, do not move it.
TEST(NextUnusedControlFileName, ComesAfterTheNamesOfTheTickStillAround) {
  struct Case {
    std::vector<const char*> around;  // o/ is INFILES here, q/ OUTFILES, a/ the area
    const char* name;
  } cases[] = {
      {{}, "TK429084.TIC"},
      {{"q/TK429085.TIC", "q/TK429086.TIC"}, "TK429087.TIC"},  // 084 was the tossed hatch
      {{"q/tk429086.tic"}, "TK429087.TIC"},
      {{"a/WI429090.BFF", "q/TK429085.TIC"}, "TK429091.TIC"},
      {{"o/TK429084.BFF", "q/TK429086.FLE"}, "TK429087.TIC"},
      {{"q/TK429083.TIC", "q/TK029090.TIC"}, "TK429084.TIC"},  // behind the clock, or far ahead
      {{"q/TKX29090.TIC", "q/XX429090.TIC", "q/TK4290900.TIC"}, "TK429084.TIC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.around));
    test::OutboundFixture f;
    for (const char* name : c.around) f.Write(name, "still around");
    std::string in = f.run->config.outfiles.Str();
    EXPECT_EQ(NextUnusedControlFileName(*f.run, f.run->fs, f.run->clock, f.outbound, in, "TK", ".TIC",
                                        {f.Path("q") + "/", f.Path("a") + "/"}),
              c.name);
  }
}

}  // namespace
}  // namespace quil
