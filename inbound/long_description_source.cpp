// A tossed file's long description: see long_description_source.h.
#include "inbound/long_description_source.h"

#include <cstring>

#include "inbound/file_id_diz.h"
#include "platform/file.h"
#include "text/strings.h"

namespace quil {

// PutLongDescription copies the text with no length test of its own, so the two bounds must stay
// equal.
static_assert(kLongDescriptionMax == FileDbRecord::kLongDescriptionMax,
              "the TIC's bound on a long description is the record's room");

namespace {

// The archive's FILE_ID.DIZ as a long description; empty when there is
// none to read.
LongDescription FromArchive(const platform::FileSystem& fs, std::string_view placed,
                            const std::optional<FileHead>& placedHead, bool& memberCut, std::string& gaveUp) {
  if (placedHead && !MayBeArchive(*placedHead)) return {};
  platform::File file;
  if (!file.Open(fs, placed, platform::OpenMode::kRead).ok()) return {};
  DizRead read = ReadFileIdDiz(file);
  file.CloseAfterReading();
  gaveUp = read.gaveUp;
  const std::optional<DizText>& diz = read.text;
  if (!diz) return {};
  memberCut = diz->cut;
  LongDescription text = LongDescriptionOfText(diz->bytes);
  if (diz->cut) text.cut = true;
  return text;
}

struct FoundText {
  LongDescription text;
  std::string what;        // where it came from, for the note of a cut text
  bool memberCut = false;  // the archive's member was read only in part
  std::string gaveUp{};    // why the archive was not read, when a bound refused it
};

FoundText FindLongDescription(const platform::FileSystem& fs, const TicRecord& tic, std::string_view placed,
                              const std::optional<FileHead>& placedHead) {
  FoundText found{tic.longDescription, "the TIC"};
  if (found.text.text.empty()) {
    found.text = FromArchive(fs, placed, placedHead, found.memberCut, found.gaveUp);
    found.what = "FILE_ID.DIZ";
  }
  return found;
}

}  // namespace

LongDescription LongDescriptionOf(const platform::FileSystem& fs, const TicRecord& tic, std::string_view placed,
                                  const std::optional<FileHead>& placedHead) {
  return FindLongDescription(fs, tic, placed, placedHead).text;
}

// `text` after a first line that gives the file's own name.
LongDescription WithLongName(std::string_view longName, const LongDescription& text) {
  LongDescription named;
  named.AddLine(std::string(kLongNameLabel) + BlankControlChars(longName));
  std::string_view rest = text.text;
  while (!text.text.empty()) {
    const std::size_t end = rest.find("\r\n");
    named.AddLine(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 2);
  }
  named.cut = named.cut || text.cut;
  named.linesReceived = text.linesReceived + 1;
  named.bytesReceived = text.bytesReceived + kLongNameLabel.size() + longName.size();
  return named;
}

LongDescription PutLongDescription(const platform::FileSystem& fs, const TicRecord& tic, std::string_view placed,
                                   const std::optional<FileHead>& placedHead, FileDbRecord& record,
                                   std::vector<std::string>& notes, std::string_view longName) {
  const FoundText found = FindLongDescription(fs, tic, placed, placedHead);
  const LongDescription text = longName.empty() ? found.text : WithLongName(longName, found.text);
  record.longDescLength = static_cast<std::uint16_t>(text.text.size());
  std::memset(record.longDescription, 0, sizeof record.longDescription);
  std::memcpy(record.longDescription, text.text.data(), text.text.size());
  if (!found.gaveUp.empty()) notes.push_back("    * FILE_ID.DIZ not looked for: " + found.gaveUp);
  if (text.cut) {
    std::string note = text.CutNote(found.what);
    if (found.memberCut) note += ", the member read to its first " + std::to_string(kDizByteLimit) + " bytes";
    notes.push_back(note);
  }
  return found.text;
}

}  // namespace quil
