// Tests of the virtual screen: writes, windows, save and restore, the text
// dump, the code page table and the key queue. Nothing here draws on a
// terminal.
#include "screen/screen.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace quil::screen {
namespace {

constexpr std::uint8_t kGray = Attr(kLightGray, kBlack);
constexpr std::uint8_t kWhiteOnBlue = Attr(kWhite, kBlue);
constexpr std::uint8_t kBlueOnCyan = Attr(kBlue, kCyan);

// Every cell different from its neighbours, so a restore that is off by
// one cell or one row shows.
void FillPattern(Screen& s) {
  for (int r = 1; r <= Screen::kRows; ++r)
    for (int c = 1; c <= Screen::kCols; ++c) {
      char ch = static_cast<char>('!' + (r * 7 + c) % 90);
      s.Write(r, c, std::string(1, ch), static_cast<std::uint8_t>((r + c) & 0x7F));
    }
}

TEST(ScreenWrite, ClipsAtTheEdgesAndClearsNothing) {
  Screen s;
  s.Write(4, 1, "a long line of text", kWhiteOnBlue);
  s.Write(4, 1, "SHORT", kGray);
  EXPECT_EQ(s.RowText(4).substr(0, 19), "SHORTg line of text");
  EXPECT_EQ(s.At(4, 5).attr, kGray);
  EXPECT_EQ(s.At(4, 6).attr, kWhiteOnBlue);

  s.Write(1, 78, "ABCDE", kGray);  // runs off the right edge
  EXPECT_EQ(s.RowText(1).substr(77), "ABC");
  EXPECT_EQ(s.RowText(2), std::string(80, ' '));  // does not wrap

  s.Write(2, -1, "XYZ", kGray);  // starts left of the screen
  EXPECT_EQ(s.RowText(2).substr(0, 2), "Z ");

  std::vector<Cell> before = s.Save();
  s.Write(0, 1, "nope", kGray);
  s.Write(26, 1, "nope", kGray);
  s.Write(3, 81, "nope", kGray);
  EXPECT_EQ(s.Save(), before);
  EXPECT_EQ(s.At(0, 0), Cell{});  // outside: a blank, not a crash
}

TEST(ScreenWrite, ClearFillsWithBlanksInTheColour) {
  Screen s;
  FillPattern(s);
  s.Clear(kWhiteOnBlue);
  for (int r = 1; r <= Screen::kRows; ++r) EXPECT_EQ(s.RowText(r), std::string(80, ' '));
  EXPECT_EQ(s.At(25, 80).attr, kWhiteOnBlue);
}

TEST(ScreenWindows, FramedWindowDrawsFrameTitleAndFill) {
  Screen s;
  WindowSpec w;
  w.left = 7, w.top = 8, w.right = 72, w.bottom = 19;
  w.framed = true;
  w.title = " ACTIVITY ";
  w.attr = kWhiteOnBlue;
  w.frameAttr = kWhiteOnBlue;
  ASSERT_EQ(s.OpenWindow(w), kWindowOk);

  EXPECT_EQ(s.At(7, 6).ch, 201);
  EXPECT_EQ(s.At(7, 73).ch, 187);
  EXPECT_EQ(s.At(20, 6).ch, 200);
  EXPECT_EQ(s.At(20, 73).ch, 188);
  EXPECT_EQ(s.At(8, 6).ch, 186);
  EXPECT_EQ(s.At(19, 73).ch, 186);
  EXPECT_EQ(s.At(20, 40).ch, 205);
  // Title centred over the 66 columns of the text area.
  EXPECT_EQ(s.RowText(7).substr(34, 10), " ACTIVITY ");
  EXPECT_EQ(s.At(7, 34).ch, 205);
  EXPECT_EQ(s.At(7, 45).ch, 205);
  // Text area filled, frame colour, and nothing outside touched.
  EXPECT_EQ(s.At(8, 7), (Cell{' ', kWhiteOnBlue}));
  EXPECT_EQ(s.At(19, 72), (Cell{' ', kWhiteOnBlue}));
  EXPECT_EQ(s.At(7, 6).attr, kWhiteOnBlue);
  EXPECT_EQ(s.At(6, 6), Cell{});
  EXPECT_EQ(s.At(8, 5), Cell{});
  EXPECT_EQ(s.At(21, 74), Cell{});
}

TEST(ScreenWindows, FooterTextsSitInTheBottomBorder) {
  Screen s;
  WindowSpec w;
  w.left = 2, w.top = 5, w.right = 79, w.bottom = 15;
  w.framed = true;
  w.footerLeft = " ESC ";
  w.footerRight = " F10 ";
  ASSERT_EQ(s.OpenWindow(w), kWindowOk);
  std::string bottom = s.RowText(16);
  EXPECT_EQ(bottom.substr(0, 2), "\xC8\xCD");
  EXPECT_EQ(bottom.substr(2, 5), " ESC ");
  EXPECT_EQ(bottom.substr(73, 5), " F10 ");
  EXPECT_EQ(bottom.substr(78), "\xCD\xBC");
}

TEST(ScreenWindows, OverlongTitleIsCutBetweenTheCorners) {
  Screen s;
  WindowSpec w;
  w.left = 10, w.top = 10, w.right = 14, w.bottom = 10;
  w.framed = true;
  w.title = "ABCDEFGHIJ";
  ASSERT_EQ(s.OpenWindow(w), kWindowOk);
  EXPECT_EQ(s.RowText(9).substr(8, 7), "\xC9" "ABCDE" "\xBB");
}

TEST(ScreenWindows, NestedWindowsCloseBackToTheExactScreen) {
  Screen s;
  FillPattern(s);
  const std::vector<Cell> original = s.Save();

  WindowSpec background;  // the whole screen, unframed, shaded blocks
  background.fillChar = 177;
  WindowSpec title;
  title.left = 2, title.top = 2, title.right = 79, title.bottom = 2;
  title.framed = true;
  title.attr = kBlueOnCyan;
  WindowSpec activity;
  activity.left = 7, activity.top = 8, activity.right = 72, activity.bottom = 19;
  activity.framed = true;
  activity.title = " ACTIVITY ";
  activity.attr = kWhiteOnBlue;
  // A window overlapping the frame of the one below it.
  WindowSpec popup;
  popup.left = 60, popup.top = 18, popup.right = 78, popup.bottom = 23;
  popup.framed = true;
  popup.title = " X ";

  ASSERT_EQ(s.OpenWindow(background), kWindowOk);
  EXPECT_EQ(s.At(25, 80).ch, 177);
  const std::vector<Cell> withBackground = s.Save();
  ASSERT_EQ(s.OpenWindow(title), kWindowOk);
  s.WriteInWindow(1, 2, "QUIL", kBlueOnCyan);
  const std::vector<Cell> withTitle = s.Save();
  ASSERT_EQ(s.OpenWindow(activity), kWindowOk);
  s.WriteInWindow(3, 3, "working", kWhiteOnBlue);
  const std::vector<Cell> withActivity = s.Save();
  ASSERT_EQ(s.OpenWindow(popup), kWindowOk);
  EXPECT_EQ(s.WindowCount(), 4);

  s.CloseWindow();
  EXPECT_EQ(s.Save(), withActivity);
  s.CloseWindow();
  EXPECT_EQ(s.Save(), withTitle);
  s.CloseWindow();
  EXPECT_EQ(s.Save(), withBackground);
  s.CloseWindow();
  EXPECT_EQ(s.Save(), original);
  EXPECT_EQ(s.WindowCount(), 0);
  s.CloseWindow();  // nothing open: no change
  EXPECT_EQ(s.Save(), original);
}

struct OpenCase {
  const char* what;
  int left, top, right, bottom;
  bool framed;
  int status;
};

TEST(ScreenWindows, OpenReportsWindowsThatDoNotFit) {
  const OpenCase cases[] = {
      {"whole screen unframed", 1, 1, 80, 25, false, kWindowOk},
      {"largest framed", 2, 2, 79, 24, true, kWindowOk},
      {"one cell framed", 40, 12, 40, 12, true, kWindowOk},
      {"frame left of column 1", 1, 2, 79, 24, true, kWindowOffScreen},
      {"frame right of column 80", 2, 2, 80, 24, true, kWindowOffScreen},
      {"frame above row 1", 2, 1, 79, 24, true, kWindowOffScreen},
      {"frame below row 25", 2, 2, 79, 25, true, kWindowOffScreen},
      {"past the bottom", 1, 1, 80, 26, false, kWindowOffScreen},
      {"column 0", 0, 1, 10, 5, false, kWindowOffScreen},
      {"right before left", 10, 1, 9, 5, false, kWindowOffScreen},
      {"bottom above top", 1, 6, 10, 5, false, kWindowOffScreen},
  };
  for (const OpenCase& c : cases) {
    Screen s;
    FillPattern(s);
    const std::vector<Cell> before = s.Save();
    WindowSpec w;
    w.left = c.left, w.top = c.top, w.right = c.right, w.bottom = c.bottom;
    w.framed = c.framed;
    EXPECT_EQ(s.OpenWindow(w), c.status) << c.what;
    if (c.status != kWindowOk) {
      EXPECT_EQ(s.Save(), before) << c.what;
      EXPECT_EQ(s.WindowCount(), 0) << c.what;
    }
  }
}

TEST(ScreenWindows, StackHoldsAFixedNumberOfWindows) {
  Screen s;
  WindowSpec w;
  w.left = 10, w.top = 5, w.right = 20, w.bottom = 8;
  for (int i = 0; i < Screen::kMaxWindows; ++i) ASSERT_EQ(s.OpenWindow(w), kWindowOk) << i;
  const std::vector<Cell> before = s.Save();
  EXPECT_EQ(s.OpenWindow(w), kWindowTooMany);
  EXPECT_EQ(s.WindowCount(), Screen::kMaxWindows);
  EXPECT_EQ(s.Save(), before);
}

struct InWindowCase {
  const char* what;
  int row, col;
  const char* text;
  int screenRow;
  const char* rowAfter;  // columns 9..22 of that screen row afterwards
};

TEST(ScreenWindows, WriteInWindowIsRelativeAndClippedToTheTextArea) {
  // Text area columns 10..20, rows 5..7; frame at columns 9 and 21.
  const InWindowCase cases[] = {
      {"at the origin", 1, 1, "abc", 5, "\xBA" "abc        " "\xBA" " "},
      {"cut at the right edge", 2, 9, "abcdef", 6, "\xBA" "        abc" "\xBA" " "},
      {"starting left of the area", 3, -1, "abcdef", 7, "\xBA" "cdef       " "\xBA" " "},
      {"past the right edge", 1, 12, "abc", 5, "\xBA" "           " "\xBA" " "},
  };
  for (const InWindowCase& c : cases) {
    Screen s;
    WindowSpec w;
    w.left = 10, w.top = 5, w.right = 20, w.bottom = 7;
    w.framed = true;
    ASSERT_EQ(s.OpenWindow(w), kWindowOk);
    s.WriteInWindow(c.row, c.col, c.text, kWhiteOnBlue);
    EXPECT_EQ(s.RowText(c.screenRow).substr(8, 14), c.rowAfter) << c.what;
  }

  Screen s;
  WindowSpec w;
  w.left = 10, w.top = 5, w.right = 20, w.bottom = 7;
  w.framed = true;
  ASSERT_EQ(s.OpenWindow(w), kWindowOk);
  const std::vector<Cell> before = s.Save();
  s.WriteInWindow(0, 1, "above", kGray);  // would land on the frame
  s.WriteInWindow(4, 1, "below", kGray);
  EXPECT_EQ(s.Save(), before);
}

TEST(ScreenWindows, WriteInWindowWithoutWindowsWritesOnTheScreen) {
  Screen s;
  s.WriteInWindow(8, 3, "* ERROR * ", kWhiteOnBlue);
  EXPECT_EQ(s.RowText(8).substr(2, 10), "* ERROR * ");
}

TEST(ScreenWindows, WritingACoveredWindowShowsWhenTheCoverCloses) {
  Screen s;
  WindowSpec lower;
  lower.left = 1, lower.top = 1, lower.right = 40, lower.bottom = 10;
  WindowSpec upper;
  upper.left = 6, upper.top = 3, upper.right = 20, upper.bottom = 5;
  upper.framed = true;
  ASSERT_EQ(s.OpenWindow(lower), kWindowOk);
  ASSERT_EQ(s.OpenWindow(upper), kWindowOk);
  const std::vector<Cell> upperShown = s.Save();

  // Row 4 of the lower window: columns 1..4 visible, 5..21 under the upper
  // window and its frame, 22.. visible again.
  s.WriteInWindow(0, 4, 1, std::string(30, 'L'), kWhiteOnBlue);
  EXPECT_EQ(s.RowText(4).substr(0, 30), "LLLL\xBA" "               " "\xBA" "LLLLLLLLL");
  EXPECT_EQ(s.At(4, 10), upperShown[3 * 80 + 9]);

  s.CloseWindow();
  EXPECT_EQ(s.RowText(4).substr(0, 31), std::string(30, 'L') + " ");
  EXPECT_EQ(s.At(4, 12).attr, kWhiteOnBlue);

  s.WriteInWindow(5, 1, 1, "x", kGray);  // no such window: nothing
  EXPECT_EQ(s.At(1, 1).ch, ' ');
}

TEST(ScreenSave, RestoreGivesBackTheSavedScreen) {
  Screen s;
  FillPattern(s);
  const std::vector<Cell> saved = s.Save();
  s.Clear();
  s.Restore(saved);
  EXPECT_EQ(s.Save(), saved);

  s.Restore(std::vector<Cell>(10));  // not a whole screen: ignored
  EXPECT_EQ(s.Save(), saved);
}

TEST(ScreenDump, TwentyFiveUtf8LinesWithoutTrailingBlanks) {
  Screen s;
  WindowSpec background;
  background.fillChar = 177;
  ASSERT_EQ(s.OpenWindow(background), kWindowOk);
  WindowSpec box;
  box.left = 2, box.top = 2, box.right = 3, box.bottom = 2;
  box.framed = true;
  ASSERT_EQ(s.OpenWindow(box), kWindowOk);
  s.Write(25, 1, "end  ", kGray);  // trailing blanks at the end of the row
  s.Write(25, 6, std::string(75, ' '), kGray);

  const std::string path = ::testing::TempDir() + "/screen_dump_test.txt";
  ASSERT_TRUE(s.DumpTo(path));
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  std::string text = content.str();

  std::string shade;
  for (int i = 0; i < 80; ++i) shade += "\xE2\x96\x92";  // U+2592
  std::string expected;
  expected += "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97" + shade.substr(12) + "\n";
  expected += "\xE2\x95\x91  \xE2\x95\x91" + shade.substr(12) + "\n";
  expected += "\xE2\x95\x9A\xE2\x95\x90\xE2\x95\x90\xE2\x95\x9D" + shade.substr(12) + "\n";
  for (int r = 4; r <= 24; ++r) expected += shade + "\n";
  expected += "end\n";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(s.RowUtf8(25), "end");
  std::remove(path.c_str());

  EXPECT_FALSE(s.DumpTo(::testing::TempDir() + "/no/such/dir/dump.txt"));
}

TEST(ScreenCodePage, Cp437GlyphsAsUnicode) {
  const std::pair<int, char32_t> cases[] = {
      {0, U' '},       {1, U'\u263A'},   {3, U'\u2665'},  {7, U'\u2022'},  {13, U'\u266A'},
      {31, U'\u25BC'}, {32, U' '},       {'A', U'A'},     {'~', U'~'},     {127, U'\u2302'},
      {128, U'\u00C7'}, {154, U'\u00DC'}, {158, U'\u20A7'}, {176, U'\u2591'}, {177, U'\u2592'},
      {179, U'\u2502'}, {186, U'\u2551'}, {187, U'\u2557'}, {188, U'\u255D'}, {196, U'\u2500'},
      {200, U'\u255A'}, {201, U'\u2554'}, {205, U'\u2550'}, {219, U'\u2588'}, {224, U'\u03B1'},
      {225, U'\u00DF'}, {227, U'\u03C0'}, {239, U'\u2229'}, {240, U'\u2261'}, {248, U'\u00B0'},
      {254, U'\u25A0'}, {255, U'\u00A0'},
  };
  for (auto [code, unicode] : cases)
    EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(code)), unicode) << code;
  for (int c = 32; c < 127; ++c) EXPECT_EQ(Cp437ToUnicode(static_cast<std::uint8_t>(c)), char32_t(c));
  // The upper half is one-to-one, so keys typed as Unicode come back.
  for (int c = 128; c < 256; ++c)
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<std::uint8_t>(c))), c) << c;
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), -1);  // the euro sign is not in it

  EXPECT_EQ(Cp437ToUtf8("A\xB1\xC4\x01"), "A\xE2\x96\x92\xE2\x94\x80\xE2\x98\xBA");
  EXPECT_EQ(Cp437ToUtf8("\x82"), "\xC3\xA9");  // é: two bytes
}

TEST(ScreenKeys, QueuedKeysComeFirstThenNothing) {
  Screen s;
  s.UseStandardInput(false);
  EXPECT_FALSE(s.IsDrawn());
  s.PushKeys({kKeyF10, 'a'});
  s.PushText("b\xE9");
  EXPECT_EQ(s.ReadKey(), kKeyF10);
  EXPECT_EQ(s.ReadKey(), 'a');
  EXPECT_EQ(s.ReadKey(), 'b');
  EXPECT_EQ(s.ReadKey(), 0xE9);  // a code page byte, not a negative char
  EXPECT_EQ(s.ReadKey(), kKeyNone);
}

TEST(ScreenKeys, BeepsAreCountedAndPausesSkippedWhenNotDrawn) {
  Screen s;
  s.Beep();
  s.Tone(180, 60'000);
  s.Pause(60'000);  // would hold the test for a minute if it waited
  EXPECT_EQ(s.BeepCount(), 2);
}

TEST(ScreenKeys, StandardInputGivesEnterForLineEndsAndNoneAtItsEnd) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const std::string input = "a\rb\nc\r\nd\x7F\r\r";
  ASSERT_EQ(write(pipeFds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(pipeFds[1]);
  int savedStdin = dup(STDIN_FILENO);
  dup2(pipeFds[0], STDIN_FILENO);
  close(pipeFds[0]);

  Screen s;
  std::vector<int> keys;
  for (int k = s.ReadKey(); k != kKeyNone; k = s.ReadKey()) keys.push_back(k);
  dup2(savedStdin, STDIN_FILENO);
  close(savedStdin);

  const std::vector<int> expected = {'a', kKeyEnter, 'b', kKeyEnter, 'c', kKeyEnter,
                                     'd', kKeyBackspace, kKeyEnter, kKeyEnter};
  EXPECT_EQ(keys, expected);
}

TEST(ScreenCursor, PositionIsKeptOnTheScreen) {
  Screen s;
  s.MoveCursor(23, 1);
  EXPECT_EQ(s.CursorRow(), 23);
  EXPECT_EQ(s.CursorCol(), 1);
  s.MoveCursor(40, 99);
  EXPECT_EQ(s.CursorRow(), 25);
  EXPECT_EQ(s.CursorCol(), 80);
  s.HideCursor();
  EXPECT_TRUE(s.CursorHidden());
  s.RestoreCursor();
  EXPECT_FALSE(s.CursorHidden());
}

}  // namespace
}  // namespace quil::screen
