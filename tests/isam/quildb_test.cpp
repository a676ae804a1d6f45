// The table tool as the sysop runs it: create, check (exit status 1 and a
// line per fault on a damaged table), find and list. Skipped when
// the tool has not been built next to the tests.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "isam/allfiles.h"
#include "tests/isam/isam_fixture.h"

namespace quil::isam {
namespace {

class QuildbTest : public IsamTest {
 protected:
  std::string tool;
  void SetUp() override {
    const char* bin = std::getenv("QUIL_BINARY_DIR");
    tool = std::string(bin ? bin : QUIL_BINARY_DIR) + "/quildb";
    if (!test::Exists(tool)) GTEST_SKIP() << "quildb is not built in " << tool;
    IsamTest::SetUp();
  }
  // The tool's exit status; `out` receives its standard output, and its
  // standard error too unless `stdoutOnly`.
  int Tool(const std::string& args, std::string& out, bool stdoutOnly = false) {
    out.clear();
    FILE* p = popen((tool + " " + args + (stdoutOnly ? " 2>/dev/null" : " 2>&1")).c_str(), "r");
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int raw = pclose(p);
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }
};

TEST_F(QuildbTest, CreateCheckFindList) {
  std::string out;
  ASSERT_EQ(Tool("create " + base, out), 0) << out;
  EXPECT_EQ(Tool("check " + base, out), 0);
  EXPECT_EQ(out, "ok: 0 records, keys: 1=0 2=0 3=0 4=0 5=0 6=0\n");

  shape = AllfilesShape();
  Open();
  std::string record(291, '\0');
  record[8] = 7;
  record.replace(9, 7, "FOO.ZIP");
  record[74] = 5;
  record.replace(75, 5, "hello");
  ASSERT_EQ(AddAllfilesRecord(engine, set, record), 1);
  Close();
  EXPECT_EQ(Tool("check " + base, out), 0) << out;
  EXPECT_EQ(out, "ok: 1 records, keys: 1=1 2=1 3=1 4=1 5=0 6=0\n");

  EXPECT_EQ(Tool("find " + base + " foo.zip", out), 0) << out;
  EXPECT_EQ(out, "     1  FOO.ZIP       area 0  0 bytes  hello\n");
  EXPECT_EQ(Tool("find " + base + " BAR.ZIP", out), 1) << out;
  EXPECT_EQ(Tool("list " + base, out), 0) << out;
  EXPECT_NE(out.find("        key 1 9afbceea9c00000000\n"), std::string::npos) << out;

  // A damaged tree: check lists what it finds and fails.
  std::string ix = Ix();
  PutRawI32(ix, HeaderAt(1) + kKeyEntryCount, 5);
  WriteIx(ix);
  EXPECT_EQ(Tool("check " + base, out), 1);
  EXPECT_EQ(out, "key 1: header entry count 5, the tree holds 1\n");
  EXPECT_EQ(Tool("bogus", out), 2);
}

// The dialog file: clean when 1 byte or in the shared layout of the
// station count asked for; a journal left behind is reported.
TEST_F(QuildbTest, CheckReadsTheDialogFile) {
  std::string out;
  ASSERT_EQ(Tool("create " + base, out), 0) << out;
  const std::string zero(1, '\0'), marker("\xD0\x07", 2);
  std::string header(34, '\0');
  PutRawU16(header, 0, 1000);
  PutRawU16(header, 2, 1);
  PutRawI32(header, 30, -2);
  struct Case {
    const char* what;
    std::string dia;
    const char* options;
    int status;
    const char* output;
  };
  const Case cases[] = {
      {"clean, one byte", zero, "", 0, "ok: 0 records, keys: 1=0 2=0 3=0 4=0 5=0 6=0\n"},
      {"clean, shared", zero + marker + std::string(251, '\0'), "", 0, nullptr},
      {"one slot (network type 0)", zero + marker + zero, "", 1,
       "dialog: 4 bytes with the marker 2000; a clean shared one holds 254 bytes\n"},
      {"one slot, any station count", zero + marker + zero, " --stations any", 0, nullptr},
      {"one slot, MaxStation 0", zero + marker + zero, " --stations 0", 0, nullptr},
      {"a journal left behind", zero + header, "", 1,
       "dialog: a journal of 1 record(s) is pending: a process stopped in the middle of a change "
       "(the next open rolls it back)\n"},
      {"a journal that cannot be replayed", zero + header + "\xF4\x01", "", 1,
       "dialog: journal record at offset 35 (marker 500) cannot be replayed\n"},
  };
  for (const Case& c : cases) {
    test::WriteFile(base + ".DIA", c.dia);
    EXPECT_EQ(Tool("check " + base + c.options, out), c.status) << c.what << ": " << out;
    if (c.output != nullptr) {
      EXPECT_EQ(out, c.output) << c.what;
    }
  }
  // A table kept by a BBS of network type 0 can be listed.
  test::WriteFile(base + ".DIA", zero + marker + zero);
  EXPECT_EQ(Tool("list " + base, out), 0) << out;
  EXPECT_EQ(Tool("check " + base + " --stations 251", out), 2);
}

}  // namespace
}  // namespace quil::isam
