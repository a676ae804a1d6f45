// The 80 by 25 text screen.
//
// The program writes into a virtual screen of character and colour cells
// (code page 437 characters, DOS colour attributes) exactly as it would
// write into video memory: a write puts text at a row and column with a
// colour, moves no cursor and clears nothing. Windows stack on top of each
// other and give back what they covered when they close.
//
// When standard output is a terminal the virtual screen is drawn there
// through ncurses (code page 437 shown as Unicode, DOS colours mapped) and
// keys come from it. Otherwise nothing is drawn, pauses that only let a
// person read the screen are skipped, and keys come from a queue that tests
// fill (then from standard input).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quil::screen {

enum Color : std::uint8_t {
  kBlack = 0, kBlue, kGreen, kCyan, kRed, kMagenta, kBrown, kLightGray,
  kDarkGray, kLightBlue, kLightGreen, kLightCyan, kLightRed, kLightMagenta,
  kYellow, kWhite,
};

// A DOS attribute byte: background in the high nibble, foreground low.
constexpr std::uint8_t Attr(Color fg, Color bg) {
  return static_cast<std::uint8_t>((bg & 0x07) << 4 | (fg & 0x0F));
}

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = Attr(kLightGray, kBlack);
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Keys: printable characters are their code page 437 byte; others:
enum Key : int {
  kKeyNone = -1,
  kKeyBackspace = 8,
  kKeyTab = 9,
  kKeyEnter = 13,
  kKeyEscape = 27,
  kKeyLeft = 0x100, kKeyRight, kKeyUp, kKeyDown, kKeyHome, kKeyEnd,
  kKeyDelete, kKeyInsert, kKeyShiftTab,
  kKeyF1 = 0x120, kKeyF2, kKeyF3, kKeyF4, kKeyF5, kKeyF6, kKeyF7, kKeyF8,
  kKeyF9, kKeyF10,
};

// A window: its text area (1-based screen columns and rows, inclusive), an
// optional frame drawn just outside the text area, a title in the top
// border, and the colour its text area is filled with.
struct WindowSpec {
  int left = 1, top = 1, right = 80, bottom = 25;
  bool framed = false;
  std::string title;          // shown in the top border when framed
  std::uint8_t attr = Attr(kLightGray, kBlack);
  std::uint8_t frameAttr = Attr(kLightGray, kBlack);
  std::uint8_t fillChar = ' ';
  // Texts shown in the bottom border when framed, at its left and right
  // ends (key hints of a form); cut where the border is too short.
  std::string footerLeft;
  std::string footerRight;
};

// Status numbers of OpenWindow.
enum WindowStatus : int {
  kWindowOk = 0,
  kWindowOffScreen = 1,   // text area empty, or it or its frame outside the screen
  kWindowTooMany = 2,     // kMaxWindows are open already
};

class Terminal;  // the ncurses side, screen/terminal.h

class Screen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  static constexpr int kMaxWindows = 16;

  Screen();
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Starts drawing when standard output is a terminal (or when `force`).
  // Returns whether the screen is now drawn.
  bool AttachTerminal(bool force = false);
  // Ends drawing and gives the terminal back as it was.
  void DetachTerminal();
  bool IsDrawn() const;

  // Writes code page 437 text at a screen row and column (1-based); the part
  // outside the screen is dropped.
  void Write(int row, int col, std::string_view text, std::uint8_t attr);
  void Clear(std::uint8_t attr = Attr(kLightGray, kBlack));

  // Opens a window on top of the stack; 0 on success, else a status number.
  int OpenWindow(const WindowSpec& layout);
  // Closes the top window, restoring what it covered.
  void CloseWindow();
  int WindowCount() const { return static_cast<int>(windows_.size()); }
  // Writes inside the top window's text area (1-based there), clipped to it.
  // With no window open it writes to the screen at the same row and column.
  void WriteInWindow(int row, int col, std::string_view text, std::uint8_t attr);
  // Writes inside a given window of the stack (0 = the first opened).
  void WriteInWindow(int window, int row, int col, std::string_view text, std::uint8_t attr);

  // The whole screen, saved and restored.
  std::vector<Cell> Save() const { return cells_; }
  void Restore(const std::vector<Cell>& saved);

  const Cell& At(int row, int col) const;
  // One row as code page 437 bytes (80 characters).
  std::string RowText(int row) const;
  // One row as UTF-8 with trailing blanks removed.
  std::string RowUtf8(int row) const;
  // Writes the screen as 25 UTF-8 lines, trailing blanks removed.
  bool DumpTo(const std::string& hostPath) const;

  // Cursor: hidden during a run, the normal one afterwards.
  void HideCursor();
  void RestoreCursor();
  void MoveCursor(int row, int col);
  bool CursorHidden() const { return cursorHidden_; }
  int CursorRow() const { return cursorRow_; }
  int CursorCol() const { return cursorCol_; }

  // A pause for a person to read the screen; skipped when not drawn.
  void Pause(int ms);
  // A tone: the terminal's bell when drawn; never an error.
  void Beep();
  int BeepCount() const { return beeps_; }
  // A tone of a pitch and length: a beep, held for `ms` when drawn (the
  // pitch cannot be given to a terminal bell).
  void Tone(int hz, int ms);

  // Reads one key. Keys queued with PushKeys() come first; then the
  // terminal when drawn, else standard input (Enter for CR or LF, kKeyNone
  // at its end).
  int ReadKey();
  void PushKeys(const std::vector<int>& keys);
  void PushText(std::string_view text);
  // Whether ReadKey falls back to standard input when not drawn (on by
  // default). Tests turn it off so an empty queue reads as kKeyNone.
  void UseStandardInput(bool on) { useStdin_ = on; }

  // Draws pending changes on the terminal (no-op when not drawn).
  void Refresh();

 private:
  struct OpenedWindow {
    WindowSpec layout;
    std::vector<Cell> under;  // the cells it covered, frame included
  };
  std::vector<Cell> cells_;
  std::vector<OpenedWindow> windows_;
  std::deque<int> keys_;
  std::unique_ptr<Terminal> terminal_;
  int cursorRow_ = 1, cursorCol_ = 1;
  bool cursorHidden_ = false;
  int beeps_ = 0;
  bool useStdin_ = true;
  bool stdinAfterCr_ = false;  // swallow the LF of a CR LF pair
  Cell& CellAt(int row, int col);
  int ReadStandardInput();
  // Draws at once when drawn, so a batch run shows its progress as it goes.
  void Changed();
};

// Code page 437 to Unicode (for the terminal and the dump).
char32_t Cp437ToUnicode(std::uint8_t ch);
std::string Cp437ToUtf8(std::string_view text);
// The code page 437 byte shown as `ch`, or -1 when the code page has none
// (keys typed on a Unicode terminal).
int UnicodeToCp437(char32_t ch);

}  // namespace quil::screen
