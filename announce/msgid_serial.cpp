// The serial numbers of the MSGID kludge: see msgid_serial.h.
#include "announce/msgid_serial.h"

#include <cstdio>
#include <string>

#include "platform/dos_error.h"
#include "platform/file.h"
#include "run/fatal_stop.h"
#include "run/log.h"
#include "run/windows.h"

namespace quil {
namespace {

std::optional<std::uint32_t> SerialIn(const platform::FileSystem& fs, const char* name) {
  std::string text;
  if (!fs.FileExists(name) || platform::ReadWholeFile(fs, name, text) != 0) return std::nullopt;
  return ParseMsgidSerial(text);
}

[[noreturn]] void CannotWrite(Run& run, const char* name) {
  const std::string message = std::string("Unable to write ") + name;
  ScreenError(run, 14, 3, message);
  LogLine(run, message);
  FatalStop(run, kExitConfig);
}

void WriteSynced(Run& run, const char* name, std::uint32_t serial) {
  char line[16];
  std::snprintf(line, sizeof line, "%08x\r\n", static_cast<unsigned>(serial));
  platform::File file;
  if (file.Create(run.fs, name) != platform::kDosOk) CannotWrite(run, name);
  int rc = file.Write(std::string_view(line));
  if (rc == 0) rc = file.Sync();
  int closed = file.Close();
  if (rc != 0 || closed != 0) CannotWrite(run, name);
}

}  // namespace

std::optional<std::uint32_t> ParseMsgidSerial(std::string_view text) {
  std::size_t end = text.find_first_of("\r\n");
  std::string_view digits = text.substr(0, end);
  if (end != std::string_view::npos && text.substr(end) != "\r\n" && text.substr(end) != "\n")
    return std::nullopt;
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                           : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint32_t>(v);
  }
  return value;
}

std::uint32_t NextMsgidSerial(Run& run) {
  std::uint32_t last = 0;
  for (const char* name : {kMsgidSerialName, kMsgidSerialNewName})
    if (std::optional<std::uint32_t> s = SerialIn(run.fs, name); s && *s > last) last = *s;
  std::int64_t now = run.clock.NowUnix();
  std::uint32_t clock = now > 0 && now < 0xFFFFFFFFll ? static_cast<std::uint32_t>(now) : 0;
  // The serial space lasts until 2106 on a right clock; 0 is never used.
  std::uint32_t next = last + 1 > clock ? last + 1 : clock;
  if (next == 0) next = 1;

  WriteSynced(run, kMsgidSerialNewName, next);
  WriteSynced(run, kMsgidSerialName, next);
  // A copy that stays holds the same serial; the larger one is read back.
  (void)run.fs.Erase(kMsgidSerialNewName);
  return next;
}

}  // namespace quil
