// Screen room: a data-entry form of picture fields on the virtual screen.
//
// A form is a list of fields at screen positions. Each field has a width, a
// picture that says what may be typed at each position, marks (required,
// protected), its value and an after-field routine that runs whenever the
// cursor leaves the field. The form owns no window: its owner opens one,
// describes the fields in screen positions and calls Run.
//
// Editing is overwrite: a typed character replaces the one under the
// cursor and the cursor moves right (it stays on the last position of a
// full field). Insert is not offered.
//
//   printable key   checked against the picture; refused: a beep
//   Left Right      move within the field
//   Home End        first position; after the last character
//   Backspace       deletes left of the cursor, the rest moves left
//   Delete          deletes under the cursor, the rest moves left
//   Enter Tab Down  next field (wraps to the first)
//   Shift-Tab Up    previous field (wraps to the last)
//   save key (F10)  ends the form: saved
//   Escape          ends the form: escaped (so does the end of input)
//
// Leaving a field by any of the moves runs its after-field routine first,
// which may let the move happen, keep the cursor in the field, or send it
// to another field. The save key runs it too and then saves whatever the
// routine decided: the fields hold what the form ends with. Protected
// fields are shown but never entered. Required marks are kept for the
// owner (FirstMissingRequired); the form itself enforces nothing with them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/screen.h"

namespace quil::screen {

class Form;

// What an after-field routine decides.
struct FieldExit {
  enum Kind { kAccept, kStay, kGoTo };
  Kind kind = kAccept;
  int field = 0;  // for kGoTo

  static FieldExit Accept() { return {kAccept, 0}; }
  static FieldExit Stay() { return {kStay, 0}; }
  static FieldExit GoTo(int field) { return {kGoTo, field}; }
};

using AfterField = std::function<FieldExit(Form&, int fieldIndex)>;
// Runs when the save key is pressed (after the current field's routine):
// -1 lets the form save; a field index refuses, and editing goes on there.
using SaveCheck = std::function<int(Form&)>;

// Picture characters, one per position of the field.
inline constexpr char kPictureUpper = '!';  // any character, turned to upper case
inline constexpr char kPictureDigit = '9';  // the digits 0 to 9
inline constexpr char kPictureAny = 'X';    // any character

struct Field {
  int row = 1, col = 1;  // screen position of the first character
  int width = 1;
  // A picture character per position, or a single one for every position;
  // an empty picture or an unknown character takes anything.
  std::string picture = "X";
  bool required = false;
  bool isProtected = false;
  std::string value;  // as typed, trailing blanks removed
  std::uint8_t attr = Attr(kBlack, kLightGray);
  AfterField afterField;
};

enum class FormOutcome { kSaved, kEscaped };

class Form {
 public:
  // Adds a field (value cut to its width); returns its index.
  int AddField(Field field);
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  const Field& FieldAt(int index) const { return fields_[index]; }

  const std::string& Value(int index) const { return fields_[index].value; }
  // Sets a value (cut to the field's width, trailing blanks removed) and,
  // while the form runs, shows it.
  void SetValue(int index, std::string_view value);
  void ClearValues();

  // Where the form's messages go; a message is padded to `width`.
  void SetMessageLine(int row, int col, int width, std::uint8_t attr);
  void SetMessage(std::string_view text);
  const std::string& Message() const { return message_; }

  // The key that saves the form (F10 unless bound otherwise).
  void BindSaveKey(int key) { saveKey_ = key; }
  void SetSaveCheck(SaveCheck check) { saveCheck_ = std::move(check); }

  // Shows every field and the message line.
  void Draw(Screen& screen) const;
  // Lets the user edit until saved or escaped. The cursor is shown while
  // the form runs and put back as it was afterwards.
  FormOutcome Run(Screen& screen);

  // While running: the field and position (0-based) of the cursor.
  int CurrentField() const { return current_; }
  int CursorPosition() const { return pos_; }
  // The screen the form is running on, null when not running.
  Screen* RunningOn() const { return screen_; }

  // The first required field left empty, or -1.
  int FirstMissingRequired() const;

 private:
  char PictureAt(const Field& f, int pos) const;
  void DrawField(Screen& screen, int index) const;
  void DrawMessage(Screen& screen) const;
  // The first field at or after `from` (going by `step`, wrapping) that the
  // cursor may enter; -1 when none may.
  int Enterable(int from, int step) const;
  void EnterField(int index);
  // Runs the current field's after-field routine; then moves by `step`
  // (+1 next, -1 previous, 0 no move) unless the routine decided otherwise.
  void Leave(int step);
  bool TypeCharacter(int ch);
  void Edit(int key);

  std::vector<Field> fields_;
  int messageRow_ = 0, messageCol_ = 0, messageWidth_ = 0;
  std::uint8_t messageAttr_ = Attr(kLightGray, kBlack);
  std::string message_;
  int saveKey_ = kKeyF10;
  SaveCheck saveCheck_;
  Screen* screen_ = nullptr;
  int current_ = -1;
  int pos_ = 0;
};

}  // namespace quil::screen
