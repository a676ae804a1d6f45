// Code page 437, the character set a DOS system's names, descriptions and
// screens are written in, as Unicode.
#ifndef QUIL_TEXT_CP437_H_
#define QUIL_TEXT_CP437_H_

#include <cstdint>
#include <string>

namespace quil {

// The character a byte shows as. Codes 0..31 and 127 are the glyphs the
// display adapter draws for them (smileys, card suits, arrows, the house),
// not control codes; code 0 is a blank, as video memory cleared to zero
// shows blanks.
[[nodiscard]] char32_t Cp437ToUnicode(std::uint8_t ch);

// `c` (of the basic plane) appended in UTF-8.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace quil

#endif  // QUIL_TEXT_CP437_H_
