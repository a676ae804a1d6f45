// Screen room: code page 437 as Unicode, for drawing the virtual screen on
// a Unicode terminal and for the text dump; the table is text/cp437.h.
//
// Codes 0..31 and 127 are shown as the glyphs the display adapter draws for
// them (smileys, card suits, arrows, the house), not as control codes, so a
// cell never sends a control sequence to the terminal. Code 0 is a blank
// because video memory cleared to zero shows blanks.
#include "screen/screen.h"
#include "text/cp437.h"

namespace quil::screen {

char32_t Cp437ToUnicode(std::uint8_t ch) { return quil::Cp437ToUnicode(ch); }

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (char c : text) AppendUtf8(out, quil::Cp437ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

int UnicodeToCp437(char32_t ch) {
  // Typed control codes are keys, not the glyphs shown for them.
  if (ch < 0x80) return ch == 0x7F ? -1 : static_cast<int>(ch);
  for (int i = 0x80; i < 256; ++i)
    if (quil::Cp437ToUnicode(static_cast<std::uint8_t>(i)) == ch) return i;
  return -1;
}

}  // namespace quil::screen
