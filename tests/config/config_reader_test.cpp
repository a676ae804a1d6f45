// A good QUIL.CFG read into the model, the values as they are stored, and
// the input that must be taken like any text: line ends, overlong lines,
// tabs, control characters and binary junk.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/config/config_test_support.h"

namespace quil::test {
namespace {

// Reads QUIL.CFG texts that must be accepted, apart from a few that probe the limits, and compares
// the stored model with literal values. Each test first asserts the result of the read, where no
// value means the file was read whole, and only then looks at the configuration and the node
// links. Where one test reads several texts, they share the fixture, so some loops empty the model
// first. The later tests put the same lines into different byte forms, or push line length and
// content to their limits.
struct ExpectedLink {
  // The expected rows are filled by position, so a change in the order of these fields silently
  // shifts the values in all of them.
  std::string address, password, flags, areaName, wcAreaNumber, areaDirectory, postToArea, postToFrom;
  bool crcCheck;
  // Has a default so that rows can leave it out; only the 1:3/4 row sets it.
  bool replaces = false;
};

void ExpectLinks(const NodeLinkList& links, const std::vector<ExpectedLink>& expected) {
  // Stops before the loop can index past the shorter list. It leaves only this helper, so the
  // calling test carries on after the failure.
  ASSERT_EQ(links.size(), expected.size());
  for (std::size_t i = 0; i < links.size(); ++i) {
    SCOPED_TRACE("NodeLink " + std::to_string(i + 1));
    const NodeLink& l = links[i];
    const ExpectedLink& e = expected[i];
    EXPECT_EQ(l.address.View(), e.address);
    EXPECT_EQ(l.password.View(), e.password);
    EXPECT_EQ(l.flags.View(), e.flags);
    EXPECT_EQ(l.areaName.View(), e.areaName);
    EXPECT_EQ(l.wcAreaNumber.View(), e.wcAreaNumber);
    EXPECT_EQ(l.areaDirectory.View(), e.areaDirectory);
    EXPECT_EQ(l.postToArea.View(), e.postToArea);
    EXPECT_EQ(l.postToFrom.View(), e.postToFrom);
    EXPECT_EQ(l.crcCheck, e.crcCheck);
    EXPECT_EQ(l.replaces, e.replaces);
  }
}

// The AREA blocks show how far a setting reaches. In the first block 1/2 comes before the LOCAL
// lines and keeps the global CRC, while 1:3/4 comes after them and gets CRC off, REPLACES on and
// the FILE ANNOUNCE area. The later UTILS block starts afresh, so 1:7/8 has CRC on again although
// it shares the directory.
TEST_F(ConfigTest, AGoodFileIsReadWhole) {
  f.MakeDir("Host/PassThru");
  f.MakeDir("Host/Out");
  // Given without a trailing slash, while out has one; both must be stored with exactly one. The
  // two directories are made first because the reader rejects a directory that does not exist.
  const std::string pass = f.Path("Host/PassThru");
  const std::string out = f.Path("Host/Out/");
  ASSERT_EQ(Read("; QUIL configuration\r\n"
                 "wildcat c:\\wc30\r\n"
                 "WILDCAT C:\\WC30\\\r\n"
                 "INFILES\tC:\\IN\r\n"
                 "INMAIL C:\\INMAIL\r\n"
                 "MAIL C:\\MAIL\r\n"
                 "OUTBOUND " + out + "\r\n"
                 "OUTFILES C:\\OUTFILES\r\n"
                 "OLDFILES C:\\OLD\r\n"
                 "NEWFILESLIST c:\\bbs\\newfiles.lst\r\n"
                 "ORIGZONE 1\r\n"
                 "NETNODE 109/300\r\n"
                 "BINKLEY\r\n"
                 "CRC\r\n"
                 "AKA 2:200/1\r\n"
                 "AKA\r\n"
                 "aka 3:300/3.1\r\n"
                 "POSTTOFROM   File Bot  \r\n"
                 "POSTTOSUBJECT New Files Here\r\n"
                 "PostToNote A note\r\n"
                 "POSTTOORIGIN Some BBS, Somewhere\r\n"
                 "HATCHPASSWORD secret99x\r\n"
                 "; old links\r\n"
                 "AREA C:\\FILES\\UTIL utils 5\r\n"
                 "1/2 pw1 *&\r\n"
                 "LOCAL POSTTOAREA announce\r\n"
                 "LOCAL POSTTOAREA FILE ANNOUNCE\r\n"
                 "local PostToFrom Util Robot\r\n"
                 "LOCAL CRC off\r\n"
                 "LOCAL REPLACES on\r\n"
                 "LOCAL NONSENSE here\r\n"
                 "1:3/4 pw2 *C\r\n"
                 "; a comment inside a block is no node line\r\n"
                 "\r\n"
                 ";\r\n"
                 "AREA " + pass + " PassThru P\r\n"
                 "LOCAL CRC ON\r\n"
                 "2:5/6 pw3 ta1 further words\r\n"
                 "AREA C:\\FILES\\UTIL UTILS 7 ignored\r\n"
                 "1:7/8 pw4 *\r\n"
                 "AREA C:\\NEW NEWAREA\r\n"
                 "1:9/9 pw5 *\r\n"),
            std::nullopt);

  const Configuration& c = Cfg();
  EXPECT_EQ(c.wildcat.View(), "C:\\WC30\\");
  EXPECT_EQ(c.infiles.View(), "C:\\IN\\");
  EXPECT_EQ(c.inmail.View(), "C:\\INMAIL\\");
  EXPECT_EQ(c.mail.View(), "C:\\MAIL\\");
  EXPECT_EQ(c.outbound.View(), out);  // host path: case kept, one '/'
  EXPECT_EQ(c.outfiles.View(), "C:\\OUTFILES\\");
  EXPECT_EQ(c.oldfiles.View(), "C:\\OLD\\");
  EXPECT_EQ(c.newFilesList.View(), "C:\\BBS\\NEWFILES.LST");
  EXPECT_TRUE(c.newFilesListGiven);
  EXPECT_EQ(c.origZone.View(), "1");
  EXPECT_EQ(c.netNode.View(), "109/300");
  // Put together from ORIGZONE 1 and NETNODE 109/300.
  EXPECT_EQ(c.MainAddress(), "1:109/300");
  EXPECT_EQ(c.outboundMode, OutboundMode::kBinkley);
  EXPECT_TRUE(c.crcDefault);
  // The bare AKA line still takes a slot, so the address after it keeps its place as the third.
  EXPECT_EQ(c.akaCount, 3);
  EXPECT_EQ(c.akaTable[0].View(), "2:200/1");
  EXPECT_EQ(c.akaTable[1].View(), "");
  EXPECT_EQ(c.akaTable[2].View(), "3:300/3.1");
  EXPECT_EQ(c.postToFrom.View(), "File Bot");
  EXPECT_EQ(c.postToSubject.View(), "New Files Here");
  EXPECT_EQ(c.postToNote.View(), "A note");
  EXPECT_EQ(c.postToOrigin.View(), "Some BBS, Somewhere");
  // The nine characters of secret99x are cut to eight and upper-cased.
  EXPECT_EQ(c.hatchPassword.View(), "SECRET99");
  EXPECT_TRUE(c.hatchPasswordGiven);
  EXPECT_TRUE(c.areaSeen);

  // LOCAL settings reach only the node lines after them in their block.
  ExpectLinks(Links(), {
      {"1:1/2", "PW1", "*&", "UTILS", "5", "C:\\FILES\\UTIL", "", "", true},
      {"1:3/4", "PW2", "*C", "UTILS", "5", "C:\\FILES\\UTIL", "ANNOUNCE", "Util Robot", false, true},
      {"2:5/6", "PW3", "TA1", "PASSTHRU", "P", pass + "/", "", "", true},
      {"1:7/8", "PW4", "*", "UTILS", "7", "C:\\FILES\\UTIL", "", "", true},
      {"1:9/9", "PW5", "*", "NEWAREA", "", "C:\\NEW", "", "", true},
  });
  // Only the NEWAREA line lacks a third word. The P of the passthrough area stands in the number's
  // place, so that line raises no notice.
  EXPECT_EQ(notices, std::vector<std::string>{"NEWAREA"});
  EXPECT_TRUE(f.LogLines().empty());
}

// A LINK line gives a link's password and flags once; node lines name it by
// its address, may give the area's own flags, or still give everything.
TEST_F(ConfigTest, NodeLinesTakeTheirLinkLine) {
  ASSERT_EQ(Read(GoodConfig("", "AKA 2:200/1\r\nAKA 3:300/1\r\n"
                                "LINK 1:109/100 UpPw * AKA 2 FILEFIX FixMe LEVEL 10 GROUPS AB\r\n"
                                "link 109/200 DownPw C PAUSED\r\n"
                                "LINK 1:109/400 P4 - AKA 15",
                            "AREA C:\\FILES\\UTIL UTILS 5\r\n"
                            "LOCAL DESCRIPTION Utilities for All\r\n"
                            "LOCAL LEVEL 5\r\nLOCAL GROUP a\r\nLOCAL MANDATORY ON\r\n"
                            "1:109/100\r\n"
                            "1:109/200 H\r\n"
                            "1:109/400\r\n"
                            "; comment\r\n"
                            "AREA C:\\FILES\\GAMES GAMES 6\r\n"
                            "1:109/100 &A3\r\n"
                            "1:109/200 OTHER *\r\n"
                            "1:109/300 OWN -\r\n")),
            std::nullopt);
  ExpectLinks(Links(), {
      {"1:109/100", "UPPW", "*A2", "UTILS", "5", "C:\\FILES\\UTIL", "", "", true},
      {"1:109/200", "DOWNPW", "H", "UTILS", "5", "C:\\FILES\\UTIL", "", "", true},
      {"1:109/400", "P4", "AF", "UTILS", "5", "C:\\FILES\\UTIL", "", "", true},
      {"1:109/100", "UPPW", "&A3", "GAMES", "6", "C:\\FILES\\GAMES", "", "", true},
      {"1:109/200", "OTHER", "*", "GAMES", "6", "C:\\FILES\\GAMES", "", "", true},
      {"1:109/300", "OWN", "-", "GAMES", "6", "C:\\FILES\\GAMES", "", "", true},
  });
  // PAUSED reaches every node line of the link, the full ones too.
  std::vector<bool> paused;
  for (const NodeLink& l : Links()) paused.push_back(l.paused);
  EXPECT_EQ(paused, (std::vector<bool>{false, true, false, false, true, false}));

  const Configuration& c = Cfg();
  ASSERT_EQ(c.links.size(), 3u);
  EXPECT_EQ(c.links[0].address.View(), "1:109/100");
  EXPECT_EQ(c.links[0].fileFixPassword, "FixMe");  // as written
  EXPECT_EQ(c.links[0].aka, 2);
  EXPECT_EQ(c.links[0].level, 10);
  EXPECT_EQ(c.links[0].groups, "AB");
  EXPECT_FALSE(c.links[0].paused);
  EXPECT_EQ(c.links[1].address.View(), "1:109/200");
  EXPECT_TRUE(c.links[1].paused);
  EXPECT_EQ(c.links[1].fileFixPassword, "");
  EXPECT_EQ(c.FindLink("109/400"), &c.links[2]);
  EXPECT_EQ(c.FindLink("1:109/300"), nullptr);

  ASSERT_EQ(c.areas.size(), 2u);
  EXPECT_EQ(c.areas[0].name.View(), "UTILS");
  EXPECT_EQ(c.areas[0].description, "Utilities for All");
  EXPECT_EQ(c.areas[0].level, 5);
  EXPECT_EQ(c.areas[0].group, 'A');
  EXPECT_TRUE(c.areas[0].mandatory);
  EXPECT_EQ(c.areas[0].lastLine, c.areas[0].line + 7);  // the comment after the block is not its own
  EXPECT_EQ(c.areas[1].lastLine, c.areas[1].line + 3);
  EXPECT_FALSE(c.areas[1].mandatory);
  EXPECT_TRUE(f.LogLines().empty());
}

// A LINK line above ORIGZONE takes the own zone, as a node line would.
TEST_F(ConfigTest, ALinkLineBeforeTheZoneTakesIt) {
  ASSERT_EQ(Read("LINK 5020/2 PW -\r\nORIGZONE 2\r\n" + GoodConfig("ORIGZONE", "", "AREA C:\\A A 1\r\n5020/2\r\n")),
            std::nullopt);
  ASSERT_EQ(Cfg().links.size(), 1u);
  EXPECT_EQ(Cfg().links[0].address.View(), "2:5020/2");
  ASSERT_EQ(Links().size(), 1u);
  EXPECT_EQ(Links()[0].address.View(), "2:5020/2");
  EXPECT_EQ(Links()[0].password.View(), "PW");
}

TEST_F(ConfigTest, LocalTextOverridesKeepTheirCaseAndAreCut) {
  ASSERT_EQ(Read(GoodConfig("", "", "AREA C:\\A A 1\r\n"
                                    "LOCAL POSTTOSUBJECT  Fresh Files, Mixed Case \r\n"
                                    "LOCAL POSTTONOTE n\r\n"
                                    "LOCAL POSTTOORIGIN " + std::string(60, 'o') + "\r\n"
                                    "LOCAL POSTTOAREA " + std::string(40, 'm') + "\r\n"
                                    "1:1/1 PW *\r\n")),
            std::nullopt);
  ASSERT_EQ(Links().size(), 1u);
  EXPECT_EQ(Links()[0].postToSubject.View(), "Fresh Files, Mixed Case");
  EXPECT_EQ(Links()[0].postToNote.View(), "n");
  EXPECT_EQ(Links()[0].postToOrigin.View(), std::string(60, 'o'));
  // The area name is upper-cased and cut from 40 to 30 characters, unlike the origin text, which
  // keeps its case and all 60.
  EXPECT_EQ(Links()[0].postToArea.View(), std::string(30, 'M'));
}

// A0 names the own main address, as the other digits name the AKAs; C
// after A0 is still the crash flavour.
TEST_F(ConfigTest, AkaZeroIsTheOwnMainAddress) {
  ASSERT_EQ(Read(GoodConfig("", "AKA 2:200/1\r\n", "AREA C:\\A A 1\r\n1:1/1 PW *A0C\r\n")), std::nullopt);
  ASSERT_EQ(Links().size(), 1u);
  EXPECT_EQ(Links()[0].flags.View(), "*A0C");
  EXPECT_EQ(FlagAkaNumber(Links()[0].flags.View()), 0);
  EXPECT_EQ(FlagFlavour(Links()[0].flags.View()), Flavour::kCrash);
}

// Directory values: DOS paths upper-cased with one trailing backslash (none
// after a drive colon), host paths as written with one trailing '/'.
TEST_F(ConfigTest, DirectoryValuesAreStoredWithOneTrailingSeparator) {
  f.MakeDir("Mixed/Case");
  const std::string host = f.Path("Mixed/Case");
  // In the last case the literal is split after \x01, because the c that follows is a hex digit
  // and would otherwise become part of the escape.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"wildcat c:\\wc30", "C:\\WC30\\"},
      {"WILDCAT C:\\WC30\\", "C:\\WC30\\"},
      {"WILDCAT c:", "C:"},
      {"WILDCAT " + host, host + "/"},
      {"WILDCAT " + host + "/", host + "/"},
      {"WILDCAT\t\x01" "c:\\wc30\x02", "C:\\WC30\\"},
  };
  for (const auto& [line, stored] : cases) {
    SCOPED_TRACE(line);
    // Without the reset, a value left by the case before could pass for this one, as several cases
    // store the same text.
    Cfg() = Configuration{};
    // The first argument leaves the standard WILDCAT line out and the second puts this one in, so
    // the value can only come from the line under test.
    ASSERT_EQ(Read(GoodConfig("WILDCAT", line)), std::nullopt);
    EXPECT_EQ(Cfg().wildcat.View(), stored);
  }
}

TEST_F(ConfigTest, NewFilesListDirectoryParts) {
  f.MakeDir("Lists");
  // Four kinds of directory part: a folder, the root of a drive, a bare drive letter and a host
  // directory. Each must be accepted as existing.
  for (const std::string& value : {std::string("C:\\BBS\\NEW.LST"), std::string("C:\\NEW.LST"),
                                   std::string("C:NEW.LST"), f.Path("Lists/new.lst")}) {
    SCOPED_TRACE(value);
    ASSERT_EQ(Read(GoodConfig("", "NEWFILESLIST " + value)), std::nullopt);
    EXPECT_TRUE(Cfg().newFilesListGiven);
  }
  // Looks at what the last round stored, so the host path has to stay last in the list above.
  EXPECT_EQ(Cfg().newFilesList.View(), f.Path("Lists/new.lst"));  // host path: case kept
}

TEST_F(ConfigTest, StatusPageAndPostStats) {
  ASSERT_EQ(Read(GoodConfig("", "STATUSPAGE C:\\BBS\\status.htm\r\nPOSTSTATS",
                            "AREA C:\\A A 1\r\nLOCAL POSTSTATS sysops\r\n1:1/1 PW *\r\n"
                            "AREA C:\\B B 2\r\n1:1/1 PW *\r\n")),
            std::nullopt);
  EXPECT_EQ(Cfg().statusPage.View(), "C:\\BBS\\STATUS.HTM");
  EXPECT_TRUE(Cfg().postStats);
  EXPECT_EQ(Cfg().statsArea.View(), "");
  ASSERT_EQ(Cfg().areas.size(), 2u);
  EXPECT_TRUE(Cfg().areas[0].postStats);
  EXPECT_EQ(Cfg().areas[0].statsArea.View(), "SYSOPS");
  EXPECT_FALSE(Cfg().areas[1].postStats);  // the global keyword covers it when the posts are gathered
}

TEST_F(ConfigTest, BinkleyNeedsOutboundButNotMail) {
  // FIDO comes first and BINKLEY after it, so the later mode line must win; otherwise the MAIL
  // line left out here would be an error.
  ASSERT_EQ(Read(GoodConfig("MAIL", "FIDO\r\nBINKLEY\r\nOUTBOUND C:\\OUTBOUND")), std::nullopt);
  EXPECT_EQ(Cfg().outboundMode, OutboundMode::kBinkley);
  EXPECT_TRUE(Cfg().mail.Empty());
}

TEST_F(ConfigTest, ASixteenthAkaLineIsIgnored) {
  std::string akas;
  // Seventeen lines are offered. Index 14 holds the fifteenth, 1:15/1, which shows that the extra
  // ones neither stop the run nor overwrite an earlier entry.
  for (int i = 1; i <= 17; ++i) akas += "AKA 1:" + std::to_string(i) + "/1\r\n";
  ASSERT_EQ(Read(GoodConfig("", akas)), std::nullopt);
  EXPECT_EQ(Cfg().akaCount, kAkaCount);
  EXPECT_EQ(Cfg().akaTable[14].View(), "1:15/1");
}

TEST_F(ConfigTest, DefaultsWithoutOptionalKeywords) {
  ASSERT_EQ(Read(GoodConfig("", "HATCHPASSWORD secret\r\nHATCHPASSWORD")), std::nullopt);
  EXPECT_FALSE(Cfg().hatchPasswordGiven);  // a later empty line takes it back
  EXPECT_FALSE(Cfg().newFilesListGiven);
  EXPECT_TRUE(Cfg().crcDefault);  // a file in the shared INFILES is bound to its sender by its CRC
  EXPECT_FALSE(Cfg().crcGiven);
  EXPECT_TRUE(Cfg().inboxes.empty());
  EXPECT_EQ(Cfg().outboundMode, OutboundMode::kFido);
  ASSERT_EQ(Links().size(), 1u);
  EXPECT_TRUE(Links()[0].crcCheck);
  EXPECT_EQ(Cfg().holdDays, 7);
  EXPECT_EQ(Cfg().dupeDays, 30);
  EXPECT_EQ(Cfg().deadDays, 14);
}

TEST_F(ConfigTest, HoldAndDupeDaysTakeTheirEnds) {
  ASSERT_EQ(Read(GoodConfig("", "HOLDDAYS 0\r\nDUPEDAYS 3650\r\nDEADDAYS 0")), std::nullopt);
  EXPECT_EQ(Cfg().holdDays, 0);
  EXPECT_EQ(Cfg().dupeDays, 3650);
  EXPECT_EQ(Cfg().deadDays, 0);
}

// Addresses are stored in their written form: the zone from ORIGZONE when
// missing, ".0" and the domain dropped; AKAs (which may come before
// ORIGZONE) too. Several LOCAL POSTTOAREA lines all count, each area once.
TEST_F(ConfigTest, AddressesAreStoredInTheirWrittenForm) {
  // The first AKA has no zone and stands above ORIGZONE, so its zone can only be filled in once
  // that line is known: 7/8.0@fidonet becomes 3:7/8.
  ASSERT_EQ(Read(GoodConfig("ORIGZONE", "AKA 7/8.0@fidonet\r\nORIGZONE 3\r\nAKA 3:9/9.1",
                            "AREA C:\\A A 1\r\n"
                            "LOCAL POSTTOAREA ONE\r\nLOCAL POSTTOAREA TWO\r\nLOCAL POSTTOAREA ONE\r\n"
                            "1/2 pw *\r\n3:4/5.0 pw -\r\n4:4/5@othernet pw *\r\n00001:00002/00003 pw *\r\n")),
            std::nullopt);
  std::vector<std::string> addresses;
  for (const NodeLink& link : Links()) addresses.push_back(link.address.Str());
  // A zone that is written out beats ORIGZONE, as in 4:4/5, and leading zeros fall away, so
  // 00001:00002/00003 becomes 1:2/3.
  EXPECT_EQ(addresses, (std::vector<std::string>{"3:1/2", "3:4/5", "4:4/5", "1:2/3"}));
  EXPECT_EQ(Cfg().akaTable[0].View(), "3:7/8");
  EXPECT_EQ(Cfg().akaTable[1].View(), "3:9/9.1");
  EXPECT_EQ(Links()[0].postToArea.View(), "ONE");
  // The first area sits in postToArea and further ones go here. The second ONE is dropped, which
  // leaves TWO alone.
  ASSERT_EQ(Links()[0].morePostToAreas.size(), 1u);
  EXPECT_EQ(Links()[0].morePostToAreas[0].View(), "TWO");
}

// The notice for an AREA line without a number is made at once, with the
// directories and address of the lines above it.
TEST_F(ConfigTest, TheAreaNumberNoticeSeesTheLinesAboveIt) {
  f.Write("QUIL.CFG", GoodConfig("", "", "AREA C:\\A nonumber\r\n1:1/1 PW *\r\n"));
  std::string inmail, address;
  EXPECT_EQ(StopCodeOf([&] {
              ReadOrStop([&](std::string_view area) {
                EXPECT_EQ(area, "NONUMBER");
                inmail = f.run->config.inmail.Str();
                address = f.run->config.MainAddress();
              });
            }),
            std::nullopt);
  EXPECT_EQ(inmail, "C:\\INMAIL\\");
  EXPECT_EQ(address, "1:109/300");
  EXPECT_EQ(Links()[0].wcAreaNumber.View(), "");
}

// The reading ends at the first error and hands it back unshown: no line
// after it is read, so an AREA without a number below it sends the sysop no
// notice, and the screen and the log stay the caller's to write.
TEST_F(ConfigTest, ReadingEndsAtTheFirstErrorAndReturnsIt) {
  f.Write("QUIL.CFG", GoodConfig("", "DUPEDAYS -1", "AREA C:\\A nonumber\r\n1:1/1 PW *\r\n"));
  ConfigFailure failure = ReadConfiguration(f.run->fs, f.run->config, f.run->nodeLinks,
                                            [&](std::string_view area) { notices.emplace_back(area); });
  EXPECT_EQ(failure.exitCode, kExitConfig);
  EXPECT_FALSE(failure.message.empty());
  EXPECT_TRUE(notices.empty());
  EXPECT_TRUE(Links().empty());
  EXPECT_TRUE(f.LogLines().empty());
}

// ---------------------------------------------------------------------------
// Input taken like any text.

// The same configuration with CR LF, with LF alone, without a final line
// end, with tabs for blanks, with NUL bytes and control characters around
// its lines, and with junk lines among the global lines and a closing
// Ctrl-Z.
std::string Join(const std::vector<std::string>& lines, const std::string& end,
                 const std::string& around = "", const std::string& blank = " ") {
  std::string text;
  for (const std::string& line : lines) {
    text += around;
    // Each blank of the line becomes the whole blank text, while around goes before and after the
    // line but inside its line end.
    for (char c : line) text += c == ' ' ? blank : std::string(1, c);
    text += around + end;
  }
  return text;
}

TEST_F(ConfigTest, LineEndsTabsAndControlCharactersChangeNothing) {
  std::vector<std::string> lines = kGoodGlobals;
  lines.insert(lines.end(), {"AREA C:\\FILES\\UTIL UTILS 5", "1:109/100 PW *"});
  std::vector<std::string> junk;
  for (const std::string& line : kGoodGlobals)
    junk.insert(junk.end(), {line, "\x7f\x80\xfe\xff garbage", "\x1b[2J", std::string(3, '\0')});
  junk.insert(junk.end(), {"AREA C:\\FILES\\UTIL UTILS 5", "1:109/100 PW *", "\x1a"});
  const std::string crlf = Join(lines, "\r\n");
  const std::vector<std::pair<const char*, std::string>> variants = {
      {"CrLf", crlf},
      {"Lf", Join(lines, "\n")},
      {"NoFinalLineEnd", crlf.substr(0, crlf.size() - 2)},
      {"Tabs", Join(lines, "\r\n", "\t", "\t")},
      {"NulAndControls", Join(lines, "\r\n", std::string("\0\x01\x1f", 3))},
      {"JunkLines", Join(junk, "\r\n")},
  };
  for (const auto& [name, text] : variants) {
    SCOPED_TRACE(name);
    Links().clear();
    Cfg() = Configuration{};
    ASSERT_EQ(Read(text), std::nullopt);
    EXPECT_EQ(Cfg().wildcat.View(), "C:\\WC30\\");
    EXPECT_EQ(Cfg().netNode.View(), "109/300");
    ExpectLinks(Links(), {{"1:109/100", "PW", "*", "UTILS", "5", "C:\\FILES\\UTIL", "", "", true}});
  }
}

// The keyword and its blank count towards the limit: POSTTONOTE with one blank is 11 characters,
// so 244 more make exactly 255 and 245 make 256.
TEST_F(ConfigTest, LinesAreReadWholeUpTo255) {
  ASSERT_EQ(Read(GoodConfig("", "POSTTOSUBJECT " + std::string(100, 's') + "\r\n" +
                                    "POSTTONOTE " + std::string(244, 'n') + "\r\n" +
                                    "POSTTOFROM " + std::string(68, 'f') + "\r\n")),
            std::nullopt);
  EXPECT_EQ(Cfg().postToSubject.View(), std::string(72, 's'));  // cut to its capacity, not the line's
  EXPECT_EQ(Cfg().postToNote.View(), std::string(72, 'n'));     // a line of exactly 255 is read
  EXPECT_EQ(Cfg().postToFrom.View(), std::string(36, 'f'));
  // 256 characters: an error that names the line, whatever the keyword.
  EXPECT_EQ(Read(GoodConfig("", "POSTTONOTE " + std::string(245, 'n') + "\r\n")), 3);
  // Only the middle of the message is searched for, because the number of the line comes before
  // it. The first read logged nothing, so the error is the first entry.
  EXPECT_NE(f.LogLines()[0].find("of QUIL.CFG is longer than 255 characters"), std::string::npos);
}

// A large file of random bytes ends in a defined message, not a crash or
// a long wait; without line ends it is one line of which 79 bytes are read.
TEST_F(ConfigTest, BinaryJunkEndsInTheDefinedMessage) {
  // A fixed seed gives the same megabyte on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::string junk(1 << 20, '\0');
  for (char& c : junk) c = static_cast<char>(rng());
  for (bool withLineEnds : {false, true}) {
    SCOPED_TRACE(withLineEnds);
    // Works on a copy, so the second round still has the line feeds that the first one replaces.
    std::string text = junk;
    if (!withLineEnds)
      for (char& c : text)
        if (c == '\n') c = 'x';
    // Clears whatever the round before stored ahead of its error.
    Cfg() = Configuration{};
    ASSERT_EQ(Read(text), 3);
    EXPECT_EQ(f.ScreenText(14, 3, 10), "* ERROR * ");
  }
}

// The CRC default and the links' inboxes: every form of the lines, and
// what each leaves in the configuration or the line that stops the run.
TEST_F(ConfigTest, CrcLinesAndInboxes) {
  f.MakeDir("c/in/link6");
  struct Case {
    const char* what;
    std::string lines;
    std::optional<int> stop;
    bool crcDefault;
    std::vector<std::pair<std::string, std::string>> inboxes;
  } cases[] = {
      {"CRC alone", "CRC", std::nullopt, true, {}},
      {"CRC ON", "CRC ON", std::nullopt, true, {}},
      {"CRC OFF", "crc off", std::nullopt, false, {}},
      {"CRC neither", "CRC MAYBE", 3, true, {}},
      {"an inbox", "INBOX 109/6 C:\\IN\\LINK6", std::nullopt, true, {{"1:109/6", "C:\\IN\\LINK6\\"}}},
      {"INFILES spelled otherwise", "INBOX 1:109/6 c:\\in\\", std::nullopt, true, {{"1:109/6", "C:\\IN\\"}}},
      {"an inbox for two addresses", "INBOX 1:109/6 C:\\IN\\LINK6\r\nINBOX 1:109/7 C:\\IN\\LINK6",
       std::nullopt, true, {{"1:109/6", "C:\\IN\\LINK6\\"}, {"1:109/7", "C:\\IN\\LINK6\\"}}},
      {"no directory", "INBOX 1:109/6", 3, true, {}},
      {"a directory that is not", "INBOX 1:109/6 C:\\IN\\NOPE", 3, true, {}},
      {"no address", "INBOX 1:109 C:\\IN\\LINK6", 3, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Links().clear();
    Cfg() = Configuration{};
    ASSERT_EQ(Read(GoodConfig("", c.lines)), c.stop);
    if (c.stop) continue;
    EXPECT_EQ(Cfg().crcDefault, c.crcDefault);
    EXPECT_TRUE(Cfg().crcGiven || c.lines.rfind("INBOX", 0) == 0);
    EXPECT_EQ(Links()[0].crcCheck, c.crcDefault);
    std::vector<std::pair<std::string, std::string>> got;
    for (const Inbox& inbox : Cfg().inboxes) got.emplace_back(inbox.address.Str(), inbox.directory.Str());
    EXPECT_EQ(got, c.inboxes);
  }
}

}  // namespace
}  // namespace quil::test
