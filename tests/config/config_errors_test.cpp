// Every way QUIL.CFG can stop a run: the messages on the screen at their
// positions and colours, the same texts in the log followed by the fatal
// stop's blank and stop lines, and the exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/log.h"
#include "run/windows.h"
#include "tests/config/config_test_support.h"

namespace quil::test {
namespace {

constexpr const char* kStopLine = "Stop Time :  14:30:00  03/05/2024";

struct ErrorCase {
  const char* name;
  std::string config;
  // One message (row 14), or two messages and the line at fault (rows 14
  // to 16); the log holds the same texts.
  std::vector<std::string> messages;
};

const std::string kAreaMissing = "You are missing some parameters on the AREA line";
const std::string kAreaNeed = "You need at least 3 parameters.  AREA <directory> <area name> <WC area number>";
const std::string kLocalMissing = "You are missing some parameters on the LOCAL POSTTOAREA line";
const std::string kLocalNeed = "You need at least 3 parameters.  LOCAL POSTTOAREA <message area name>";
const std::string kNodeMissing = "You are missing some parameters on NODE line.";
const std::string kNodeNeed = "You need at least 3 parameters!  <Address> <Password> <Flags>";
const std::string kFault = "This is the line at fault: ";
const std::string kNoNodes = "No Net/nodes were found for one file area";

const std::string kZoneNeed = "ORIGZONE is the own zone, a number from 1 to 65535";
const std::string kNetNodeNeed =
    "NETNODE is the own net/node[.point], numbers 0 to 65535; the zone is ORIGZONE";
const std::string kAddressNeed = "An address is zone:net/node[.point][@domain], numbers 0 to 65535";
const std::string kPacketPasswordNeed = "PKTPASSWORD <password>  (the announcement packets' password)";
std::string NotAddress(const std::string& what, const std::string& word) {
  return "The " + what + " address " + word + " is not a FidoNet address";
}
std::string NotEntered(const std::string& what) { return "No " + what + " was entered in the QUIL.CFG file"; }
std::string NoPath(const std::string& what) { return NotEntered(what + " path"); }
// The message for the line after the lines of `before`.
std::string LongLine(const std::string& before) {
  long line = 1;
  for (char c : before) line += c == '\n';
  return "Line " + std::to_string(line) + " of QUIL.CFG is longer than 255 characters";
}

const std::vector<ErrorCase>& Cases() {
  static const std::vector<ErrorCase> cases = {
      // The checks at the end of the file, each alone, then their order.
      {"EmptyFile", "", {NoPath("WILDCAT")}},
      {"OnlyCommentsAndUnknownLines", ";\r\n; old links\r\nFOO BAR\r\n", {NoPath("WILDCAT")}},
      {"NoWildcat", GoodConfig("WILDCAT"), {NoPath("WILDCAT")}},
      {"NoInfiles", GoodConfig("INFILES"), {NoPath("INFILES")}},
      {"NoInmail", GoodConfig("INMAIL"), {NoPath("INMAIL")}},
      {"NoOutfiles", GoodConfig("OUTFILES"), {NoPath("OUTFILES")}},
      {"NoOldfiles", GoodConfig("OLDFILES"), {NoPath("OLDFILES")}},
      {"NoOrigzone", GoodConfig("ORIGZONE"), {NotEntered("ORIGZONE")}},
      {"NoNetnode", GoodConfig("NETNODE"), {NotEntered("NETNODE")}},
      {"FidoByDefaultNeedsMail", GoodConfig("MAIL"), {NoPath("MAIL")}},
      {"BinkleyNeedsOutbound", GoodConfig("", "BINKLEY"), {NoPath("OUTBOUND")}},
      {"LaterFidoWinsAndNeedsMail", GoodConfig("MAIL", "BINKLEY\r\nOUTBOUND C:\\OUTBOUND\r\nFIDO"),
       {NoPath("MAIL")}},
      {"NoArea", GoodConfig("", "", ""), {"No AREA statement was found in the QUIL.CFG file"}},
      {"InfilesComesBeforeInmail", "WILDCAT C:\\WC30\r\n", {NoPath("INFILES")}},
      // Directory values, checked on their line.
      {"WildcatMissingDir", GoodConfig("", "WILDCAT C:\\NOPE"), {"WILDCAT is not a valid directory"}},
      {"InfilesNamesAFile", GoodConfig("", "INFILES C:\\BBS\\FILE.TXT"), {"INFILES is not a valid directory"}},
      {"InmailWithoutValue", GoodConfig("", "INMAIL"), {"INMAIL is not a valid directory"}},
      {"MailOnUnmappedDrive", GoodConfig("", "MAIL D:\\MAIL"), {"MAIL is not a valid directory"}},
      {"OutboundMissingDir", GoodConfig("", "OUTBOUND C:\\NOPE\\"), {"OUTBOUND is not a valid directory"}},
      {"OutfilesMissingHostDir", GoodConfig("", "OUTFILES /nonexistent/quil/out"),
       {"OUTFILES is not a valid directory"}},
      {"OldfilesMissingDir", GoodConfig("", "oldfiles c:\\nope"), {"OLDFILES is not a valid directory"}},
      {"StatusPageMissingDir", GoodConfig("", "STATUSPAGE C:\\NOPE\\STATUS.HTM"),
       {"STATUSPAGE is not a file in a valid directory"}},
      {"StatusPageWithoutFile", GoodConfig("", "STATUSPAGE"), {"STATUSPAGE is not a file in a valid directory"}},
      {"PostStatsTwoAreas", GoodConfig("", "POSTSTATS FILEANN MORE"),
       {"POSTSTATS takes at most one message area name of up to 30 characters", "POSTSTATS [message area]",
        kFault + "POSTSTATS FILEANN MORE"}},
      {"LocalPostStatsLongName", GoodConfig("", "", "AREA C:\\A A 1\r\nLOCAL POSTSTATS " + std::string(31, 'S') + "\r\n1:1/1 PW *\r\n"),
       {"LOCAL POSTSTATS takes at most one message area name of up to 30 characters", "LOCAL POSTSTATS [message area]",
        kFault + "LOCAL POSTSTATS " + std::string(31, 'S')}},
      {"DirectoryErrorComesBeforeTheEndChecks", "INFILES C:\\NOPE\r\n", {"INFILES is not a valid directory"}},
      {"NewFilesListWithoutDirectoryPart", GoodConfig("", "NEWFILESLIST NEWFILES.LST"),
       {"NEWFILESLIST is not a valid directory"}},
      {"NewFilesListInMissingDir", GoodConfig("", "NEWFILESLIST C:\\NOPE\\NEWFILES.LST"),
       {"NEWFILESLIST is not a valid directory"}},
      {"NewFilesListWithoutValue", GoodConfig("", "NEWFILESLIST"), {"NEWFILESLIST is not a valid directory"}},
      // AREA lines and their blocks.
      {"AreaWithTwoWords", GoodConfig("", "", "area c:\\files\r\n1:1/1 PW *\r\n"),
       {kAreaMissing, kAreaNeed, kFault + "AREA C:\\FILES"}},
      {"AreaAlone", GoodConfig("", "", "AREA\r\n"), {kAreaMissing, kAreaNeed, kFault + "AREA"}},
      {"PassthroughDirMissing", GoodConfig("", "", "AREA c:\\nope\\ PASSED P\r\n1:1/1 PW *\r\n"),
       {"C:\\NOPE\\ is not a valid directory for a passthrough."}},
      // A directory word of a NUL alone trims to nothing: an error, never a
      // read before the start of an empty text.
      {"PassthroughDirIsANul",
       GoodConfig("", "", std::string("AREA \0 PASSED P\r\n1:1/1 PW *\r\n", 28)),
       {" is not a valid directory for a passthrough."}},
      {"AreaAsLastLine", GoodConfig("", "", kGoodAreas + "AREA C:\\FILES\\GAMES GAMES 6"), {kNoNodes}},
      {"AreaWithoutNodesBeforeTheNext", GoodConfig("", "", "AREA C:\\A A 1\r\n;\r\n\r\n" + kGoodAreas),
       {kNoNodes}},
      {"AreaWithOnlyLocalLines", GoodConfig("", "", "AREA C:\\A A 1\r\nLOCAL CRC ON\r\n"), {kNoNodes}},
      {"NoNodesComesBeforeTheEndChecks", "AREA C:\\A A 1\r\n", {kNoNodes}},
      {"LocalPostToAreaWithTwoWords",
       GoodConfig("", "", "AREA C:\\A A 1\r\nlocal posttoarea\r\n1:1/1 PW *\r\n"),
       {kLocalMissing, kLocalNeed, kFault + "LOCAL POSTTOAREA"}},
      // It removes files: a value that is neither ON nor OFF is taken for neither.
      {"LocalReplacesNeitherOnNorOff",
       GoodConfig("", "", "AREA C:\\A A 1\r\nLOCAL REPLACES yes\r\n1:1/1 PW *\r\n"),
       {"LOCAL REPLACES needs ON or OFF", "LOCAL REPLACES ON|OFF", kFault + "LOCAL REPLACES YES"}},
      // Node lines with too few words; the password is never shown.
      {"NodeLineWithTwoWords", GoodConfig("", "", "AREA C:\\A A 1\r\n1:1/1   Secret\r\n"),
       {kNodeMissing, kNodeNeed, kFault + "1:1/1   ********"}},
      {"NodeLineWithOneWord", GoodConfig("", "", "AREA C:\\A A 1\r\n1:1/1\r\n"),
       {kNodeMissing, kNodeNeed, kFault + "1:1/1"}},
      {"GlobalKeywordAfterTheFirstArea", GoodConfig("", "", kGoodAreas + "INFILES C:\\IN\r\n"),
       {kNodeMissing, kNodeNeed, kFault + "INFILES ********"}},
      // Addresses that are none, and flags that are none; the password of a
      // node line is never shown.
      {"OrigzoneEmpty", GoodConfig("ORIGZONE", "ORIGZONE"),
       {"ORIGZONE  is not a zone number", kZoneNeed, kFault + "ORIGZONE"}},
      {"OrigzoneTooBig", GoodConfig("ORIGZONE", "ORIGZONE 65536"),
       {"ORIGZONE 65536 is not a zone number", kZoneNeed, kFault + "ORIGZONE 65536"}},
      {"OrigzoneZero", GoodConfig("ORIGZONE", "ORIGZONE 0"),
       {"ORIGZONE 0 is not a zone number", kZoneNeed, kFault + "ORIGZONE 0"}},
      {"NetnodeWithZone", GoodConfig("NETNODE", "NETNODE 1:234/5"),
       {"NETNODE 1:234/5 is not a net/node address", kNetNodeNeed, kFault + "NETNODE 1:234/5"}},
      {"NetnodeWord", GoodConfig("NETNODE", "NETNODE hub"),
       {"NETNODE HUB is not a net/node address", kNetNodeNeed, kFault + "NETNODE HUB"}},
      {"AkaTwoPoints", GoodConfig("", "AKA 1:2/3.4.5"),
       {NotAddress("AKA", "1:2/3.4.5"), kAddressNeed, kFault + "AKA 1:2/3.4.5"}},
      {"NodeWithALetter", GoodConfig("", "", "AREA C:\\A A 1\r\n1:109/3x0 Secret *\r\n"),
       {NotAddress("node", "1:109/3X0"), kAddressNeed, kFault + "1:109/3X0 ********"}},
      {"NodeNumberTooBig", GoodConfig("", "", "AREA C:\\A A 1\r\n1:65536/1 PW *\r\n"),
       {NotAddress("node", "1:65536/1"), kAddressNeed, kFault + "1:65536/1 ********"}},
      {"NodePointTooBig", GoodConfig("", "", "AREA C:\\A A 1\r\n1:1/1.65536 PW *\r\n"),
       {NotAddress("node", "1:1/1.65536"), kAddressNeed, kFault + "1:1/1.65536 ********"}},
      {"NodeAtWithoutDomain", GoodConfig("", "", "AREA C:\\A A 1\r\n1:1/1@ PW *\r\n"),
       {NotAddress("node", "1:1/1@"), kAddressNeed, kFault + "1:1/1@ ********"}},
      {"NodeDomainTooLong",
       GoodConfig("", "", "AREA C:\\A A 1\r\n1:1/1@" + std::string(60, 'D') + " PW *\r\n"),
       {NotAddress("node", "1:1/1@" + std::string(60, 'D')), kAddressNeed,
        kFault + "1:1/1@" + std::string(60, 'D') + " ********"}},
      {"NodeBlankInside", GoodConfig("", "", "AREA C:\\A A 1\r\n1:1/ 1 PW *\r\n"),
       {NotAddress("node", "1:1/"), kAddressNeed, kFault + "1:1/ ********"}},
      {"NodeFlagsUnknown", GoodConfig("", "", "AREA C:\\A A 1\r\n1:1/1 PW *X\r\n"),
       {"The flags *X of a node line are not flags",
        "Unknown flag X (flags are * & C H D I T F An, or - for none)", kFault + "1:1/1 ********"}},
      {"NodeFlagsAkaWithoutDigit", GoodConfig("", "", "AREA C:\\A A 1\r\n1:1/1 PW *A\r\n"),
       {"The flags *A of a node line are not flags",
        "A must be followed by the AKA number, a hex digit 0 to F (0: the main address)", kFault + "1:1/1 ********"}},
      {"PacketPasswordTooLong", GoodConfig("", "PKTPASSWORD NineChars"),
       {"PKTPASSWORD needs a password of 1 to 8 characters", kPacketPasswordNeed,
        kFault + "PKTPASSWORD ********"}},
      {"PacketPasswordMissing", GoodConfig("", "PKTPASSWORD"),
       {"PKTPASSWORD needs a password of 1 to 8 characters", kPacketPasswordNeed,
        kFault + "PKTPASSWORD ********"}},
      // The intake's days: whole numbers from 0 to 3650.
      {"HoldDaysNotANumber", GoodConfig("", "HOLDDAYS seven"),
       {"HOLDDAYS needs a whole number of days from 0 to 3650", "HOLDDAYS <days>", kFault + "HOLDDAYS SEVEN"}},
      {"HoldDaysTooMany", GoodConfig("", "HOLDDAYS 3651"),
       {"HOLDDAYS needs a whole number of days from 0 to 3650", "HOLDDAYS <days>", kFault + "HOLDDAYS 3651"}},
      {"DupeDaysMissing", GoodConfig("", "DUPEDAYS"),
       {"DUPEDAYS needs a whole number of days from 0 to 3650", "DUPEDAYS <days>", kFault + "DUPEDAYS"}},
      {"DupeDaysNegative", GoodConfig("", "DUPEDAYS -1"),
       {"DUPEDAYS needs a whole number of days from 0 to 3650", "DUPEDAYS <days>", kFault + "DUPEDAYS -1"}},
      {"DeadDaysTooMany", GoodConfig("", "DEADDAYS 9999"),
       {"DEADDAYS needs a whole number of days from 0 to 3650", "DEADDAYS <days>", kFault + "DEADDAYS 9999"}},
      // LINK lines: the link section before the first AREA line; a node
      // line without password and flags needs one. Passwords never shown.
      {"NodeLineOfNoLink",
       GoodConfig("", "LINK 1:109/100 PW *", "AREA C:\\A A 1\r\n1:109/100\r\n1:109/200\r\n"),
       {"The node 1:109/200 has no LINK line",
        "A node line gives <Address> <Password> <Flags>, or the address of a LINK line", kFault + "1:109/200"}},
      {"NodeLineShortWithoutLinks", GoodConfig("", "", "AREA C:\\A A 1\r\n1:109/200 PW\r\n"),
       {kNodeMissing, kNodeNeed, kFault + "1:109/200 ********"}},
      {"LinkLineShort", GoodConfig("", "LINK 1:109/100 SECRET"),
       {"You are missing some parameters on a LINK line",
        "LINK <Address> <Password> <Flags> [AKA n] [FILEFIX <password>] [LEVEL n] [GROUPS x] [PAUSED]",
        kFault + "LINK 1:109/100 ********"}},
      {"LinkUnknownKeyword", GoodConfig("", "LINK 1:109/100 SECRET * FILEFIX FIXPW LEVLE 3"),
       {"LINK: LEVLE 3 is not a link keyword and value",
        "AKA 1..15, FILEFIX <password>, LEVEL 0..65535, GROUPS <letters A-Z>, PAUSED",
        kFault + "LINK 1:109/100 ******** * FILEFIX ******** LEVLE 3"}},
      {"LinkAkaOutOfRange", GoodConfig("", "LINK 1:109/100 SECRET * AKA 16"),
       {"LINK: AKA 16 is not a link keyword and value",
        "AKA 1..15, FILEFIX <password>, LEVEL 0..65535, GROUPS <letters A-Z>, PAUSED",
        kFault + "LINK 1:109/100 ******** * AKA 16"}},
      {"LinkBadFlags", GoodConfig("", "LINK 1:109/100 SECRET *Q"),
       {"The flags *Q of a node line are not flags", "Unknown flag Q (flags are * & C H D I T F An, or - for none)",
        kFault + "LINK 1:109/100 ******** *Q"}},
      {"LinkTwice", GoodConfig("", "LINK 1:109/100 A *\r\nLINK 109/100 B *"),
       {"The link 1:109/100 has a second LINK line"}},
      {"LinkAfterArea", GoodConfig("", "", kGoodAreas + "LINK 1:109/100 SECRET *\r\n"),
       {"A LINK line after the first AREA line", "LINK lines come before the first AREA line",
        kFault + "LINK 1:109/100 ******** *"}},
      // A line is read whole up to 255 characters; a longer one is an error.
      {"LineLongerThan255",
       GoodConfig("", "", "AREA C:\\A A 1\r\n1:1/1 PW" + std::string(250, ' ') + " *\r\n"),
       {LongLine(GoodConfig("", "", "AREA C:\\A A 1\r\n"))}},
  };
  return cases;
}

class ConfigErrorTest : public ConfigTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ConfigErrorTest, ShowsLogsAndStopsWithThree) {
  const ErrorCase& c = GetParam();
  EXPECT_EQ(Read(c.config), 3);

  const screen::Screen& s = f.run->screen;
  EXPECT_EQ(f.ScreenText(14, 3, 10), "* ERROR * ");
  EXPECT_EQ(s.At(14, 3).attr, kErrorTagAttr);
  for (std::size_t i = 0; i < c.messages.size(); ++i) {
    int row = 14 + static_cast<int>(i);
    std::string shown = c.messages[i].substr(0, 68);  // columns 13 to 80
    EXPECT_EQ(f.ScreenText(row, 13, shown.size()), shown) << "row " << row;
    EXPECT_EQ(s.At(row, 13).attr, kMessageAttr) << "row " << row;
  }
  if (c.messages.size() == 1) {
    EXPECT_EQ(s.RowText(15), std::string(80, ' '));
  }

  // Logged whole; a directory's message with the host path tried after it.
  std::vector<std::string> log = f.LogLines();
  ASSERT_EQ(log.size(), c.messages.size() + 2);
  for (std::size_t i = 0; i < c.messages.size(); ++i) EXPECT_EQ(log[i].substr(0, c.messages[i].size()), c.messages[i]);
  EXPECT_EQ(log[log.size() - 2], kBlankLogLine);
  EXPECT_EQ(log.back(), kStopLine);
}

INSTANTIATE_TEST_SUITE_P(EveryError, ConfigErrorTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A missing QUIL.CFG (or one that cannot be read) is shown at row 21; the
// stop mirrors it to the log with the host path tried.
TEST_F(ConfigTest, ACfgThatCannotBeOpenedStopsWithSeven) {
  EXPECT_EQ(ReadWritten(), 7);
  EXPECT_EQ(f.ScreenText(21, 3, 10), "* ERROR * ");
  EXPECT_EQ(f.run->screen.At(21, 3).attr, kErrorTagAttr);
  EXPECT_EQ(f.ScreenText(21, 13, 36), "Can't open QUIL.CFG file - aborting.");
  EXPECT_EQ(f.run->screen.At(21, 13).attr, kMessageAttr);
  EXPECT_EQ(f.LogLines(), (std::vector<std::string>{
                             "Can't open QUIL.CFG file - aborting. (host path " + f.Path("QUIL.CFG") + ")",
                             std::string(kBlankLogLine), kStopLine}));
}

TEST_F(ConfigTest, ADirectoryNamedQuilCfgStopsWithSeven) {
  f.MakeDir("QUIL.CFG");
  EXPECT_EQ(ReadWritten(), 7);
  EXPECT_EQ(f.ScreenText(21, 13, 36), "Can't open QUIL.CFG file - aborting.");
}

TEST_F(ConfigTest, TheFileIsFoundWhateverItsCase) {
  f.Write("quil.cfg", GoodConfig());
  EXPECT_EQ(ReadWritten(), std::nullopt);
  EXPECT_EQ(Links().size(), 1u);
}

// The stop comes at the faulty line: later lines are not read, and an
// error in a later area leaves the sysop notice of an earlier one made.
TEST_F(ConfigTest, TheRunStopsAtTheFaultyLine) {
  EXPECT_EQ(Read(GoodConfig("", "", "AREA C:\\A NONUMBER\r\n1:1/1 PW *\r\nAREA C:\\B\r\nAREA C:\\C LATER\r\n")),
            3);
  EXPECT_EQ(notices, std::vector<std::string>{"NONUMBER"});
  EXPECT_EQ(Links().size(), 1u);
}

}  // namespace
}  // namespace quil::test
