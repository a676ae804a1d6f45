// Taking superseded copies off a link's queue: see dequeue.h.
#include "outbound/dequeue.h"

#include <algorithm>
#include <cassert>
#include <map>
#include <optional>
#include <unordered_set>

#include "outbound/spool.h"
#include "platform/file.h"
#include "text/strings.h"

namespace quil {
namespace {

// The area an entry's TIC names (upper case), empty when it cannot be read.
std::string TicArea(const platform::FileSystem& fs, const std::string& control) {
  std::string text;
  if (!platform::ReadWholeFile(fs, control, text).ok()) return {};
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = Trim(std::string_view(text).substr(start, end - start));
    start = end + 1;
    if (StartsWithIgnoreCase(line, "AREA ")) return Upper(Trim(line.substr(5)));
  }
  return {};
}

struct Line {
  std::string text;
  bool gone = false;
};

// Whether lines[i] and lines[i + 1] are an entry of a TIC and a spool copy.
bool IsSpooledEntry(const std::vector<Line>& lines, std::size_t i) {
  if (i + 1 >= lines.size()) return false;
  const std::string& control = lines[i].text;
  const std::string& copy = lines[i + 1].text;
  return control.size() > 5 && control[0] == '#' && Upper(ExtensionOf(control)) == "TIC" && copy.size() > 1 &&
         copy[0] == '^' && !SpoolFolderOf(std::string_view(copy).substr(1)).empty();
}

}  // namespace

Supersedes SupersedesOf(std::string_view area, std::string_view name, const std::vector<std::string>& replaces) {
  Supersedes what{Upper(Trim(area)), Upper(name), {}};
  for (const std::string& given : replaces) {
    const std::string mask = Trim(given);
    const std::size_t wildcard = mask.find_first_of("*?");
    const bool letterFirst =
        wildcard == std::string::npos || mask.substr(0, wildcard).find_first_not_of(".") != std::string::npos;
    if (!mask.empty() && mask.find_first_of(":\\/") == std::string::npos && letterFirst)
      what.masks.push_back(Upper(mask));
  }
  return what;
}

bool MaySupersede(std::string_view existing, const FlowBatch& batch) {
  if (batch.superseding.empty()) return false;
  std::unordered_set<std::string> names;
  auto note = [&names](std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > 1 && line[0] == '^') names.insert(Upper(JustFileName(line)));
  };
  for (std::size_t start = 0; start < existing.size();) {
    std::size_t end = existing.find('\n', start);
    if (end == std::string_view::npos) end = existing.size();
    note(existing.substr(start, end - start));
    start = end + 1;
  }
  std::size_t seen = 0;  // the batch's lines noted so far
  for (const FlowBatch::Superseding& newer : batch.superseding) {
    if (!newer.what.masks.empty()) return true;
    for (; seen < newer.at && seen < batch.lines.size(); ++seen) note(batch.lines[seen]);
    if (names.count(newer.what.name) != 0) return true;
  }
  return false;
}

DequeuePlan PlanDequeue(const platform::FileSystem& fs, std::string_view existing, const FlowBatch& batch) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < existing.size()) {
    std::size_t end = existing.find('\n', start);
    if (end == std::string_view::npos) end = existing.size();
    std::string_view line = existing.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    if (!line.empty()) lines.push_back({std::string(line), false});
  }
  // Blank lines of the flow file are not kept, so the batch's indices are
  // counted from here.
  const std::size_t first = lines.size();
  for (const std::string& line : batch.lines) lines.push_back({line, false});

  // Every spool entry by its copy's name (upper case), in line order; the
  // areas of the TICs read, by line.
  std::map<std::string, std::vector<std::size_t>, std::less<>> byName;
  std::vector<std::size_t> entries;
  if (!batch.superseding.empty()) {
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
      if (!IsSpooledEntry(lines, i)) continue;
      byName[Upper(JustFileName(lines[i + 1].text))].push_back(i);
      entries.push_back(i);
      ++i;  // past the copy's line
    }
  }
  std::map<std::size_t, std::string> areas;
  auto areaOf = [&](std::size_t i) -> const std::string& {
    auto [at, fresh] = areas.try_emplace(i);
    if (fresh) at->second = TicArea(fs, lines[i].text.substr(1));
    return at->second;
  };

  DequeuePlan plan;
  std::vector<std::size_t> taken;
  for (const FlowBatch::Superseding& newer : batch.superseding) {
    assert(newer.at < batch.lines.size());
    const std::size_t n = first + newer.at;
    if (!IsSpooledEntry(lines, n) || lines[n].gone) continue;
    auto take = [&](std::size_t e) {
      if (e >= n || lines[e].gone || areaOf(e) != newer.what.area) return;
      lines[e].gone = lines[e + 1].gone = true;
      taken.push_back(e);
    };
    if (auto same = byName.find(newer.what.name); same != byName.end())
      for (std::size_t e : same->second) take(e);
    if (!newer.what.masks.empty()) {
      for (std::size_t e : entries) {
        if (e >= n) break;
        const std::string olderName = Upper(JustFileName(lines[e + 1].text));
        for (const std::string& mask : newer.what.masks)
          if (platform::WildcardMatch(mask, olderName)) take(e);
      }
    }
  }
  std::sort(taken.begin(), taken.end());
  for (std::size_t e : taken) plan.taken.push_back({lines[e].text.substr(1), lines[e + 1].text.substr(1)});
  for (const Line& line : lines)
    if (!line.gone) plan.lines.push_back(line.text);
  return plan;
}

}  // namespace quil
