// A TIC's Replaces lines in an area that allows them: the files the masks
// match go to OLDFILES and out of the file database, within the area's
// directory only; and everything that leaves the area as it was.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/tic_parse.h"
#include "inbound/file_db_stop.h"
#include "run/log.h"
#include "tests/inbound/toss_fixture.h"
#include "tests/inbound/toss_support.h"
#include "tests/wildcat/wctools_support.h"
#include "text/strings.h"

namespace quil {
namespace {

using test::Dos;
using test::Exists;
using test::ReadFile;
using Lines = std::vector<std::string>;

struct ReplacesTest : ::testing::Test, test::TossFixture {
  ReplacesTest() {
    OpenPlain();
    OpenWindows(*run);
    accepted.replaces = true;
  }

  // A file of the area with its record; a long description makes the
  // record a chain of several sections.
  void Existing(std::string_view name, std::uint16_t recordArea, std::size_t longDescription = 0) {
    Put(Area(1, name), "old " + std::string(name), Dos(2019, 5, 5, 5, 5, 6));
    FileDbRecord r;
    r.fileName = name;
    r.areaNumber = recordArea;
    r.uploader = "SOMEONE";
    r.longDescLength = static_cast<std::uint16_t>(longDescription);
    std::memset(r.longDescription, 'd', longDescription);
    ASSERT_TRUE(FoundOrStop(*run, wildcat, AddFileRecord(*run, wildcat, r)));
  }

  void ReceiveReplacing(std::string_view mask, std::string_view name = "TOOL12.ZIP") {
    Receive(name, "the new tool", Dos(2020, 1, 2, 3, 4, 6));
    (void)ParseTicLine("Replaces " + std::string(mask), tic, "1");
  }
};

TEST_F(ReplacesTest, MatchingFilesGoToOldFilesAndTheirRecordsOutOfTheDatabase) {
  Existing("TOOL10.ZIP", 1, 2000);
  Existing("TOOL11.ZIP", 2);  // the name's record is another area's: it stays
  Existing("OTHER.ZIP", 1);
  Put(Old("TOOL10.ZIP"), "kept before", Dos(2018, 1, 1, 0, 0, 0));
  ReceiveReplacing("tool1?.zip");
  ASSERT_EQ(Toss(), std::nullopt);
  EXPECT_EQ(outcome.kind, TossKind::kTossed);

  EXPECT_EQ(ReadFile(Area(1, "TOOL12.ZIP")), "the new tool");
  EXPECT_FALSE(Exists(Area(1, "TOOL10.ZIP")));
  EXPECT_FALSE(Exists(Area(1, "TOOL11.ZIP")));
  EXPECT_EQ(ReadFile(Area(1, "OTHER.ZIP")), "old OTHER.ZIP");
  EXPECT_EQ(ReadFile(Old("TOOL10.ZIP")), "kept before");  // the free-name rule of OLDFILES
  EXPECT_EQ(ReadFile(Old("TOOL10.ZI0")), "old TOOL10.ZIP");
  EXPECT_EQ(ReadFile(Old("TOOL11.ZIP")), "old TOOL11.ZIP");
  Lines log = LogLines();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "    * Replaces TOOL1?.ZIP: TOOL10.ZIP moved to C:\\OLD\\TOOL10.ZI0");
  EXPECT_EQ(log[1], "    * Replaces TOOL1?.ZIP: TOOL11.ZIP moved to C:\\OLD\\TOOL11.ZIP");
  EXPECT_EQ(log[2], "    * UTILS FILE TOOL12.ZIP has been tossed to area \"1\"");
  // Whether a record went with each file reaches the toss's caller.
  const std::vector<ReplacedFile> replaced = {{"TOOL10.ZIP", "C:\\OLD\\TOOL10.ZI0", true},
                                              {"TOOL11.ZIP", "C:\\OLD\\TOOL11.ZIP", false}};
  EXPECT_EQ(outcome.replaced, replaced);

  EXPECT_FALSE(Stored("TOOL10.ZIP"));
  EXPECT_EQ(Stored("TOOL11.ZIP")->areaNumber, 2);
  EXPECT_EQ(Stored("TOOL12.ZIP")->areaNumber, 1);
  std::string summary = CloseAndCheck();  // every section of the removed chain is gone
  if (!summary.empty()) {
    EXPECT_NE(summary.find("ok: 3 records"), std::string::npos) << summary;
    // Keys 1 and 2 find the new record; none names the removed one.
    test::PythonResult keys = test::RunPython(
        "from wctools.isam import read_table, build_key, FileDbRecord\n"
        "t = read_table(" + test::PyPath(Base()) + ")\n"
        "for name in ('TOOL10.ZIP', 'TOOL12.ZIP'):\n"
        "    r = FileDbRecord(file_name=name, area_number=1)\n"
        "    print(name, [t.records[n].file_name for k in (1, 2) for n in t.lookup(k, build_key(r, k))])\n");
    EXPECT_EQ(keys.output, "TOOL10.ZIP []\nTOOL12.ZIP ['TOOL12.ZIP', 'TOOL12.ZIP']\n");
  }
  OpenPlain();
}

// A mask with a path or a drive, one that names nothing before its first
// wildcard (it would empty the area), or an area that does not allow
// Replaces: the old file and its record stay, the new file is tossed as ever.
TEST_F(ReplacesTest, MasksOutsideTheAreaAndAreasWithoutItChangeNothing) {
  struct Case {
    const char* mask;
    bool allowed;
    const char* ignoredLine;  // after "    * Replaces <mask>", or nothing
  };
  const char* path = " names a path or a drive: ignored";
  const char* any = " starts with a wildcard, it would match any file: ignored";
  const Case cases[] = {
      {"TOOL*.ZIP", false, nullptr},
      {"C:\\WC30\\FILES\\AREA1\\TOOL*.ZIP", true, path},
      {"C:TOOL*.ZIP", true, path},
      {"..\\AREA1\\TOOL*.ZIP", true, path},
      {"../Area1/TOOL*.ZIP", true, path},
      {"*", true, any},
      {"*.*", true, any},
      {"????????.???", true, any},
      {"*OOL10.ZIP", true, any},
      {"?OOL*.*", true, any},
  };
  Existing("TOOL10.ZIP", 1);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    accepted.replaces = c.allowed;
    ReceiveReplacing(c.mask, "NEW" + std::to_string(++n) + ".ZIP");
    const std::size_t before = LogLines().size();
    ASSERT_EQ(Toss(), std::nullopt);
    EXPECT_EQ(outcome.kind, TossKind::kTossed);
    EXPECT_EQ(ReadFile(Area(1, "TOOL10.ZIP")), "old TOOL10.ZIP");
    EXPECT_TRUE(Stored("TOOL10.ZIP"));
    for (const auto& e : run->fs.Find("C:\\OLD\\", "TOOL*.*")) ADD_FAILURE() << e.name;
    Lines log = LogLines();
    ASSERT_GT(log.size(), before);
    EXPECT_EQ(log[before] == "    * Replaces " + Upper(c.mask) + (c.ignoredLine ? c.ignoredLine : path),
              c.ignoredLine != nullptr)
        << log[before];
  }
  CloseAndCheck();
  OpenPlain();
}

// A new file refused on its way into the area (no room) must not have cost
// the area its older versions.
TEST_F(ReplacesTest, AFileHeldForWantOfRoomReplacesNothing) {
  test::SmallFileSystem small(Path("c/Wc30/Files/Area3"), 64 * 1024);
  if (!small.Mounted()) GTEST_SKIP() << small.WhyNot();
  Put(Path("c/Wc30/Files/Area3/TOOL10.ZIP"), "old", Dos(2019, 5, 5, 5, 5, 6));
  Receive("TOOL12.ZIP", std::string(200 * 1024, 'h'), Dos(2020, 1, 2, 3, 4, 6), "3");
  (void)ParseTicLine("Replaces TOOL1*.ZIP", tic, "1");
  ASSERT_EQ(Toss(), std::nullopt);
  EXPECT_TRUE(tic.held);  // no room: it waits for the next run
  EXPECT_EQ(ReadFile(Path("c/Wc30/Files/Area3/TOOL10.ZIP")), "old");
  for (const auto& e : run->fs.Find("C:\\OLD\\", "TOOL*.*")) ADD_FAILURE() << e.name;
  CloseAndCheck();
  OpenPlain();
}

}  // namespace
}  // namespace quil
