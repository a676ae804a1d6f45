// Screen room: the data-entry form; see form.h. Touches only the screen it
// runs on and its own fields.
#include "screen/form.h"

#include <algorithm>

#include "text/strings.h"

namespace quil::screen {
namespace {

std::string WithoutTrailingBlanks(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

std::string Fitted(std::string_view value, int width) {
  return WithoutTrailingBlanks(value.substr(0, static_cast<std::size_t>(std::max(width, 0))));
}

}  // namespace

int Form::AddField(Field field) {
  field.width = std::max(field.width, 1);
  field.value = Fitted(field.value, field.width);
  fields_.push_back(std::move(field));
  return FieldCount() - 1;
}

void Form::SetValue(int index, std::string_view value) {
  if (index < 0 || index >= FieldCount()) return;
  fields_[index].value = Fitted(value, fields_[index].width);
  if (screen_ != nullptr) DrawField(*screen_, index);
}

void Form::ClearValues() {
  for (int i = 0; i < FieldCount(); ++i) SetValue(i, "");
}

void Form::SetMessageLine(int row, int col, int width, std::uint8_t attr) {
  messageRow_ = row;
  messageCol_ = col;
  messageWidth_ = width;
  messageAttr_ = attr;
}

void Form::SetMessage(std::string_view text) {
  message_ = std::string(text.substr(0, static_cast<std::size_t>(std::max(messageWidth_, 0))));
  if (screen_ != nullptr) DrawMessage(*screen_);
}

int Form::FirstMissingRequired() const {
  for (int i = 0; i < FieldCount(); ++i)
    if (fields_[i].required && fields_[i].value.empty()) return i;
  return -1;
}

char Form::PictureAt(const Field& f, int pos) const {
  if (f.picture.empty()) return kPictureAny;
  if (f.picture.size() == 1) return f.picture[0];
  if (pos < static_cast<int>(f.picture.size())) return f.picture[static_cast<std::size_t>(pos)];
  return kPictureAny;
}

void Form::DrawField(Screen& screen, int index) const {
  const Field& f = fields_[index];
  screen.Write(f.row, f.col, PadRight(f.value, static_cast<std::size_t>(f.width)), f.attr);
}

void Form::DrawMessage(Screen& screen) const {
  if (messageWidth_ <= 0) return;
  screen.Write(messageRow_, messageCol_, PadRight(message_, static_cast<std::size_t>(messageWidth_)),
               messageAttr_);
}

void Form::Draw(Screen& screen) const {
  for (int i = 0; i < FieldCount(); ++i) DrawField(screen, i);
  DrawMessage(screen);
}

int Form::Enterable(int from, int step) const {
  int n = FieldCount();
  if (n == 0) return -1;
  int i = ((from % n) + n) % n;
  for (int tries = 0; tries < n; ++tries, i = ((i + step) % n + n) % n)
    if (!fields_[i].isProtected) return i;
  return -1;
}

void Form::EnterField(int index) {
  current_ = index;
  pos_ = 0;
}

void Form::Leave(int step) {
  if (current_ < 0) return;
  int left = current_;
  // A copy: the routine may change the form (values, messages).
  AfterField routine = fields_[left].afterField;
  FieldExit exit = routine ? routine(*this, left) : FieldExit::Accept();
  switch (exit.kind) {
    case FieldExit::kAccept:
      if (step != 0) EnterField(Enterable(left + step, step));
      break;
    case FieldExit::kStay:
      EnterField(left);
      break;
    case FieldExit::kGoTo: {
      int target = Enterable(exit.field, 1);
      EnterField(target < 0 ? left : target);
      break;
    }
  }
}

bool Form::TypeCharacter(int ch) {
  Field& f = fields_[current_];
  char c = static_cast<char>(ch);
  switch (PictureAt(f, pos_)) {
    case kPictureUpper:
      c = UpperChar(c);
      break;
    case kPictureDigit:
      if (c < '0' || c > '9') return false;
      break;
    default:
      break;
  }
  std::string text = PadRight(f.value, static_cast<std::size_t>(f.width));
  text[static_cast<std::size_t>(pos_)] = c;
  f.value = WithoutTrailingBlanks(text);
  pos_ = std::min(pos_ + 1, f.width - 1);
  return true;
}

void Form::Edit(int key) {
  Field& f = fields_[current_];
  std::string text = PadRight(f.value, static_cast<std::size_t>(f.width));
  auto erase = [&](int at) {
    text.erase(static_cast<std::size_t>(at), 1);
    text.push_back(' ');
  };
  switch (key) {
    case kKeyLeft: pos_ = std::max(pos_ - 1, 0); break;
    case kKeyRight: pos_ = std::min(pos_ + 1, f.width - 1); break;
    case kKeyHome: pos_ = 0; break;
    case kKeyEnd: pos_ = std::min(static_cast<int>(f.value.size()), f.width - 1); break;
    case kKeyBackspace:
      if (pos_ > 0) erase(--pos_);
      break;
    case kKeyDelete: erase(pos_); break;
    default: break;
  }
  f.value = WithoutTrailingBlanks(text);
}

FormOutcome Form::Run(Screen& screen) {
  screen_ = &screen;
  bool wasHidden = screen.CursorHidden();
  screen.RestoreCursor();
  Draw(screen);
  EnterField(Enterable(0, 1));

  FormOutcome outcome = FormOutcome::kEscaped;
  for (;;) {
    if (current_ >= 0) screen.MoveCursor(fields_[current_].row, fields_[current_].col + pos_);
    int key = screen.ReadKey();
    if (key == kKeyNone || key == kKeyEscape) break;
    if (key == saveKey_) {
      Leave(0);
      int refused = saveCheck_ ? saveCheck_(*this) : -1;
      if (refused >= 0 && refused < FieldCount()) {
        EnterField(refused);
        continue;
      }
      outcome = FormOutcome::kSaved;
      break;
    }
    if (current_ < 0) continue;  // nothing to edit: only save or escape
    switch (key) {
      case kKeyEnter:
      case kKeyTab:
      case kKeyDown: Leave(+1); break;
      case kKeyShiftTab:
      case kKeyUp: Leave(-1); break;
      case kKeyLeft:
      case kKeyRight:
      case kKeyHome:
      case kKeyEnd:
      case kKeyBackspace:
      case kKeyDelete:
        Edit(key);
        DrawField(screen, current_);
        break;
      default:
        if (key >= 32 && key <= 255 && key != 127) {
          if (TypeCharacter(key))
            DrawField(screen, current_);
          else
            screen.Beep();
        }
        break;
    }
  }
  if (wasHidden) screen.HideCursor();
  screen_ = nullptr;
  current_ = -1;
  pos_ = 0;
  return outcome;
}

}  // namespace quil::screen
