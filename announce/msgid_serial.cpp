// The serial numbers of the MSGID kludge: see msgid_serial.h.
#include "announce/msgid_serial.h"

#include <cstdio>
#include <string>

#include "platform/dos_error.h"
#include "platform/file.h"

namespace quil {
namespace {

std::optional<std::uint32_t> SerialIn(const platform::FileSystem& fs, const char* name) {
  std::string text;
  if (!fs.FileExists(name) || !platform::ReadWholeFile(fs, name, text).ok()) return std::nullopt;
  return ParseMsgidSerial(text);
}

// "Unable to write " and the file's name, the system's error kept.
platform::Status CannotWrite(const platform::Status& failure, const char* name) {
  return failure.WithWhat("Unable to write ").WithPath(name);
}

platform::Status WriteSynced(const platform::FileSystem& fs, const char* name, std::uint32_t serial) {
  char line[16];
  std::snprintf(line, sizeof line, "%08x\r\n", static_cast<unsigned>(serial));
  platform::File file;
  if (platform::Status created = file.Create(fs, name); !created.ok()) return CannotWrite(created, name);
  platform::Status written = file.Write(std::string_view(line));
  if (written.ok()) written = file.Sync();
  const platform::Status closed = file.Close();
  if (!written.ok()) return CannotWrite(written, name);
  if (!closed.ok()) return CannotWrite(closed, name);
  return {};
}

}  // namespace

std::optional<std::uint32_t> ParseMsgidSerial(std::string_view text) {
  std::size_t end = text.find_first_of("\r\n");
  std::string_view digits = text.substr(0, end);
  // The test for npos must come first, since substr(npos) would throw. Only one line end may
  // follow the digits, so a lone CR or a second line makes the text invalid.
  if (end != std::string_view::npos && text.substr(end) != "\r\n" && text.substr(end) != "\n")
    return std::nullopt;
  // Each digit fills four bits, so eight fill the 32 exactly and the shift below never pushes one
  // out.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : digits) {
    int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                           : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (v < 0) return std::nullopt;
    // For "1f" the value goes from 1 to 1 * 16 + 15 = 31.
    value = value << 4 | static_cast<std::uint32_t>(v);
  }
  return value;
}

platform::Status NextMsgidSerial(const platform::FileSystem& fs, const platform::Clock& clock, std::uint32_t& serial) {
  std::uint32_t last = 0;
  for (const char* name : {kMsgidSerialName, kMsgidSerialNewName})
    if (std::optional<std::uint32_t> s = SerialIn(fs, name); s && *s > last) last = *s;
  std::int64_t now = clock.NowUnix();
  std::uint32_t seconds = now > 0 && now < 0xFFFFFFFFll ? static_cast<std::uint32_t>(now) : 0;
  // The serial space lasts until 2106 on a right clock; 0 is never used.
  std::uint32_t next = last + 1 > seconds ? last + 1 : seconds;
  if (next == 0) next = 1;

  if (platform::Status written = WriteSynced(fs, kMsgidSerialNewName, next); !written.ok()) return written;
  if (platform::Status written = WriteSynced(fs, kMsgidSerialName, next); !written.ok()) return written;
  // A copy that stays holds the same serial; the larger one is read back.
  (void)fs.Erase(kMsgidSerialNewName);
  serial = next;
  return {};
}

}  // namespace quil
