// The text kit: fixed texts, the case map, trimming, words, path parts and
// pictures.
#include <gtest/gtest.h>

#include "text/pictures.h"
#include "text/strings.h"
#include "text/text.h"

namespace quil {
namespace {

TEST(TextTest, StoringCutsToTheCapacity) {
  Text<5> zone = "123456";
  EXPECT_EQ(zone.View(), "12345");
  zone = "";
  EXPECT_TRUE(zone.Empty());
  Text<8> pw = "ABC";
  pw.Append("DEFGHIJ");
  EXPECT_EQ(pw.View(), "ABCDEFGH");
  Text<255> big = std::string(300, 'x');
  EXPECT_EQ(big.Size(), 255u);
}

TEST(TextTest, UpperUsesTheCodePageCaseMap) {
  struct Case { std::string in, out; } cases[] = {
      {"nodelist.z12", "NODELIST.Z12"},
      {"\x81\x82\x84\x87\x94\xA4", "\x9A\x90\x8E\x80\x99\xA5"},  // u" e' a" c, o" n~
      {"\x85\x8A\xA0", "AEA"},  // accented letters without a capital
      {"\x80\x9A\xB0\xFF", "\x80\x9A\xB0\xFF"},  // capitals and graphics stay
      {"1:2/3.4", "1:2/3.4"},
  };
  for (const auto& c : cases) EXPECT_EQ(Upper(c.in), c.out) << c.in;
  EXPECT_TRUE(EqualsIgnoreCase("Files.Bbs", "FILES.BBS"));
}

TEST(TextTest, TrimRemovesBlanksAndControlCharacters) {
  EXPECT_EQ(Trim(std::string("\t \x01 word  x \r\n\0", 15)), "word  x");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_EQ(PadRight("ab", 5), "ab   ");
  EXPECT_EQ(PadRight("abcdef", 3), "abcdef");
  EXPECT_EQ(PadLeft("7", 3, '0'), "007");
}

TEST(TextTest, WordsOfALine) {
  EXPECT_EQ(Words("  AREA  C:\\FILES UTILS 1 "), (std::vector<std::string>{"AREA", "C:\\FILES", "UTILS", "1"}));
  EXPECT_EQ(WordCount(""), 0u);
  EXPECT_EQ(Word("a b c", 2), "b");
  EXPECT_EQ(Word("a b c", 4), "");
  EXPECT_EQ(RestAfterWord("POSTTOSUBJECT  New Files  Here", 1), "New Files  Here");
  EXPECT_EQ(RestAfterWord("LOCAL POSTTONOTE", 2), "");
}

TEST(TextTest, PathParts) {
  struct Case { const char* path; const char* name; const char* dir; const char* ext; } cases[] = {
      {"C:\\BBS\\ALLFILES.DAT", "ALLFILES.DAT", "C:\\BBS\\", "DAT"},
      {"C:FOO.ZIP", "FOO.ZIP", "C:", "ZIP"},
      {"/srv/bbs/in/x.tic", "x.tic", "/srv/bbs/in/", "tic"},
      {"C:\\BBS.3\\ALLFILES", "ALLFILES", "C:\\BBS.3\\", ""},
      {"NAME", "NAME", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JustFileName(c.path), c.name) << c.path;
    EXPECT_EQ(JustDirectory(c.path), c.dir) << c.path;
    EXPECT_EQ(ExtensionOf(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(ForceExtension("C:\\BBS\\ALLFILES", "DAT"), "C:\\BBS\\ALLFILES.DAT");
  EXPECT_EQ(ForceExtension("ALLFILES.OLD", "DAT"), "ALLFILES.DAT");
  EXPECT_EQ(ForceExtension("C:\\BBS.3\\ALLFILES", "DAT"), "C:\\BBS.3\\ALLFILES.DAT");
  EXPECT_EQ(ForceExtension("TK000001.TIC", "BFF"), "TK000001.BFF");
}

TEST(TextTest, Decimal) {
  unsigned long long v = 0;
  EXPECT_TRUE(ParseDecimal("300", v, 0xFFFF));
  EXPECT_EQ(v, 300u);
  for (const char* bad : {"", "-1", "1x", " 1", "70000"}) EXPECT_FALSE(ParseDecimal(bad, v, 0xFFFF)) << bad;
}

TEST(TextTest, Pictures) {
  EXPECT_EQ(NumberPicture(123456), "    123,456");
  EXPECT_EQ(NumberPicture(0), "          0");
  EXPECT_EQ(NumberPicture(987654321), "987,654,321");
  EXPECT_EQ(NumberPicture(1000), "      1,000");
  DateTime t{1992, 3, 7, 9, 4, 5};
  EXPECT_EQ(TimePicture(t), "09:04:05");
  EXPECT_EQ(DatePicture(t), "03/07/1992");
  EXPECT_EQ(ShortDatePicture(t), "3/7/92");
  EXPECT_EQ(ShortDatePicture(DateTime{2000, 12, 25}), "12/25/00");
}

TEST(TextTest, DosPackedDateTime) {
  DateTime t{1992, 3, 7, 12, 34, 56};
  EXPECT_EQ(PackDosDateTime(t), 409429084u);  // the control-file counter's example
  DateTime back = UnpackDosDateTime(409429084u);
  EXPECT_EQ(back.year, 1992);
  EXPECT_EQ(back.month, 3);
  EXPECT_EQ(back.day, 7);
  EXPECT_EQ(back.hour, 12);
  EXPECT_EQ(back.minute, 34);
  EXPECT_EQ(back.second, 56);
}

}  // namespace
}  // namespace quil
