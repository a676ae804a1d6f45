// A hatch from the command line, end to end: the quil program writes the
// hatch TIC and processes it in the same run, over the demo BBS tree.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tmux_session.h"

namespace quil {
namespace {

TEST(CommandLineHatchRun, IsWrittenAndProcessedInTheSameRun) {
  test::TempDir dir;
  std::string src = QUIL_SOURCE_DIR, bin = QUIL_BINARY_DIR;
  std::string make = "python3 " + test::ShellQuote(src + "/demo/make_tree.py") + " " +
                     test::ShellQuote(dir.path()) + " >/dev/null && " + test::ShellQuote(bin + "/quildb") +
                     " create " + test::ShellQuote(dir.Sub("c/wc30/db/ALLFILES")) + " >/dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);
  test::WriteFile(dir.Sub("c/in/hatched.zip"), "a local file for the echo");
  test::WriteFile(dir.Sub("hatched.txt"), "A file the sysop hatched\r\n");

  std::string run = "cd " + test::ShellQuote(dir.path()) + " && QUIL_DRIVE_C=" +
                    test::ShellQuote(dir.Sub("c")) + " WCNODEID=1 QUIL_CLOCK=2026-12-22T10:00:00 " +
                    test::ShellQuote(bin + "/quil") + " -Autils -Fhatched.zip -D@hatched.txt </dev/null >/dev/null";
  ASSERT_EQ(std::system(run.c_str()), 0);

  std::string log = test::ReadFile(dir.Sub("QUIL.LOG"));
  EXPECT_NE(log.find("    * Hatched HATCHED.ZIP into UTILS: C:\\IN\\TK"), std::string::npos) << log;
  std::size_t start = log.find(" Start Processing : TK");
  ASSERT_NE(start, std::string::npos) << log;
  std::size_t end = log.find(" Finished processing : TK", start);
  ASSERT_NE(end, std::string::npos) << log;
  std::string hatch = log.substr(start, end - start);
  EXPECT_NE(hatch.find("    * Working WITH : HATCHED.ZIP"), std::string::npos) << hatch;
  EXPECT_NE(hatch.find("has been tossed to area \"1\""), std::string::npos) << hatch;
  // Every system of the area but the own node line (it is Origin and From)
  // and the sender line's own &.
  EXPECT_NE(hatch.find("    * Forwarding file to : 1:109/100"), std::string::npos) << hatch;
  EXPECT_NE(hatch.find("    * Forwarding file to : 1:109/200"), std::string::npos) << hatch;
  EXPECT_EQ(hatch.find("    * Forwarding file to : 1:109/300"), std::string::npos) << hatch;
  EXPECT_EQ(log.find("    * Deleted : TK", end), std::string::npos) << log;
  EXPECT_TRUE(test::Exists(dir.Sub("c/wc30/files/util/HATCHED.ZIP")));
  EXPECT_FALSE(test::Exists(dir.Sub("c/in/hatched.zip")));

  // The traffic record tells the hatch from the files the demo's links sent.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(dir.Sub("QUIL.DB").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT file || '|' || outcome || '|' || reason FROM received WHERE outcome = 'tossed'", -1, &stmt, nullptr),
            SQLITE_OK);
  std::vector<std::string> rows;
  while (sqlite3_step(stmt) == SQLITE_ROW) rows.push_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  EXPECT_EQ(rows, (std::vector<std::string>{"ZIPTOOL.ZIP|tossed|", "NODELIST.Z52|tossed|", "FNEWS352.ZIP|tossed|",
                                            "HATCHED.ZIP|tossed|hatched"}));
}

// Two hatches in one tick of the clock (QUIL_CLOCK starts both runs at
// one moment), the first tossed and forwarded: the second TIC's name is
// neither the first's nor one of the copies waiting in OUTFILES.
TEST(CommandLineHatchRun, TwoHatchesOfOneTickGetNamesOfTheirOwn) {
  test::TempDir dir;
  std::string src = QUIL_SOURCE_DIR, bin = QUIL_BINARY_DIR;
  std::string make = "python3 " + test::ShellQuote(src + "/demo/make_tree.py") + " " +
                     test::ShellQuote(dir.path()) + " >/dev/null && " + test::ShellQuote(bin + "/quildb") +
                     " create " + test::ShellQuote(dir.Sub("c/wc30/db/ALLFILES")) + " >/dev/null && rm " +
                     test::ShellQuote(dir.Sub("c/in")) + "/DEMO*";
  ASSERT_EQ(std::system(make.c_str()), 0);
  std::vector<std::string> names;
  for (const char* file : {"first.zip", "second.zip"}) {
    test::WriteFile(dir.Sub(std::string("c/in/") + file), file);
    std::string run = "cd " + test::ShellQuote(dir.path()) + " && QUIL_DRIVE_C=" + test::ShellQuote(dir.Sub("c")) +
                      " WCNODEID=1 QUIL_CLOCK=2026-12-22T10:00:00 " + test::ShellQuote(bin + "/quil") + " -Autils -F" +
                      file + " '-Da hatched file' </dev/null >/dev/null";
    ASSERT_EQ(std::system(run.c_str()), 0);
    std::string log = test::ReadFile(dir.Sub("QUIL.LOG"));
    const std::size_t at = log.rfind("TIC written");
    ASSERT_NE(at, std::string::npos) << log;
    names.push_back(log.substr(at - 9, 12));
  }
  EXPECT_NE(names[0], names[1]);
  for (const std::string& name : names) {
    EXPECT_EQ(name.substr(0, 2), "TK") << name;
    EXPECT_FALSE(test::Exists(dir.Sub("c/outfiles/" + name))) << name;
  }
}

}  // namespace
}  // namespace quil
