// The help screen: see help_screen.h.
//
// Every text is written straight onto the screen at its row and column;
// nothing moves the cursor. Colours: white for plain text, yellow for the
// brackets and command words, light cyan for the question and examples.
#include "app/help_screen.h"

#include <string>
#include <vector>

#include "screen/screen.h"
#include "text/strings.h"

namespace quil {
namespace {

using screen::Attr;
// The three colours differ in the foreground only; the background is black in all of them.
constexpr std::uint8_t kWhite = Attr(screen::kWhite, screen::kBlack);
constexpr std::uint8_t kYellow = Attr(screen::kYellow, screen::kBlack);
constexpr std::uint8_t kCyan = Attr(screen::kLightCyan, screen::kBlack);

// The general page's text lines, shared by the screen and the plain text.
constexpr const char* kGeneralTitle = "QUIL! Command Line Parameters - general information.";
// HelpText loops over these lines, but WritePage writes exactly the first two by index and returns
// row 4. A third line added here would appear in the plain text and not on the screen until
// WritePage is changed with it.
constexpr const char* kGeneralLines[] = {
    "You can stack commands in QUIL.  ie.  QUIL -N -T will not delete any TIC",
    "files, and QUIL will truncate files after they have been sent.",
};

constexpr const char* kHostOptionsTitle = "QUIL! Options for batch runs and set-up.";
constexpr const char* kHostOptionsLines[] = {
    "quil --check      reads QUIL.CFG, MAKEWILD.DAT, FILEAREA.DAT and ALLFILES and",
    "                  lists every problem as FILE:LINE: message: line; exit 0 when",
    "                  clean, 1 otherwise.  Nothing is written, not even QUIL.LOG.",
    "quil --help, -h   a short usage text;  quil --version, -V  the version line.",
    "An unknown word or option ends QUIL with exit code 2 before any work.",
    "quil -c DIR ...   any of these on the directory DIR that holds QUIL.CFG.",
    "Errors of a stop and refused files also go to QUIL.LOG and standard error.",
    "LOGTIMES in QUIL.CFG puts hh:mm:ss before every QUIL.LOG line.",
    "quil RETOSS, -R   renames refused control files (*.BFF) whose file is still",
    "                  in INFILES back to TIC or FLE, then does the inbound run.",
    "HOLDDAYS n        days a TIC waits for its file (0-3650, 7; 0 refuses at once).",
    "DUPEDAYS n        days a received file is known again as a duplicate (0-3650,",
    "                  30; 0 turns the check off).",
};

// One stretch of text in one colour. The text is a bare pointer and is not owned, which suits the
// string literals used here.
struct Piece {
  int col;
  std::uint8_t attr;
  const char* text;
};

// Columns count from 1 and are given by hand: nothing works out where the previous piece ended.
// When a text changes its length, the columns of the pieces after it must be moved too.
void Put(screen::Screen& screen, int row, std::initializer_list<Piece> pieces) {
  for (const Piece& p : pieces) screen.Write(row, p.col, p.text, p.attr);
}

void WriteMenu(screen::Screen& screen) {
  screen.Clear();
  Put(screen, 1, {{1, kYellow, " QUIL! v3.51 - Quilroad for WILDCAT! 3.x"}});
  Put(screen, 3, {{1, kCyan, " Select the option you would like more information on : "}});
  Put(screen, 5, {{1, kWhite, "   A"}, {5, kYellow, "]"}, {6, kWhite, "  HATCH"}});
  Put(screen, 6, {{1, kWhite, "   B"}, {5, kYellow, "]"}, {6, kWhite, "  -A"}, {10, kYellow, "<"},
               {11, kWhite, "area name"}, {20, kYellow, ">"}});
  Put(screen, 7, {{1, kWhite, "   C"}, {5, kYellow, "]"}, {6, kWhite, "  -F"}, {10, kYellow, "<"},
               {11, kWhite, "file name"}, {20, kYellow, ">"}});
  Put(screen, 8, {{1, kWhite, "   D"}, {5, kYellow, "]"}, {6, kWhite, "  -D"}, {10, kYellow, "<"},
               {11, kWhite, "description"}, {22, kYellow, ">"}});
  Put(screen, 9, {{1, kWhite, "   E"}, {5, kYellow, "]"}, {6, kWhite, "  -N"}});
  Put(screen, 10, {{1, kWhite, "   F"}, {5, kYellow, "]"}, {6, kWhite, "  -T"}});
  Put(screen, 11, {{1, kWhite, "   G"}, {5, kYellow, "]"}, {6, kWhite, "  --check, --help, --version, RETOSS, LOGTIMES, HOLDDAYS"}});
  Put(screen, 12, {{1, kWhite, "   H"}, {5, kYellow, "]"}, {6, kWhite, "  QUIL.CFG addresses, node flags, announcements."}});
  Put(screen, 13, {{1, kWhite, "   ?"}, {5, kYellow, "]"}, {6, kWhite, "  General command line information."}});
  Put(screen, 15, {{1, kWhite, " Press "}, {8, kYellow, "<"}, {9, kWhite, "ENTER"}, {14, kYellow, ">"},
                {15, kWhite, " to exit, or enter an item to view : "}});
  screen.Refresh();
}

// The item must be an upper-case letter, because WriteHelpPage upper-cases the key before the
// search. The example is a std::string since Example() builds it at run time; the command and the
// lines point to literals.
struct Page {
  char item;
  const char* command;
  std::string example;
  std::vector<const char*> lines;
};

// Adds the label and the quotation marks, so a page gives just the command as it would be typed.
std::string Example(const char* usage) {
  return std::string("Example Usage : \"") + usage + "\"";
}

const std::vector<Page>& Pages() {
  static const std::vector<Page> pages = {
      {'A', "HATCH", Example("QUIL HATCH"),
       {"This will take you into a full screen HATCH screen, where you will be",
        "able to specify the filename of a file to HATCH.  This file must exist in",
        "WILDCAT!'s file database, or it must exist in the INFILES directory.",
        "A file found in the database is processed at once; for a file in INFILES",
        "run QUIL again to process the TIC that was generated in the HATCH screen."}},
      {'B', "-A<area name>", Example("QUIL -Asoftdist -Fnodelist.zip -D@nodelist.txt"),
       {"This is the command line HATCH mode for QUIL.  The -A specifies the AREA",
        "that you want to HATCH in to.  In the above example, SOFTDIST is the area",
        "the file is being HATCHed in to.  The -F and -D command line options must",
        "be specified on the command line with the -A option otherwise QUIL will",
        "error out and will not process the command line HATCH."}},
      {'C', "-F<file name>", Example("QUIL -Asoftdist -Fnodelist.zip -D@nodelist.txt"),
       {"This is the command line HATCH mode for QUIL.  The -F specifies the file",
        "name that you want to HATCH in area -A.  In the above example, NODELIST.ZIP",
        "is the file being HATCHed: a name in INFILES, or a host path (with a /)",
        "whose file is linked or copied into INFILES.  The -A and -D command line",
        "options must be specified on the command line with the -F option otherwise",
        "QUIL will error out and will not process the command line HATCH."}},
      {'D', "-D<description>", Example("QUIL -Asoftdist -Fnodelist.zip -D@nodelist.txt"),
       {"This is the command line HATCH mode for QUIL.  The -D gives the description",
        "of the file being HATCHed, up to 60 characters: the text itself (quoted for",
        "the shell: -D\"Weekly nodelist\"), or after an @ the name of a text file",
        "whose first line is the description.  In the above example, NODELIST.TXT is",
        "such a file.  The -A and -F command line options must be specified on the",
        "command line with the -D option otherwise QUIL will error out and will not",
        "process the command line HATCH."}},
      {'E', "-N", Example("QUIL -N"),
       {"The -N command tells QUIL to not delete the .TIC files after they have been",
        "sent.  QUIL automatically does a cleanup at the end of every run and any",
        "orphaned TIC files are deleted automatically.  An orphaned TIC file is a TIC",
        "that has already been sent to a node."}},
      {'F', "-T", Example("QUIL -T"),
       {"The -T command tells QUIL to truncate (delete) files after they have been sent.",
        "This option is useful if you are running in a Binkleyterm type environment only."}},
      // Keywords and flags of QUIL.CFG.
      {'H', "QUIL.CFG", Example("1:109/300.1 SECRET *IA2"),
       {"Addresses are zone:net/node[.point][@domain], numbers 0 to 65535.  A missing",
        "zone is ORIGZONE, .0 is the node itself, a domain is ignored.  An address",
        "that is none stops the run with the line at fault.",
        "Node line flags:  *  accept files from it   &  never forward to it",
        "  T  no control file   F  an FLE instead of a TIC   An  AKA n (1-F) as sender",
        "  I immediate, C crash, D direct, H hold: the most urgent of them wins.",
        "  -  alone: no flags.",
        "PKTPASSWORD <pw>  password of the announcement packets, 1 to 8 characters.",
        "POSTFROMORIGIN    announcements come from the file's origin, not from the",
        "                  own address (or the AKA of the area's own node line).",
        "LOCAL POSTTOAREA  may be given more than once: the file is announced in each.",
        "LOCAL REPLACES ON|OFF  ON: a TIC's Replaces mask moves the area's older files",
        "                  to OLDFILES and out of the file database (default OFF)."}},
  };
  return pages;
}

// Writes an item page; returns the row of its last text line, or 0 when the
// key has no page.
int WritePage(screen::Screen& screen, char item) {
  // Tested before the search, as neither ? nor G is found in Pages().
  if (item == '?') {
    screen.Write(1, 1, kGeneralTitle, kYellow);
    screen.Write(3, 1, kGeneralLines[0], kWhite);
    screen.Write(4, 1, kGeneralLines[1], kWhite);
    return 4;
  }
  if (item == 'G') {
    screen.Write(1, 1, kHostOptionsTitle, kYellow);
    int row = 3;
    for (const char* line : kHostOptionsLines) screen.Write(row++, 1, line, kWhite);
    // After the loop, row is one past the last line written, hence the - 1. WriteReturnPrompt
    // relies on this number to place the prompt below the text.
    return row - 1;
  }
  for (const Page& page : Pages()) {
    if (page.item != item) continue;
    screen.Write(1, 1, "COMMAND : ", kWhite);
    // "COMMAND : " takes ten columns, so the command starts at column 11.
    screen.Write(1, 11, page.command, kYellow);
    screen.Write(3, 1, page.example, kCyan);
    // The text starts at row 5, under the command at 1 and the example at 3. Item A has five
    // lines, which fill rows 5 to 9, so 9 is returned and the prompt goes to row 11.
    int row = 5;
    for (const char* line : page.lines) screen.Write(row++, 1, line, kWhite);
    return row - 1;
  }
  // Rows count from 1, so 0 cannot be mistaken for the last row of a real page.
  return 0;
}

// A key without a page gets the prompt alone, at the top of the cleared
// screen.
void WriteReturnPrompt(screen::Screen& screen, int lastRow) {
  // The + 2 leaves one blank row between the text and the prompt: the ? page ends at row 4 and
  // gets its prompt at row 6.
  int row = lastRow == 0 ? 1 : lastRow + 2;
  Put(screen, row, {{1, kWhite, "Press "}, {7, kYellow, "<"}, {8, kWhite, "ENTER"}, {13, kYellow, ">"},
                 {14, kWhite, " to return to the Help menu"}});
  screen.Refresh();
}

// Reads and drops what is typed up to Enter; the end of input counts as
// Enter, so a run without a keyboard cannot hang here.
void WaitForEnter(screen::Screen& screen) {
  for (;;) {
    // A menu letter typed while a page is shown is dropped here, so it does not open another page
    // once the menu is back.
    int key = screen.ReadKey();
    if (key == screen::kKeyEnter || key == screen::kKeyNone) return;
  }
}

}  // namespace

// The same texts as the screen pages, without colours, the menu or the prompts. Items A to F and H
// come first, then the general page and the host options, which differs from the order of the
// menu.
std::string HelpText() {
  std::string out = "QUIL! v3.51 - Quilroad for WILDCAT! 3.x\n";
  for (const Page& page : Pages()) {
    out += "\nCOMMAND : " + std::string(page.command) + "\n" + page.example + "\n\n";
    // The std::string is needed: a pointer and a literal cannot be joined with +.
    for (const char* line : page.lines) out += std::string(line) + "\n";
  }
  out += "\n" + std::string(kGeneralTitle) + "\n\n";
  for (const char* line : kGeneralLines) out += std::string(line) + "\n";
  out += "\n" + std::string(kHostOptionsTitle) + "\n\n";
  for (const char* line : kHostOptionsLines) out += std::string(line) + "\n";
  return out;
}

void WriteHelpPage(screen::Screen& screen, int key) {
  screen.Clear();
  // The range is tested before the cast, because a larger key code would lose its upper bits and
  // could pass for a letter: 321 would become 65, an A. Such a key gets 0, as one without a page
  // does. Upper-casing lets a and A open the same page.
  int lastRow = key > 0 && key < 256 ? WritePage(screen, UpperChar(static_cast<char>(key))) : 0;
  WriteReturnPrompt(screen, lastRow);
}

void ShowHelp(screen::Screen& screen) {
  for (;;) {
    WriteMenu(screen);
    int key = screen.ReadKey();
    // Enter means two things: here it leaves the help, while in WaitForEnter it leads back to the
    // menu. When the input ends on a page, WaitForEnter returns, the menu is drawn once more and
    // the next kKeyNone read here ends the loop.
    if (key == screen::kKeyEnter || key == screen::kKeyNone) return;
    WriteHelpPage(screen, key);
    WaitForEnter(screen);
  }
}

}  // namespace quil
