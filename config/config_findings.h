// The problems the configuration check finds, one per line of its report:
//
//   QUIL.CFG:12: INFILES is not a valid directory: INFILES C:\IN
//   FILEAREA.DAT:record 7: the last record is cut: 120 of 303 bytes
//   QUIL.CFG: No ORIGZONE was entered in the QUIL.CFG file
//
// The place is a line number, "record N" for the BBS's files, or empty
// when the problem belongs to no line (a keyword never given).
#pragma once

#include <string>
#include <vector>

namespace quil {

struct Finding {
  std::string file;
  std::string place;
  std::string message;
  std::string text;  // the line as written (passwords masked), or empty

  [[nodiscard]] std::string Text() const {
    std::string out = file + ":";
    if (!place.empty()) out += place + ":";
    out += " " + message;
    if (!text.empty()) out += ": " + text;
    return out;
  }
};

// An AREA line as the check saw it, for the checks of the BBS's files.
struct AreaLine {
  std::string name;    // the echo's tag
  std::string number;  // the BBS's file area number text, "P", or empty
  long line = 0;
  std::string text;    // as written
};

struct Findings {
  std::vector<Finding> list;
  std::vector<AreaLine> areas;
  // QUIL.CFG could be read as a whole: the BBS's files it names can be checked.
  bool configRead = false;

  void Add(std::string file, std::string place, std::string message, std::string text = "") {
    list.push_back(Finding{std::move(file), std::move(place), std::move(message), std::move(text)});
  }
};

}  // namespace quil
