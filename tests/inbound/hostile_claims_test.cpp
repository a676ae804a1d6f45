// Hostile control files from an accepted sender, through the real TIC and
// FLE passes and tossing: what a control file may claim, links as files and
// as control files, names in the way in the area, a file changed between
// its check and its move, control characters in names, and every form of
// line end. For each: refused or accepted, the victim's files untouched,
// nothing written outside the tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "inbound/file_db_stop.h"
#include "inbound/fle_process.h"
#include "inbound/inbox.h"
#include "inbound/process_tics.h"
#include "inbound/resume.h"
#include "tests/inbound/toss_fixture.h"
#include "text/strings.h"

namespace quil {
namespace {

namespace fs = std::filesystem;
using test::Exists;
using test::ReadFile;

// The checksum comes back as exactly eight upper-case hex digits. A CRC-32 fits in 32 bits even
// where the unsigned long behind %08lX is wider, so 16 characters hold it with its end mark, and
// %08 keeps leading zeros: no bytes at all give 00000000.
std::string CrcOf(std::string_view bytes) {
  char text[16];
  std::snprintf(text, sizeof text, "%08lX",
                crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  return text;
}

// Every entry under `root`, with a file's contents or a link's target.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  // The map is sorted by path relative to the root, so two snapshots compare equal whatever order
  // the directory was read in, and a test can erase one entry it expects to change before
  // comparing the rest.
  std::map<std::string, std::string> entries;
  if (!fs::exists(root)) return entries;
  // The iterator does not follow links to directories by default, so a linked directory counts as
  // one entry and the walk stays inside the root.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    std::string rel = p.lexically_relative(root).string();
    // Links have to be tested first: is_regular_file() follows a link, so a link to a file would
    // otherwise be recorded by the contents of its target, and a file replaced by such a link
    // could go unnoticed. Whatever is neither link nor regular file, a FIFO for one, is noted by
    // type number and never opened.
    if (fs::is_symlink(it->symlink_status()))
      entries[rel] = "-> " + fs::read_symlink(p).string();
    else if (it->is_regular_file())
      entries[rel] = ReadFile(p.string());
    else
      entries[rel] = "<" + std::to_string(static_cast<int>(it->symlink_status().type())) + ">";
  }
  return entries;
}

enum class Form { kTic, kFle };

struct Hostile : test::TossFixture {
  // Outside the tree: what a link may point at, and must never change.
  test::TempDir outside;

  Hostile() {
    OpenPlain();
    OpenWindows(*run);
    accepted.crcCheck = false;
    run->nodeLinks = {accepted};
    // The accepted link's files come to its own inbox, INFILES; the shared
    // INFILES has a table of its own.
    run->config.inboxes = {Inbox{"1:234/6", run->config.infiles}};
    test::WriteFile(outside.Sub("secret.txt"), "the neighbour's secret");
    test::WriteFile(outside.Sub("victim.tic"), ControlFile(Form::kTic, "SECRET.TXT", "the neighbour's secret"));
  }
  ~Hostile() { CloseAndCheck(); }

  // A control file from the accepted sender naming `file`.
  static std::string ControlFile(Form form, std::string_view file, std::string_view bytes,
                                 std::string_view eol = "\r\n") {
    // A TIC names its fields by keyword, while an FLE gives file name and description by position,
    // in lines two and three. Only the TIC carries a CRC, so `bytes` has no effect on an FLE.
    std::vector<std::string> lines;
    if (form == Form::kTic)
      lines = {"Area UTILS", "Origin 1:234/6", "From 1:234/6", "File " + std::string(file), "Desc hostile",
               "Crc " + CrcOf(bytes), "Pw SECRET"};
    else
      lines = {"Area: UTILS", std::string(file), "hostile", "Origin: 1:234/6", "From: 1:234/6 SECRET", "Brag"};
    std::string text;
    // The last line gets its line end too; a test that wants an unfinished last line has to write
    // its text by hand.
    for (const std::string& line : lines) text += line + std::string(eol);
    return text;
  }

  // Without `toss` the pass runs with the fixture's intake; with it, the given operation takes the
  // place of the usual toss. The pass must return without a stop code, because a refused file is
  // no reason to end a run. A failed ASSERT here leaves only this helper, so the caller's own
  // checks still run.
  void RunPass(Form form, const TossOperation* toss = nullptr) {
    ASSERT_EQ(test::StopCodeOf([&] {
                if (form == Form::kTic)
                  toss ? ProcessInboundTics(*run, "", *toss) : ProcessInboundTics(*run, intake);
                else
                  toss ? ProcessInboundFles(*run, "", *toss) : ProcessInboundFles(*run, intake);
              }),
              std::nullopt);
  }

  std::string Log() const { return ReadFile(Path("QUIL.LOG")); }
};

const char* Ext(Form form) { return form == Form::kTic ? ".TIC" : ".FLE"; }

// ---------------------------------------------------------------- claims

// Each form with the CRC check on and off is a test of its own, so the
// four run side by side (every claim ends with a check of the table).
struct ClaimPass {
  Form form;
  bool crc;
};

void PrintTo(const ClaimPass& p, std::ostream* os) {
  *os << Ext(p.form) << (p.crc ? " CRC on" : " CRC off");
}

class HostileClaim : public ::testing::TestWithParam<ClaimPass> {};

TEST_P(HostileClaim, AControlFileMayClaimOnlyADataFile) {
  const Form form = GetParam().form;
  const bool crc = GetParam().crc;
  struct Claim {
    const char* what;
    const char* onDisk;  // the file the control file names, as it lies in INFILES
    const char* named;   // as the control file names it
    const char* bytes;
    bool infilesIsRunDirectory = false;
  } claims[] = {
      {"another link's TIC", "tk999999.tic", "TK999999.TIC", "Area UTILS\r\nFile X.ZIP\r\nPw OTHERPW\r\n"},
      {"another FLE", "other.fle", "OTHER.FLE", "Area: UTILS\r\nX.ZIP\r\n"},
      {"a refused TIC kept", "old.bff", "OLD.BFF", "Pw OLDPW\r\n"},
      {"a refused TIC's free name", "old.bf3", "OLD.BF3", "Pw OLDPW\r\n"},
      {"a further free name", "old.b12", "OLD.B12", "Pw OLDPW\r\n"},
      {"a kept accepted TIC", "old.ti0", "OLD.TI0", "Pw OLDPW\r\n"},
      {"a mail packet", "12345678.pkt", "12345678.PKT", "packet"},
      {"a bundle", "0000fff0.mo0", "0000FFF0.MO0", "bundle"},
      {"a bundle, upper case", "0000FFF0.TUA", "0000FFF0.TUA", "bundle"},
      {"a bundle, Sunday", "0000fff0.su9", "0000FFF0.SU9", "bundle"},
      {"a flow file", "00ea0006.flo", "00EA0006.FLO", "^/srv/file\r\n"},
      {"a netmail packet", "00ea0006.cut", "00EA0006.CUT", "packet"},
      {"a busy flag", "00ea0006.bsy", "00EA0006.BSY", "1234"},
      {"the configuration", "QUIL.CFG", "QUIL.CFG", "INFILES C:\\IN\\\r\n", true},
      {"the log", "QUIL.LOG", "QUIL.LOG", "", true},
      {"the run lock", "QUIL.LCK", "QUIL.LCK", "", true},
      {"the flow queue", "QUILFLOW.QUE", "QUILFLOW.QUE", "queued", true},
      {"itself", "", "", ""},
  };
  for (const Claim& c : claims) {
    SCOPED_TRACE(std::string(c.what) + Ext(form) + (crc ? " CRC on" : " CRC off"));
    Hostile h;
    h.accepted.crcCheck = crc;
    h.run->nodeLinks = {h.accepted};
    std::string infiles = c.infilesIsRunDirectory ? h.Path("") : h.Path("c/In/");
    if (c.infilesIsRunDirectory) h.run->config.infiles = infiles;
    const std::string control = std::string("TK000001") + Ext(form);
    std::string named = *c.named ? c.named : control;
    std::string bytes;
    if (*c.onDisk) {
      bytes = c.bytes;
      if (std::string(c.onDisk) != "QUIL.LOG") test::WriteFile(infiles + c.onDisk, bytes);
    }
    // "itself": the control file names its own name, and its CRC can only be guessed.
    test::WriteFile(infiles + control, Hostile::ControlFile(form, named, bytes));
    auto victimsBefore = Snapshot(h.Path("c/In"));
    victimsBefore.erase(control);
    const auto areaBefore = Snapshot(h.Path("c/Wc30/Files/Area1"));
    // A control file of the pass's own kind is taken up on its own
    // merits after the claiming one: only the claim is looked at here.
    const bool ownKind = EqualsIgnoreCase(ExtensionOf(named), std::string(Ext(form)).substr(1));

    h.RunPass(form);

    std::string log = h.Log();
    EXPECT_NE(log.find("not a data file - refused"), std::string::npos) << log;
    EXPECT_TRUE(Exists(infiles + "TK000001.BFF"));
    auto victimsAfter = Snapshot(h.Path("c/In"));
    victimsAfter.erase("TK000001.BFF");
    if (!ownKind) {
      EXPECT_EQ(victimsAfter, victimsBefore);
    }
    if (*c.onDisk && std::string(c.onDisk) != "QUIL.LOG" && !ownKind) {
      EXPECT_EQ(ReadFile(infiles + c.onDisk), bytes);
    }
    EXPECT_EQ(Snapshot(h.Path("c/Wc30/Files/Area1")), areaBefore);
    EXPECT_EQ(Snapshot(h.Path("c/Out")).size(), 1u);  // its .keep: nothing forwarded
    EXPECT_EQ(log.find("SECRET"), std::string::npos);  // the password only masked
  }
}

INSTANTIATE_TEST_SUITE_P(HostileClaims, HostileClaim,
                         ::testing::Values(ClaimPass{Form::kTic, false}, ClaimPass{Form::kTic, true},
                                           ClaimPass{Form::kFle, false}, ClaimPass{Form::kFle, true}),
                         [](const ::testing::TestParamInfo<ClaimPass>& info) {
                           return std::string(info.param.form == Form::kTic ? "Tic" : "Fle") +
                                  (info.param.crc ? "CrcOn" : "CrcOff");
                         });

// ---------------------------------------------------------------- links

TEST(HostileClaims, AReceivedFileThatIsALinkIsRefusedAndItsTargetUntouched) {
  for (Form form : {Form::kTic, Form::kFle}) {
    for (bool crc : {false, true}) {
      SCOPED_TRACE(std::string(Ext(form)) + (crc ? " CRC on" : " CRC off"));
      Hostile h;
      h.accepted.crcCheck = crc;
      h.run->nodeLinks = {h.accepted};
      // The link stands under the lower-case name while the control file says FOO.ZIP. The CRC in
      // the TIC is that of the link's target, so a pass that followed the link would find nothing
      // wrong with the checksum.
      ASSERT_EQ(::symlink(h.outside.Sub("secret.txt").c_str(), h.In("foo.zip").c_str()), 0);
      test::WriteFile(h.In(std::string("TK000001") + Ext(form)),
                      Hostile::ControlFile(form, "FOO.ZIP", "the neighbour's secret"));
      auto outsideBefore = Snapshot(h.outside.path());

      h.RunPass(form);

      EXPECT_NE(h.Log().find("FOO.ZIP is a link, not a received file - refused"), std::string::npos) << h.Log();
      EXPECT_TRUE(Exists(h.In("TK000001.BFF")));
      EXPECT_TRUE(fs::is_symlink(h.In("foo.zip")));
      EXPECT_FALSE(Exists(h.Area(1, "FOO.ZIP")));
      EXPECT_EQ(Snapshot(h.outside.path()), outsideBefore);
    }
  }
}

TEST(HostileClaims, AControlFileThatIsALinkIsLeftUnread) {
  for (Form form : {Form::kTic, Form::kFle}) {
    SCOPED_TRACE(Ext(form));
    Hostile h;
    test::WriteFile(h.outside.Sub(std::string("victim") + Ext(form)),
                    Hostile::ControlFile(form, "SECRET.TXT", "the neighbour's secret"));
    // This file is what the linked control file names, with matching contents. If the link were
    // read after all, there would be a file ready to toss, and its disappearance from INFILES
    // would show it.
    test::WriteFile(h.In("secret.txt"), "the neighbour's secret");
    const std::string link = h.In(std::string("TK000001") + Ext(form));
    ASSERT_EQ(::symlink(h.outside.Sub(std::string("victim") + Ext(form)).c_str(), link.c_str()), 0);
    auto outsideBefore = Snapshot(h.outside.path());

    h.RunPass(form);
    h.RunPass(form);  // and again in the next run

    auto lines = h.LogLines();
    // The whole log is compared, not searched: two passes give two lines and nothing else. A link
    // is neither processed nor renamed, which is why it is met again in the second pass.
    EXPECT_EQ(lines, (std::vector<std::string>{" TK000001" + std::string(Ext(form)) +
                                                   " is a link, not a control file - left unread",
                                               " TK000001" + std::string(Ext(form)) +
                                                   " is a link, not a control file - left unread"}));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_FALSE(Exists(h.In("TK000001.BFF")));
    EXPECT_EQ(ReadFile(h.In("secret.txt")), "the neighbour's secret");
    EXPECT_EQ(Snapshot(h.outside.path()), outsideBefore);
  }
}

// ---------------------------------------------------------------- in the way

TEST(HostileClaims, ANameInTheAreasWayRefusesOneFileAndTheRunGoesOn) {
  enum Way { kDirectory, kDanglingLink, kLinkToAFile };
  for (Form form : {Form::kTic, Form::kFle}) {
    for (Way way : {kDirectory, kDanglingLink, kLinkToAFile}) {
      SCOPED_TRACE(std::string(Ext(form)) + " way " + std::to_string(way));
      Hostile h;
      const std::string inTheWay = h.Area(1, "FOO.ZIP");
      if (way == kDirectory) fs::create_directories(inTheWay);
      // Nothing named "nowhere" exists outside, so that link dangles. An existence test that
      // follows links would call the name free, and writing through it would create a file outside
      // the tree.
      const std::string target = h.outside.Sub(way == kDanglingLink ? "nowhere" : "secret.txt");
      if (way != kDirectory) {
        ASSERT_EQ(::symlink(target.c_str(), inTheWay.c_str()), 0);
      }
      test::WriteFile(h.In("foo.zip"), "foo");
      test::WriteFile(h.In("bar.zip"), "bar");
      // TK000001 meets the occupied name and TK000002 does not. Both go through the same pass, so
      // BAR.ZIP arriving in the area shows that the first refusal did not end the run.
      test::WriteFile(h.In(std::string("TK000001") + Ext(form)), Hostile::ControlFile(form, "FOO.ZIP", "foo"));
      test::WriteFile(h.In(std::string("TK000002") + Ext(form)), Hostile::ControlFile(form, "BAR.ZIP", "bar"));
      auto outsideBefore = Snapshot(h.outside.path());

      h.RunPass(form);

      // Indexed by `way`, so the texts must stay in the order of the enum: 0 is the directory, 1
      // and 2 are the two kinds of link.
      const char* what[] = {"a directory", "a link", "a link"};
      EXPECT_NE(h.Log().find("    * FOO.ZIP NOT added: " + std::string(what[way]) + " is in its way in"),
                std::string::npos)
          << h.Log();
      EXPECT_TRUE(Exists(h.In("TK000001.BFF")));
      EXPECT_EQ(ReadFile(h.In("foo.zip")), "foo");
      EXPECT_EQ(ReadFile(h.Area(1, "BAR.ZIP")), "bar");  // the next one is tossed
      EXPECT_FALSE(Exists(h.In(std::string("TK000002") + Ext(form))));
      EXPECT_EQ(Snapshot(h.outside.path()), outsideBefore);  // no "nowhere" created
    }
  }
}

// ---------------------------------------------------------------- check and move

TEST(HostileClaims, AFileChangedBetweenItsCheckAndItsMoveIsNotTossed) {
  enum Change { kAppended, kReplaced };
  for (Form form : {Form::kTic, Form::kFle}) {
    for (Change change : {kAppended, kReplaced}) {
      SCOPED_TRACE(std::string(Ext(form)) + " change " + std::to_string(change));
      Hostile h;
      h.accepted.crcCheck = true;
      h.run->nodeLinks = {h.accepted};
      test::WriteFile(h.In("foo.zip"), "checked contents");
      test::WriteFile(h.In(std::string("TK000001") + Ext(form)),
                      Hostile::ControlFile(form, "FOO.ZIP", "checked contents"));
      // The seam: the toss operation runs after every check, before the move.
      TossOperation changeThenToss = [&](quil::Run& r, TicRecord& tic, const NodeLink& link, std::string_view pw,
                                         ReceivedFile& received) {
        // Appending keeps the same file and only makes it longer, from 16 bytes to 25. The other
        // branch puts a different object under the same name, so both a changed file and an
        // exchanged one must be noticed.
        if (change == kAppended) {
          FILE* f = std::fopen(h.In("foo.zip").c_str(), "ab");
          std::fputs(" and more", f);
          std::fclose(f);
        } else {
          // symlink() fails if the name is already taken, so the checked file has to go first.
          fs::remove(h.In("foo.zip"));
          ASSERT_EQ(::symlink(h.outside.Sub("secret.txt").c_str(), h.In("foo.zip").c_str()), 0);
        }
        tic.uploader = "SYSOP";
        // The real toss runs on the changed file. Its result is dropped because the test judges
        // the outcome by the log, the area, the stored entry and OUTFILES.
        static_cast<void>(TossFile(r, h.intake, tic, link, pw, received));
      };

      h.RunPass(form, &changeThenToss);

      EXPECT_NE(h.Log().find("    * FOO.ZIP changed after its check - add NOT done."), std::string::npos)
          << h.Log();
      EXPECT_TRUE(Exists(h.In("TK000001.BFF")));
      EXPECT_FALSE(Exists(h.Area(1, "FOO.ZIP")));
      EXPECT_FALSE(h.Stored("FOO.ZIP"));
      EXPECT_EQ(Snapshot(h.Path("c/Out")).size(), 1u);  // its .keep: nothing forwarded
      EXPECT_EQ(ReadFile(h.outside.Sub("secret.txt")), "the neighbour's secret");
    }
  }
}

// ---------------------------------------------------------------- names and lines

TEST(HostileClaims, ControlCharactersInANameRefuseIt) {
  for (Form form : {Form::kTic, Form::kFle}) {
    // An escape sequence, a tab and a delete character. A \x escape takes in every hex digit that
    // follows, so these are written with '[' and '.' right after the number; a letter from A to F
    // there would become part of it.
    for (const char* name : {"A\x1b[2JB.ZIP", "A\tB.ZIP", "A\x7f.ZIP"}) {
      SCOPED_TRACE(std::string(Ext(form)) + " " + BlankControlChars(name));
      Hostile h;
      std::string lower(name);
      // Only A to Z are lowered, by adding 32 (A is 65, a is 97), and control characters stay as
      // they are. The file thus really exists under the claimed name, and the refusal must come
      // from the name itself.
      for (char& ch : lower) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
      test::WriteFile(h.In(lower), "x");
      test::WriteFile(h.In(std::string("TK000001") + Ext(form)), Hostile::ControlFile(form, name, "x"));

      h.RunPass(form);

      std::string log = h.Log();
      EXPECT_NE(log.find("    * FILE name holds a control character: " + BlankControlChars(name)),
                std::string::npos)
          << log;
      // The log is checked byte by byte, so the raw name may not turn up in any other line either;
      // only the line ends themselves are allowed.
      for (char ch : log) EXPECT_FALSE(IsControlChar(ch) && ch != '\r' && ch != '\n');
      EXPECT_TRUE(Exists(h.In("TK000001.BFF")));
      EXPECT_EQ(ReadFile(h.In(lower)), "x");
    }
  }
}

TEST(HostileClaims, EveryFormOfLineEndIsReadAsOne) {
  for (Form form : {Form::kTic, Form::kFle}) {
    for (const char* eol : {"\n", "\r", "\r\n"}) {
      SCOPED_TRACE(std::string(Ext(form)) + " eol " + std::to_string(std::string_view(eol).size()));
      Hostile h;
      // The check is on for the TIC alone, since an FLE from ControlFile carries no checksum. A
      // CRC line read with a stray line end character would then show as a failed toss.
      h.accepted.crcCheck = form == Form::kTic;
      h.run->nodeLinks = {h.accepted};
      test::WriteFile(h.In("foo.zip"), "foo");
      test::WriteFile(h.In(std::string("TK000001") + Ext(form)), Hostile::ControlFile(form, "FOO.ZIP", "foo", eol));

      h.RunPass(form);

      EXPECT_EQ(ReadFile(h.Area(1, "FOO.ZIP")), "foo") << h.Log();
      EXPECT_FALSE(Exists(h.In(std::string("TK000001") + Ext(form))));
      EXPECT_FALSE(Exists(h.In("TK000001.BFF")));
      // This must stop the test when there is no entry, because the next line reads through the
      // result.
      ASSERT_TRUE(h.Stored("FOO.ZIP"));
      EXPECT_EQ(h.Stored("FOO.ZIP")->description.Str(), "hostile");
    }
  }
  // Mixed line ends in one TIC.
  Hostile h;
  test::WriteFile(h.In("foo.zip"), "foo");
  // The \n\r after FOO.ZIP is not a CR LF pair, so it leaves an empty line between File and Desc,
  // and the password line has no line end at all. The TIC must still be accepted, with "mixed" as
  // its whole description.
  test::WriteFile(h.In("TK000001.TIC"),
                  "Area UTILS\nOrigin 1:234/6\rFrom 1:234/6\r\nFile FOO.ZIP\n\rDesc mixed\rPw SECRET");
  h.RunPass(Form::kTic);
  EXPECT_EQ(ReadFile(h.Area(1, "FOO.ZIP")), "foo") << h.Log();
  EXPECT_EQ(h.Stored("FOO.ZIP")->description.Str(), "mixed");
}

// What held before must hold still: a path through FILE, a FIFO named like
// the file.
TEST(HostileClaims, PathsAndFifosStayRefused) {
  for (Form form : {Form::kTic, Form::kFle}) {
    SCOPED_TRACE(Ext(form));
    Hostile h;
    std::string up = "../../../" + fs::relative(h.outside.Sub("secret.txt"), h.Path("c/In")).string();
    test::WriteFile(h.In(std::string("TK000001") + Ext(form)),
                    Hostile::ControlFile(form, up, "the neighbour's secret"));
    // Opening a FIFO for reading normally waits until someone writes to it. A pass that opened
    // this one would hang the test and not merely fail it.
    ASSERT_EQ(::mkfifo(h.In("fifo.zip").c_str(), 0644), 0);
    test::WriteFile(h.In(std::string("TK000002") + Ext(form)), Hostile::ControlFile(form, "FIFO.ZIP", ""));
    auto outsideBefore = Snapshot(h.outside.path());

    h.RunPass(form);

    EXPECT_TRUE(Exists(h.In("TK000001.BFF")));
    EXPECT_TRUE(Exists(h.In("TK000002.BFF")));
    EXPECT_EQ(Snapshot(h.outside.path()), outsideBefore);
    EXPECT_FALSE(Exists(h.Area(1, "SECRET.TXT")));
    EXPECT_FALSE(Exists(h.Area(1, "FIFO.ZIP")));
  }
}

// ---------------------------------------------------------------- whose file

// A link takes a file another link sent, before that link's own control
// file comes to it: in the shared INFILES only the CRC stands between, in
// the links' own inboxes the directory does. Every attack is refused (or
// its TIC waits in vain), the owner's TIC then tosses the file into its
// own area, and nothing outside the tree changes.
TEST(HostileClaims, AClaimIsBoundToItsSender) {
  enum Layout { kShared, kInboxes };
  struct Attack {
    const char* what;
    Layout layout;
    Form form;
    const char* crc;        // the attacker's Crc line: "" none, "right", or a value
    bool inOwnersInbox;     // the attacker's control file lies in the owner's inbox
    const char* logLine;    // the line that refuses (or holds) it
    bool held;
  } attacks[] = {
      {"TIC without Crc", kShared, Form::kTic, "", false,
       "    * PRIVATE.ZIP comes without a Crc line, and its area checks the CRC - refused", false},
      {"TIC with a guessed Crc", kShared, Form::kTic, "12345678", false,
       "    * File fails CRC check!  Calculated CRC is", false},
      {"FLE", kShared, Form::kFle, "", false,
       "    * An FLE carries no CRC: PRIVATE.ZIP in the shared INFILES may be another link's - refused (give "
       "1:234/6 an INBOX)", false},
      {"TIC with the right Crc, own inbox", kInboxes, Form::kTic, "right", false,
       "    * Held : waiting for PRIVATE.ZIP", true},
      {"FLE, own inbox", kInboxes, Form::kFle, "", false,
       "    * PRIVATE.ZIP does NOT exist IN Inbound FILE area!", false},
      {"TIC with the right Crc, the owner's inbox", kInboxes, Form::kTic, "right", true,
       "    * PRIVATE.ZIP lies in another link's inbox, not in 1:234/6's - refused", false},
      {"FLE, the owner's inbox", kInboxes, Form::kFle, "", true,
       "    * PRIVATE.ZIP lies in another link's inbox, not in 1:234/6's - refused", false},
  };
  const std::string secret = "the owner's private file";
  for (const Attack& a : attacks) {
    SCOPED_TRACE(a.what);
    Hostile h;
    h.MakeDir("c/In/A");
    h.MakeDir("c/In/B");
    h.accepted.crcCheck = true;  // the default
    NodeLink owner = h.accepted;
    owner.areaName = "OTHER";
    owner.address = "1:234/3";
    owner.password = "OWNERPW";
    owner.wcAreaNumber = "3";
    h.run->nodeLinks = {h.accepted, owner};
    h.run->config.inboxes.clear();
    std::string attackerDir = h.In(""), ownerDir = h.In("");
    if (a.layout == kInboxes) {
      h.run->config.inboxes = {Inbox{"1:234/6", "C:\\IN\\A\\"}, Inbox{"1:234/3", "C:\\IN\\B\\"}};
      attackerDir = h.In(a.inOwnersInbox ? "B/" : "A/");
      ownerDir = h.In("B/");
    }
    test::WriteFile(ownerDir + "private.zip", secret);
    std::string attack = Hostile::ControlFile(a.form, "PRIVATE.ZIP", secret);
    if (a.form == Form::kTic) {
      const std::string right = "Crc " + CrcOf(secret) + "\r\n";
      attack.replace(attack.find(right), right.size(),
                     *a.crc == 0 ? "" : std::string("Crc ") + (std::string(a.crc) == "right" ? CrcOf(secret) : a.crc) + "\r\n");
    }
    test::WriteFile(attackerDir + "TK000001" + Ext(a.form), attack);
    test::WriteFile(ownerDir + "TK000002.TIC", "Area OTHER\r\nOrigin 1:234/3\r\nFrom 1:234/3\r\nFile PRIVATE.ZIP\r\n"
                                               "Desc the owner's\r\nCrc " + CrcOf(secret) + "\r\nPw OWNERPW\r\n");
    const auto outsideBefore = Snapshot(h.outside.path());

    ForEachIntakeDirectory(h.run->config, [&] {
      h.RunPass(Form::kFle);
      h.RunPass(Form::kTic);
    });

    const std::string log = h.Log();
    EXPECT_NE(log.find(a.logLine), std::string::npos) << log;
    EXPECT_EQ(Exists(attackerDir + "TK000001" + Ext(a.form)), a.held);
    EXPECT_EQ(Exists(attackerDir + "TK000001.BFF"), !a.held);
    EXPECT_FALSE(Exists(h.Area(1, "PRIVATE.ZIP")));
    EXPECT_EQ(ReadFile(h.Area(3, "PRIVATE.ZIP")), secret) << log;
    ASSERT_TRUE(h.Stored("PRIVATE.ZIP"));
    EXPECT_EQ(h.Stored("PRIVATE.ZIP")->areaNumber, 3);
    EXPECT_FALSE(Exists(ownerDir + "TK000002.TIC"));
    EXPECT_FALSE(Exists(ownerDir + "TK000002.BFF"));
    EXPECT_EQ(Snapshot(h.outside.path()), outsideBefore);
  }
}

// A link of one echo sends a newer file under a name another echo's area
// holds, or a Replaces mask that matches every file: the other area's copy
// and record stay, and so does every file of the own area.
TEST(HostileClaims, NoLinkDisplacesAnotherEchosFileOrEmptiesAnArea) {
  struct Attack {
    const char* what;
    Form form;
    const char* replaces;  // a Replaces line's mask (TIC only), or ""
    const char* logLine;
  } attacks[] = {
      {"newer SHARED.ZIP by TIC", Form::kTic, "",
       "    * SHARED.ZIP NOT added: area 3 has a file of that name, and 1:234/6 sends nothing to it"},
      {"newer SHARED.ZIP by FLE", Form::kFle, "",
       "    * SHARED.ZIP NOT added: area 3 has a file of that name, and 1:234/6 sends nothing to it"},
      {"Replaces *", Form::kTic, "*", "    * Replaces * starts with a wildcard, it would match any file: ignored"},
      {"Replaces *.*", Form::kTic, "*.*",
       "    * Replaces *.* starts with a wildcard, it would match any file: ignored"},
      {"Replaces ????????.???", Form::kTic, "????????.???",
       "    * Replaces ????????.??? starts with a wildcard, it would match any file: ignored"},
  };
  for (const Attack& a : attacks) {
    SCOPED_TRACE(a.what);
    Hostile h;
    h.accepted.replaces = true;
    h.run->nodeLinks = {h.accepted};
    const bool displace = *a.replaces == 0;
    const std::string name = displace ? "SHARED.ZIP" : "NEW.ZIP";
    h.Put(h.Area(3, "SHARED.ZIP"), "echo OTHER's copy", test::Dos(2001, 1, 1, 0, 0, 0));
    ASSERT_TRUE(FoundOrStop(*h.run, h.wildcat, AddFileRecord(*h.run, h.wildcat, test::SampleRecord("SHARED.ZIP", 3))));
    h.Put(h.Area(1, "KEEP.ZIP"), "the area's own", test::Dos(2001, 1, 1, 0, 0, 0));
    ASSERT_TRUE(FoundOrStop(*h.run, h.wildcat, AddFileRecord(*h.run, h.wildcat, test::SampleRecord("KEEP.ZIP", 1))));
    h.Put(h.In(Upper(name) == "SHARED.ZIP" ? "shared.zip" : "new.zip"), "newer", test::Dos(2030, 1, 1, 0, 0, 0));
    std::string control = Hostile::ControlFile(a.form, name, "newer");
    if (!displace) control += "Replaces " + std::string(a.replaces) + "\r\n";
    test::WriteFile(h.In(std::string("TK000001") + Ext(a.form)), control);
    const auto outsideBefore = Snapshot(h.outside.path());
    const auto oldBefore = Snapshot(h.Path("c/Old"));

    h.RunPass(a.form);

    const std::string log = h.Log();
    EXPECT_NE(log.find(a.logLine), std::string::npos) << log;
    EXPECT_EQ(ReadFile(h.Area(3, "SHARED.ZIP")), "echo OTHER's copy");
    ASSERT_TRUE(h.Stored("SHARED.ZIP"));
    EXPECT_EQ(h.Stored("SHARED.ZIP")->areaNumber, 3);
    EXPECT_EQ(ReadFile(h.Area(1, "KEEP.ZIP")), "the area's own");
    EXPECT_TRUE(h.Stored("KEEP.ZIP"));
    EXPECT_EQ(Snapshot(h.Path("c/Old")), oldBefore);
    EXPECT_EQ(Exists(h.In("TK000001.BFF")), displace);
    EXPECT_EQ(Exists(h.Area(1, "NEW.ZIP")), !displace);
    EXPECT_EQ(Snapshot(h.outside.path()), outsideBefore);
  }
}

// Names nothing downstream can keep as they are: a control file whose own
// name holds a control character, and a received file with a second name
// (a hard link) anywhere else.
TEST(HostileClaims, ControlCharactersInAControlFilesNameAndHardLinksAreRefused) {
  for (Form form : {Form::kTic, Form::kFle}) {
    for (const char* control : {"TK\t00001", "TK\x1b[2J1"}) {
      SCOPED_TRACE(std::string(Ext(form)) + " " + BlankControlChars(control));
      Hostile h;
      h.accepted.crcCheck = true;
      h.run->nodeLinks = {h.accepted};
      test::WriteFile(h.In("foo.zip"), "foo");
      test::WriteFile(h.In(std::string(control) + Ext(form)), Hostile::ControlFile(form, "FOO.ZIP", "foo"));

      h.RunPass(form);

      std::string safe = control;
      for (char& ch : safe)
        if (IsControlChar(ch)) ch = '_';
      const std::string log = h.Log();
      EXPECT_NE(log.find(" " + BlankControlChars(std::string(control) + Ext(form)) +
                         " has a control character in its name - refused, kept as " + safe + ".BFF"),
                std::string::npos)
          << log;
      for (char ch : log) EXPECT_FALSE(IsControlChar(ch) && ch != '\r' && ch != '\n');
      EXPECT_TRUE(Exists(h.In(safe + ".BFF")));
      EXPECT_FALSE(Exists(h.In(std::string(control) + Ext(form))));
      EXPECT_EQ(ReadFile(h.In("foo.zip")), "foo");
      EXPECT_FALSE(Exists(h.Area(1, "FOO.ZIP")));
    }
    SCOPED_TRACE(std::string(Ext(form)) + " hard link");
    Hostile h;
    ASSERT_EQ(::link(h.outside.Sub("secret.txt").c_str(), h.In("foo.zip").c_str()), 0);
    test::WriteFile(h.In(std::string("TK000001") + Ext(form)),
                    Hostile::ControlFile(form, "FOO.ZIP", "the neighbour's secret"));
    const auto outsideBefore = Snapshot(h.outside.path());

    h.RunPass(form);

    EXPECT_NE(h.Log().find("    * FOO.ZIP has more than one name (a hard link), not a received file - refused"),
              std::string::npos)
        << h.Log();
    EXPECT_TRUE(Exists(h.In("TK000001.BFF")));
    EXPECT_FALSE(Exists(h.Area(1, "FOO.ZIP")));
    EXPECT_EQ(ReadFile(h.In("foo.zip")), "the neighbour's secret");
    EXPECT_EQ(Snapshot(h.outside.path()), outsideBefore);
  }
}

// A journal left with intents that name files outside QUIL's directories
// (damaged, or written by someone else): the resume ignores each, and
// neither erases nor records anything.
TEST(HostileClaims, TheResumeIgnoresIntentsOutsideQuilsDirectories) {
  struct Case {
    const char* what;
    std::string control, file, destination;  // "@" the tree's outside directory, "#" area 1
  } cases[] = {
      {"a file with a path", "TK000001.TIC", "../../outside/secret.txt", "#SECRET.TXT"},
      {"a destination outside the areas", "TK000001.TIC", "SECRET.TXT", "@SECRET.TXT"},
      {"a destination of another name", "TK000001.TIC", "SECRET.TXT", "#OTHER.TXT"},
      {"a control file outside", "@victim.tic", "SECRET.TXT", "#SECRET.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hostile h;
    auto expand = [&](const std::string& text) {
      if (!text.empty() && text[0] == '@') return h.outside.Sub(text.substr(1));
      if (!text.empty() && text[0] == '#') return h.Area(1, text.substr(1));
      return text;
    };
    test::WriteFile(h.In("secret.txt"), "the neighbour's secret");
    test::WriteFile(h.In("TK000001.TIC"), Hostile::ControlFile(Form::kTic, "SECRET.TXT", "the neighbour's secret"));
    Intent intent;
    intent.controlFile = expand(c.control);
    intent.fileName = c.file;
    intent.destination = expand(c.destination);
    ASSERT_EQ(h.journal.Begin(intent), 0);
    const auto outsideBefore = Snapshot(h.outside.path());
    const auto inBefore = Snapshot(h.Path("c/In"));

    ASSERT_EQ(test::StopCodeOf([&] { ResumeUnfinished(*h.run, h.intake); }), std::nullopt);

    const std::string log = h.Log();
    EXPECT_TRUE(log.find("names a file outside QUIL's directories - ignored") != std::string::npos ||
                log.find("lies outside QUIL's directories - the intent is ignored") != std::string::npos)
        << log;
    EXPECT_EQ(Snapshot(h.outside.path()), outsideBefore);
    EXPECT_EQ(Snapshot(h.Path("c/In")), inBefore);
    EXPECT_FALSE(h.Stored("SECRET.TXT"));
    EXPECT_TRUE(h.journal.Unfinished().empty());
  }
}

}  // namespace
}  // namespace quil
