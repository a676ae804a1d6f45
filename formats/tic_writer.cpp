// Writing forwarded and hatch TIC files: see tic_writer.h.
#include "formats/tic_writer.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <string_view>

#include "formats/control_file.h"
#include "run/log.h"
#include "text/strings.h"

namespace quil {
namespace {

constexpr const char* kWeekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Days from 1 January 1970 to a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month, day;
};

Civil CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// "-7", "5", "+3": a whole number of hours.
bool WholeHours(std::string_view text, long long& hours) {
  std::string t = Trim(text);
  std::string_view digits = t;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  unsigned long long value = 0;
  if (!ParseDecimal(digits, value, 100000)) return false;
  hours = negative ? -static_cast<long long>(value) : static_cast<long long>(value);
  return true;
}

platform::Status WriteLines(const platform::FileSystem& fs, std::string_view path,
                            const std::vector<std::string>& lines) {
  ControlFile out = CreateControlFile(fs, path);
  for (const std::string& line : lines) out.Line(line);
  return out.Finish();
}

}  // namespace

std::string ControlFileLine(std::string_view text) {
  std::string line(text.substr(0, 79));
  for (char& c : line)
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  // A reader comparing texts would take "1:2/3 " for another system than
  // "1:2/3"; and a keyword without a value has no blank after it.
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::string SenderAddress(const Configuration& config, std::string_view targetFlags) {
  int aka = FlagAkaNumber(targetFlags);
  if (aka > 0 && !config.akaTable[aka - 1].Empty()) return config.akaTable[aka - 1].Str();
  return config.MainAddress();
}

int PathLineOffsetSeconds(std::string_view tzText, std::int64_t unixNow) {
  long long hours = 0;
  if (WholeHours(tzText, hours)) return static_cast<int>(hours * 3600);
  return platform::Clock::UtcOffsetSecondsAt(unixNow);
}

std::string OwnPathLine(std::string_view mainAddress, const DateTime& local, int offsetSeconds) {
  std::int64_t seconds =
      DaysFromCivil(local.year, static_cast<unsigned>(local.month), static_cast<unsigned>(local.day)) *
          86400 +
      local.hour * 3600 + local.minute * 60 + local.second + offsetSeconds;
  std::int64_t days = FloorDiv(seconds, 86400);
  std::int64_t ofDay = seconds - days * 86400;
  Civil date = CivilFromDays(days);
  int weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1 January 1970 was a Thursday

  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%s %s %02u %02d:%02d:%02d %04lld GMT", kWeekdays[weekday],
                kMonths[date.month - 1], date.day, static_cast<int>(ofDay / 3600),
                static_cast<int>(ofDay / 60 % 60), static_cast<int>(ofDay % 60),
                static_cast<long long>(date.year));
  return "Path " + std::string(mainAddress) + " " + std::to_string(seconds) + " " + stamp;
}

std::string OwnPathLine(const platform::Clock& clock, const Configuration& config, std::string_view tzText) {
  return OwnPathLine(config.MainAddress(), clock.Now(), PathLineOffsetSeconds(tzText, clock.NowUnix()));
}

namespace {

// Every address a seen-by line names is in its written form
// (fido_address.h): the received ones as the reader stored them, the AKAs
// and node lines as the configuration reader did. One system has one text,
// so systems compare as texts.

// The addresses of the own seen-by lines, in their order (every AKA, the
// own address, every target), each system once.
std::vector<std::string> OwnSeenByAddresses(const Configuration& config, const ForwardTable& targets) {
  std::vector<std::string> addresses;
  std::vector<std::string_view> sorted;  // of `addresses`' texts, which stay where they are
  addresses.reserve(kAkaCount + 1 + targets.size());
  auto add = [&](std::string address) {
    auto at = std::lower_bound(sorted.begin(), sorted.end(), std::string_view(address));
    if (at != sorted.end() && *at == address) return;
    addresses.push_back(std::move(address));
    sorted.insert(at, addresses.back());
  };
  for (const auto& aka : config.akaTable) {
    if (aka.Empty()) break;
    add(aka.Str());
  }
  add(config.MainAddress());
  for (const ForwardTarget& other : targets) {
    if (other.address.Empty()) break;
    add(other.address.Str());
  }
  return addresses;
}

// The received seen-by lines, up to the first empty address: the first
// entry of each system that no own line names.
std::vector<std::string> ReceivedSeenBys(const TicRecord& tic, std::vector<std::string_view> own) {
  std::size_t count = 0;
  while (count < tic.seenBy.size() && !tic.seenBy[count].address.Empty()) ++count;
  auto address = [&tic](std::uint32_t i) { return tic.seenBy[i].address.View(); };
  // The entries in the order of their addresses, each system's first one first.
  std::vector<std::uint32_t> order(count);
  for (std::uint32_t i = 0; i < count; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&address](std::uint32_t a, std::uint32_t b) { return address(a) < address(b); });
  std::sort(own.begin(), own.end());
  std::vector<bool> keep(count, false);
  for (std::size_t k = 0; k < count; ++k) {
    const std::string_view text = address(order[k]);
    if (k > 0 && address(order[k - 1]) == text) continue;
    if (std::binary_search(own.begin(), own.end(), text)) continue;
    keep[order[k]] = true;
  }
  std::vector<std::string> lines;
  lines.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (!keep[i]) continue;
    const SeenByEntry& entry = tic.seenBy[i];
    std::string line = "Seenby " + entry.address.Str();
    if (!entry.mark.Empty()) line += " " + entry.mark.Str();
    lines.push_back(ControlFileLine(line));
  }
  return lines;
}

std::vector<std::string> SeenByLinesOf(const std::vector<std::string>& addresses) {
  std::vector<std::string> lines;
  lines.reserve(addresses.size());
  for (const std::string& address : addresses) lines.push_back(ControlFileLine("Seenby " + address));
  return lines;
}

}  // namespace

std::vector<std::string> ReceivedSeenByLines(const TicRecord& tic, const Configuration& config,
                                             const ForwardTable& targets) {
  const std::vector<std::string> own = OwnSeenByAddresses(config, targets);
  return ReceivedSeenBys(tic, {own.begin(), own.end()});
}

std::vector<std::string> OwnSeenByLines(const Configuration& config, const ForwardTable& targets) {
  return SeenByLinesOf(OwnSeenByAddresses(config, targets));
}

std::vector<std::string> ForwardSeenByLines(const Configuration& config, const TicRecord& tic,
                                            const ForwardTable& targets) {
  std::vector<std::string> lines = ReceivedSeenByLines(tic, config, targets);
  for (std::string& line : OwnSeenByLines(config, targets)) lines.push_back(std::move(line));
  return lines;
}

// The bytes `lines` take in a control file, CR LF included.
std::size_t LineBytes(const std::vector<std::string>& lines) {
  std::size_t n = 0;
  for (const std::string& line : lines) n += line.size() + 2;
  return n;
}

// How many of the received path and seen-by lines go in with `room` bytes
// left beside the own lines: paths in order while they fit, then seen-bys
// the same way, none of them once a path line is left out (seen-by lines
// go before path lines).
struct ReceivedFit {
  std::size_t paths = 0;
  std::size_t seenBys = 0;
};

ReceivedFit FitReceived(const std::vector<std::string>& paths, const std::vector<std::string>& seenBys,
                        std::size_t room) {
  auto take = [&room](const std::vector<std::string>& lines) {
    std::size_t taken = 0;
    while (taken < lines.size() && lines[taken].size() + 2 <= room) room -= lines[taken++].size() + 2;
    return taken;
  };
  ReceivedFit fit;
  fit.paths = take(paths);
  if (fit.paths < paths.size()) room = 0;
  fit.seenBys = take(seenBys);
  return fit;
}

ForwardedLines FitLines(std::vector<std::string> head, const std::vector<std::string>& paths,
                        std::vector<std::string> middle, const std::vector<std::string>& seenBys,
                        std::vector<std::string> tail, std::size_t limit) {
  const std::size_t own = LineBytes(head) + LineBytes(middle) + LineBytes(tail);
  const ReceivedFit fit = FitReceived(paths, seenBys, own < limit ? limit - own : 0);
  ForwardedLines out;
  out.lines = std::move(head);
  out.lines.insert(out.lines.end(), paths.begin(), paths.begin() + static_cast<std::ptrdiff_t>(fit.paths));
  for (std::string& line : middle) out.lines.push_back(std::move(line));
  out.lines.insert(out.lines.end(), seenBys.begin(), seenBys.begin() + static_cast<std::ptrdiff_t>(fit.seenBys));
  for (std::string& line : tail) out.lines.push_back(std::move(line));
  out.pathLeftOut = paths.size() - fit.paths;
  out.seenByLeftOut = seenBys.size() - fit.seenBys;
  // Only own lines can make a file longer than the limit.
  assert(own > limit || LineBytes(out.lines) <= limit);
  return out;
}

std::string LeftOutLine(std::string_view outName, std::size_t seenByLeftOut, std::size_t pathLeftOut) {
  if (seenByLeftOut == 0 && pathLeftOut == 0) return {};
  return "    * " + std::string(outName) + " over 1 MB: " + std::to_string(seenByLeftOut) +
         " Seenby and " + std::to_string(pathLeftOut) + " Path lines left out";
}

ForwardTicParts ForwardTicPartsOf(const Configuration& config, const TicRecord& tic, const ForwardTable& targets,
                                  std::string_view ownPathLine) {
  ForwardTicParts parts;
  auto add = [](std::vector<std::string>& to, std::string_view text) { to.push_back(ControlFileLine(text)); };
  add(parts.beforeFrom, "Area " + tic.areaName.Str());
  add(parts.beforeFrom, "Origin " + tic.origin.Str());
  // The names are not cut: a cut name would name no file the receiver has.
  parts.afterFrom.push_back(BlankControlChars("File " + tic.SentName()));
  if (std::string longName = tic.LongName(); !longName.empty())
    parts.afterFrom.push_back(BlankControlChars("Lfile " + longName));
  // A known keyword without a value is not written.
  if (!tic.description.Empty()) add(parts.afterFrom, "Desc " + tic.description.Str());
  // As received: not cut, control characters already blanked.
  for (const std::string& line : tic.passOnLines) parts.afterFrom.push_back(BlankControlChars(line));
  // CrcText leaves no digit of a CRC of 0 (that of an empty file).
  add(parts.afterFrom, "CRC " + (tic.computedCrc.Empty() ? std::string("0") : tic.computedCrc.Str()));
  // The size of the file sent, so a receiver can tell one still arriving.
  add(parts.afterFrom, "Size " + std::to_string(tic.fileSize));
  add(parts.afterFrom, kCreatedByLine);
  for (const auto& path : tic.pathLines) {
    if (path.Empty()) break;
    add(parts.paths, "Path " + path.Str());
  }
  parts.ownPath = ControlFileLine(ownPathLine);
  const std::vector<std::string> own = OwnSeenByAddresses(config, targets);
  parts.receivedSeenBys = ReceivedSeenBys(tic, {own.begin(), own.end()});
  parts.ownSeenBys = SeenByLinesOf(own);
  return parts;
}

ForwardedText FitForwardTicText(const ForwardTicParts& parts, const Configuration& config,
                                const ForwardTarget& target, std::size_t limit) {
  const std::string from = ControlFileLine("From " + SenderAddress(config, target.flags.View()));
  const std::string to = ControlFileLine("To " + target.address.Str());
  const std::string pw = ControlFileLine("Pw " + target.password.Str());
  const std::size_t own = LineBytes(parts.beforeFrom) + from.size() + 2 + to.size() + 2 + LineBytes(parts.afterFrom) +
                          parts.ownPath.size() + 2 + LineBytes(parts.ownSeenBys) + pw.size() + 2;
  const std::size_t room = own < limit ? limit - own : 0;
  const ReceivedFit fit = FitReceived(parts.paths, parts.receivedSeenBys, room);
  ForwardedText out;
  auto put = [&out](std::string_view line) {
    out.text += line;
    out.text += "\r\n";
  };
  auto putFirst = [&put](const std::vector<std::string>& lines, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) put(lines[i]);
  };
  out.text.reserve(own + std::min(room, LineBytes(parts.paths) + LineBytes(parts.receivedSeenBys)));
  putFirst(parts.beforeFrom, parts.beforeFrom.size());
  put(from);
  put(to);
  putFirst(parts.afterFrom, parts.afterFrom.size());
  putFirst(parts.paths, fit.paths);
  put(parts.ownPath);
  putFirst(parts.receivedSeenBys, fit.seenBys);
  putFirst(parts.ownSeenBys, parts.ownSeenBys.size());
  put(pw);
  out.pathLeftOut = parts.paths.size() - fit.paths;
  out.seenByLeftOut = parts.receivedSeenBys.size() - fit.seenBys;
  // Only own lines can make a file longer than the limit.
  assert(own > limit || out.text.size() <= limit);
  return out;
}

ForwardedLines FitForwardTicLines(const Configuration& config, const TicRecord& tic,
                                  const ForwardTable& targets, std::size_t current,
                                  std::string_view ownPathLine, std::size_t limit) {
  ForwardedText fitted =
      FitForwardTicText(ForwardTicPartsOf(config, tic, targets, ownPathLine), config, targets.at(current), limit);
  ForwardedLines out{{}, fitted.seenByLeftOut, fitted.pathLeftOut};
  std::string_view text = fitted.text;
  for (std::size_t end; (end = text.find("\r\n")) != std::string_view::npos; text.remove_prefix(end + 2))
    out.lines.emplace_back(text.substr(0, end));
  return out;
}

std::vector<std::string> ForwardTicLines(const Configuration& config, const TicRecord& tic,
                                         const ForwardTable& targets, std::size_t current,
                                         std::string_view ownPathLine) {
  return FitForwardTicLines(config, tic, targets, current, ownPathLine).lines;
}

platform::Status WriteForwardTic(Reporter& report, const platform::FileSystem& fs, const platform::Clock& clock,
                                 const Configuration& config, std::string_view tzText, std::string_view directory,
                                 const TicRecord& tic, const ForwardTable& targets, std::size_t current,
                                 platform::File claimed) {
  return WriteForwardTic(report, fs, config, directory, tic,
                  ForwardTicPartsOf(config, tic, targets, OwnPathLine(clock, config, tzText)), targets.at(current),
                  std::move(claimed));
}

platform::Status WriteForwardTic(Reporter& report, const platform::FileSystem& fs, const Configuration& config,
                                 std::string_view directory, const TicRecord& tic, const ForwardTicParts& parts,
                                 const ForwardTarget& target, platform::File claimed) {
  ForwardedText fitted = FitForwardTicText(parts, config, target);
  ControlFile out = CreateControlFile(fs, std::string(directory) + tic.outName.Str(), std::move(claimed));
  out.Raw(fitted.text);
  if (platform::Status written = out.Finish(); !written.ok()) return written;
  if (std::string line = LeftOutLine(tic.outName.View(), fitted.seenByLeftOut, fitted.pathLeftOut); !line.empty())
    LogLine(report, line);
  return {};
}

std::vector<std::string> HatchTicLines(const Configuration& config, const HatchTic& hatch) {
  std::string main = config.MainAddress();
  std::vector<std::string> lines;
  auto add = [&lines](std::string_view text) { lines.push_back(ControlFileLine(text)); };
  add("Area " + hatch.areaName);
  add("Origin " + main);
  add("From " + main);
  add("File " + JustFileName(hatch.fileName));
  add("Desc " + hatch.description);
  add("CRC " + hatch.crcText);
  add(kCreatedByLine);
  add("Pw " + hatch.password);
  return lines;
}

platform::Status WriteHatchTicFile(const platform::FileSystem& fs, const Configuration& config, std::string_view path,
                                   const HatchTic& hatch) {
  return WriteLines(fs, path, HatchTicLines(config, hatch));
}

}  // namespace quil
