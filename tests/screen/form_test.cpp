// Tests of the data-entry form: keys go in through the key queue, field
// values, beeps and screen cells come out.
#include "screen/form.h"

#include <gtest/gtest.h>

namespace quil::screen {
namespace {

constexpr std::uint8_t kFieldAttr = Attr(kBlack, kLightGray);
constexpr std::uint8_t kMessageAttr = Attr(kYellow, kBlue);

Field MakeField(int row, int col, int width, std::string picture = "X", AfterField after = {}) {
  Field f;
  f.row = row, f.col = col, f.width = width;
  f.picture = std::move(picture);
  f.attr = kFieldAttr;
  f.afterField = std::move(after);
  return f;
}

Field Protected(int row, int col, int width, std::string value) {
  Field f = MakeField(row, col, width);
  f.isProtected = true;
  f.value = std::move(value);
  return f;
}

Field Required(Field f) {
  f.required = true;
  return f;
}

// Four fields like a hatch form: a file name ('!'), an area number ('9'),
// a protected line the cursor never enters, and a free text.
struct FormTest : ::testing::Test {
  FormTest() {
    screen.UseStandardInput(false);
    name = form.AddField(Required(MakeField(3, 22, 12, "!")));
    area = form.AddField(MakeField(3, 65, 3, "999"));
    note = form.AddField(Protected(10, 17, 20, "read only"));
    text = form.AddField(Required(MakeField(5, 17, 10, "X")));
    form.SetMessageLine(12, 5, 30, kMessageAttr);
  }

  FormOutcome Type(std::string_view typed, std::vector<int> thenKeys = {kKeyF10}) {
    screen.PushText(typed);
    screen.PushKeys(thenKeys);
    return form.Run(screen);
  }

  std::string ScreenText(int row, int col, int width) {
    return screen.RowText(row).substr(static_cast<std::size_t>(col - 1), static_cast<std::size_t>(width));
  }

  Screen screen;
  Form form;
  int name = 0, area = 0, note = 0, text = 0;
};

TEST_F(FormTest, UpperCasePictureTurnsTypedLettersToCapitals) {
  EXPECT_EQ(Type("foo_\x82.zip"), FormOutcome::kSaved);
  EXPECT_EQ(form.Value(name), "FOO_\x90.ZIP");  // é becomes É through the case map
  EXPECT_EQ(ScreenText(3, 22, 13), "FOO_\x90.ZIP    ");
  EXPECT_EQ(screen.At(3, 22).attr, kFieldAttr);
  EXPECT_EQ(screen.At(3, 33).attr, kFieldAttr);  // padded to its width in the field colour
  EXPECT_EQ(screen.At(3, 34), Cell{});
  EXPECT_EQ(screen.BeepCount(), 0);
}

TEST_F(FormTest, DigitPictureRefusesOtherCharactersWithABeep) {
  screen.PushKeys({kKeyEnter});
  EXPECT_EQ(Type("1a 2-34"), FormOutcome::kSaved);
  EXPECT_EQ(form.Value(area), "124");  // the 4 overwrote the last position
  EXPECT_EQ(screen.BeepCount(), 3);
  EXPECT_EQ(ScreenText(3, 65, 3), "124");
}

std::string PadTo(std::string_view v) {
  std::string s(v);
  s.resize(10, ' ');
  return s;
}

struct EditCase {
  const char* what;
  std::vector<int> keys;
  const char* value;
};

TEST_F(FormTest, EditingKeysOverwriteMoveAndDelete) {
  auto text = [](std::string_view s) { return std::vector<int>(s.begin(), s.end()); };
  auto join = [](std::vector<std::vector<int>> parts) {
    std::vector<int> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const EditCase cases[] = {
      {"overwrite at Home", join({text("abc"), {kKeyHome}, text("X")}), "Xbc"},
      {"End goes after the text", join({text("abc"), {kKeyHome, kKeyEnd}, text("d")}), "abcd"},
      {"Left then Right", join({text("abc"), {kKeyLeft, kKeyLeft, kKeyRight}, text("Z")}), "abZ"},
      {"Backspace deletes left", join({text("abcd"), {kKeyLeft, kKeyLeft, kKeyBackspace}}), "acd"},
      {"Backspace at the start does nothing", join({text("ab"), {kKeyHome, kKeyBackspace}}), "ab"},
      {"Delete deletes under the cursor", join({text("abcd"), {kKeyHome, kKeyRight, kKeyDelete}}), "acd"},
      {"Left stops at the start", join({text("ab"), {kKeyLeft, kKeyLeft, kKeyLeft}, text("x")}), "xb"},
      {"Right past the text leaves a blank", join({text("a"), {kKeyRight}, text("b")}), "a b"},
      {"the last position is overwritten", text("abcdefghijklm"), "abcdefghim"},
      {"Right stops at the last position",
       join({text("abcdefghij"), {kKeyHome}, std::vector<int>(12, kKeyRight), text("Z")}), "abcdefghiZ"},
      {"Insert is not offered", join({text("ab"), {kKeyHome, kKeyInsert}, text("X")}), "Xb"},
      {"blanks at the end are dropped", text("ab  "), "ab"},
  };
  for (const EditCase& c : cases) {
    Screen s;
    s.UseStandardInput(false);
    Form f;
    int only = f.AddField(MakeField(5, 17, 10));
    s.PushKeys(c.keys);
    s.PushKeys({kKeyF10});
    EXPECT_EQ(f.Run(s), FormOutcome::kSaved) << c.what;
    EXPECT_EQ(f.Value(only), c.value) << c.what;
    EXPECT_EQ(s.RowText(5).substr(16, 10), PadTo(c.value)) << c.what;
  }
}

TEST_F(FormTest, MovesSkipTheProtectedFieldAndWrap) {
  // name -> area -> (note skipped) -> text -> wraps to name.
  EXPECT_EQ(Type("", {'a', kKeyTab, '1', kKeyEnter, 'b', kKeyDown, 'c', kKeyF10}), FormOutcome::kSaved);
  EXPECT_EQ(form.Value(name), "C");  // back at its first position
  EXPECT_EQ(form.Value(area), "1");
  EXPECT_EQ(form.Value(text), "b");
  EXPECT_EQ(form.Value(note), "read only");
  EXPECT_EQ(ScreenText(10, 17, 10), "read only ");

  // Backwards from the first field wraps to the last, skipping `note`.
  Form& f = form;
  f.ClearValues();
  EXPECT_EQ(Type("", {kKeyShiftTab, 'x', kKeyUp, '7', kKeyUp, 'y', kKeyF10}), FormOutcome::kSaved);
  EXPECT_EQ(f.Value(text), "x");
  EXPECT_EQ(f.Value(area), "7");
  EXPECT_EQ(f.Value(name), "Y");
}

TEST_F(FormTest, AfterFieldRoutineCanSendTheCursorBack) {
  std::vector<int> left;
  form = Form{};
  name = form.AddField(MakeField(3, 22, 12, "!", [&](Form&, int i) {
                               left.push_back(i);
                               return FieldExit::Accept();
                             }));
  area = form.AddField(MakeField(3, 65, 3, "9", [&](Form& f, int i) {
                               left.push_back(i);
                               if (f.Value(i) == "0") {
                                 f.SetMessage("File is not found in the INFILES directory!");
                                 f.SetValue(i, "");
                                 return FieldExit::GoTo(0);
                               }
                               f.SetMessage("");
                               return FieldExit::Accept();
                             }));
  text = form.AddField(MakeField(5, 17, 10, "X", [&](Form& f, int i) {
                               left.push_back(i);
                               return f.Value(i).empty() ? FieldExit::Stay() : FieldExit::Accept();
                             }));
  form.SetMessageLine(12, 5, 30, kMessageAttr);

  // The area routine refuses 0: message, field emptied, cursor to field 0.
  screen.PushText("a\r0\r");
  screen.PushKeys({kKeyNone});
  EXPECT_EQ(form.Run(screen), FormOutcome::kEscaped);  // the input ran out
  EXPECT_EQ(left, (std::vector<int>{0, 1}));
  EXPECT_EQ(form.Message(), "File is not found in the INFIL");  // cut to 30
  EXPECT_EQ(ScreenText(12, 5, 30), "File is not found in the INFIL");
  EXPECT_EQ(screen.At(12, 35), Cell{});
  EXPECT_EQ(screen.At(12, 5).attr, kMessageAttr);
  EXPECT_EQ(ScreenText(3, 65, 3), "   ");

  // Typing at field 0 again lands at its first position. Then a good area
  // clears the message; an empty text field keeps the cursor.
  left.clear();
  screen.PushText("b\r5\r\rq\r");
  screen.PushKeys({kKeyEscape});
  EXPECT_EQ(form.Run(screen), FormOutcome::kEscaped);
  EXPECT_EQ(left, (std::vector<int>{0, 1, 2, 2}));
  EXPECT_EQ(form.Value(name), "B");
  EXPECT_EQ(form.Value(area), "5");
  EXPECT_EQ(form.Value(text), "q");
  EXPECT_EQ(ScreenText(12, 5, 30), std::string(30, ' '));
}

TEST_F(FormTest, SaveKeyRunsTheCurrentRoutineAndSaves) {
  int calls = 0;
  Form f;
  f.AddField(MakeField(3, 22, 12, "X", [&](Form& g, int i) {
                     ++calls;
                     g.SetValue(i, "FROM ROUTINE");  // shows at once
                     return FieldExit::Stay();          // does not stop the save
                   }));
  screen.PushText("x");
  screen.PushKeys({kKeyF10, 'y'});
  EXPECT_EQ(f.Run(screen), FormOutcome::kSaved);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(f.Value(0), "FROM ROUTINE");
  EXPECT_EQ(ScreenText(3, 22, 12), "FROM ROUTINE");
  EXPECT_EQ(screen.ReadKey(), 'y');  // nothing read past the save key
}

TEST_F(FormTest, EscapeLeavesWithoutRunningTheRoutine) {
  int calls = 0;
  Form f;
  f.AddField(MakeField(3, 22, 5, "X", [&](Form&, int) {
                     ++calls;
                     return FieldExit::Accept();
                   }));
  screen.PushText("abc");
  screen.PushKeys({kKeyEscape});
  EXPECT_EQ(f.Run(screen), FormOutcome::kEscaped);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(f.Value(0), "abc");  // the owner decides what an escape keeps
}

TEST_F(FormTest, OtherSaveKeyCanBeBound) {
  form.BindSaveKey(kKeyF2);
  EXPECT_EQ(Type("ab", {kKeyF10, 'c', kKeyF2}), FormOutcome::kSaved);
  EXPECT_EQ(form.Value(name), "ABC");  // F10 was just an unknown key
}

TEST_F(FormTest, CursorIsShownWhileRunningAndPutBackAfter) {
  bool hiddenWhileRunning = true;
  int row = 0, col = 0;
  Form f;
  f.AddField(MakeField(7, 30, 8, "X", [&](Form& g, int) {
                     hiddenWhileRunning = g.RunningOn()->CursorHidden();
                     row = g.RunningOn()->CursorRow();
                     col = g.RunningOn()->CursorCol();
                     return FieldExit::Accept();
                   }));
  screen.HideCursor();
  screen.PushText("abc");
  screen.PushKeys({kKeyF10});
  EXPECT_EQ(f.Run(screen), FormOutcome::kSaved);
  EXPECT_FALSE(hiddenWhileRunning);
  EXPECT_EQ(row, 7);
  EXPECT_EQ(col, 33);  // after the three typed characters
  EXPECT_TRUE(screen.CursorHidden());
  EXPECT_EQ(f.RunningOn(), nullptr);
}

TEST_F(FormTest, ValuesAreCutToTheFieldAndRequiredMarksReported) {
  EXPECT_EQ(form.FirstMissingRequired(), name);
  form.SetValue(name, "averyveryverylongname.zip");
  EXPECT_EQ(form.Value(name), "averyveryver");  // set, not typed: no picture applies
  EXPECT_EQ(form.FirstMissingRequired(), text);
  form.SetValue(text, "x");
  EXPECT_EQ(form.FirstMissingRequired(), -1);
  form.ClearValues();
  EXPECT_EQ(form.Value(note), "");
  EXPECT_EQ(form.FirstMissingRequired(), name);
}

TEST_F(FormTest, AFormOfOnlyProtectedFieldsWaitsForSaveOrEscape) {
  Form f;
  f.AddField(Protected(1, 1, 5, "info"));
  screen.PushText("xyz\r");
  screen.PushKeys({kKeyEscape});
  EXPECT_EQ(f.Run(screen), FormOutcome::kEscaped);
  EXPECT_EQ(f.Value(0), "info");
  EXPECT_EQ(screen.RowText(1).substr(0, 5), "info ");
}

}  // namespace
}  // namespace quil::screen
