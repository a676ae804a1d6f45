// File-attach messages: see attach_message.h.
//
// The message files are named from the directory record of
// message_number.h, which holds their spelling on disk (and that of a
// left-over temporary), so the writer never searches MAIL for a name of
// its own. Where the platform watches MAIL the changes made here leave the
// record standing by themselves; elsewhere it is kept current around each
// of them (OwnMailChange), as the platform keeps its case-blind lookup.
#include "outbound/attach_message.h"

#include <cstdio>
#include <cstring>

#include "outbound/flow_sync.h"
#include "outbound/message_number.h"
#include "outbound/outbound_state.h"
#include "platform/dos_error.h"
#include "platform/file.h"
#include "run/log.h"
#include "run/windows.h"
#include "text/strings.h"

namespace quil {
namespace {

constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr int kPlaceTries = 1000;

void PutText(MessageHeader& h, std::size_t offset, std::size_t size, std::string_view text) {
  std::size_t n = text.size() < size ? text.size() : size;
  std::memcpy(h.data() + offset, text.data(), n);
}

void PutWord(MessageHeader& h, std::size_t offset, std::uint16_t value) {
  h[offset] = static_cast<unsigned char>(value & 0xFF);
  h[offset + 1] = static_cast<unsigned char>(value >> 8);
}

// The first line of the ORIGIN file, or nothing.
std::optional<std::string> OriginLine(const platform::FileSystem& fs, const MailDirectoryCache& mail) {
  if (mail.originName.empty()) return std::nullopt;
  platform::File file;
  if (!file.Open(fs, mail.hostDirectory + mail.originName, platform::OpenMode::kRead).ok())
    return std::nullopt;
  char buffer[256];
  std::size_t got = 0;
  if (!file.Read(buffer, sizeof buffer, got).ok()) return std::nullopt;
  std::string line(buffer, got);
  std::size_t end = line.find_first_of("\r\n\x1a");
  if (end != std::string::npos) line.resize(end);
  return line;
}

void ShowMessage(Reporter& report, std::string_view address, std::string_view path) {
  ShowForwarded(report, "Forwarding file to  : ", address, "Created Netmail Msg : ", path);
}

// A temporary an earlier run left behind (stopped between writing and
// renaming it) goes: messages are no longer made through one here, except
// where MAIL's file system cannot hold a file without a name, and then
// the temporary is written again from the start.
void RemoveLeftOverTemporary(const platform::FileSystem& fs, OutboundState& outbound) {
  MailDirectoryCache& mail = outbound.mailDirectory;
  if (mail.tempName.empty()) return;
  OwnMailChange change(fs, mail);
  const platform::Status erased = fs.Erase(mail.hostDirectory + mail.tempName);
  change.Done();
  // One that cannot go (read-only) keeps its spelling, for the temporary
  // to fail on as it would have before.
  if (erased.ok()) mail.tempName.clear();
}

// Writes one complete message as `n`.msg, or as the next free number when
// that one has been taken since; returns its path. The message appears
// whole under its name or not at all (WriteNewFileUnsynced). Not synced
// here: the one sync of the received file's outbound writes, before its
// control file goes, makes the messages durable too (flow_sync.h).
std::string PlaceMessage(Reporter& report, const platform::FileSystem& fs, const Configuration& config,
                         OutboundState& outbound, const std::string& bytes, std::uint16_t n) {
  for (int tries = 0; tries < kPlaceTries; ++tries) {
    if (tries > 0) n = NextMessageNumber(report, fs, config, outbound);
    MailDirectoryCache& mail = outbound.mailDirectory;
    std::string target = mail.hostDirectory + std::to_string(n) + ".msg";
    std::string tempPath = mail.hostDirectory + (mail.tempName.empty() ? "quil.$$$" : mail.tempName);
    OwnMailChange change(fs, mail);
    platform::Status written = platform::WriteNewFileUnsynced(fs, target, bytes, tempPath);
    change.Done();
    if (written.ok()) {
      outbound.highestMessageNumber = n;
      mail.tempName.clear();
      // Every message is made in MAIL: MAIL's file system is the one to
      // sync, and one note of it stands for all its messages (one stat at
      // the sync instead of one per message).
      NoteFlowWritten(outbound, mail.hostDirectory);
      return target;
    }
    if (written.Dos() != platform::kDosFileExists) {
      if (written.What() == platform::write_step::kCreate)
        OutboundWriteFailed(report, UnableText("create", target, 0) + SystemFailureNote(written));
      if (written.What() == platform::write_step::kPlace)
        OutboundWriteFailed(report, UnableText("create", target, written));
      OutboundWriteFailed(report, UnableText("write", target, written));
    }
    // Another program took the number since the directory was read.
    outbound.highestMessageNumber = n;
    ForgetMailDirectory(mail);
  }
  OutboundWriteFailed(report, "No free message number in " + outbound.mailDirectory.hostDirectory + " - aborting.");
}

}  // namespace

std::string MessageDateTime(const DateTime& t) {
  char out[40];
  std::snprintf(out, sizeof out, "%02d %s %02d  %02d:%02d:%02d", t.day % 100,
                kMonths[(t.month >= 1 && t.month <= 12) ? t.month - 1 : 0], t.year % 100,
                t.hour % 100, t.minute % 100, t.second % 100);
  return out;
}

std::uint16_t AttachAttribute(std::string_view flags) {
  std::uint16_t attr = kAttrPrivate | kAttrFileAttached | kAttrKillSent | kAttrLocal;
  Flavour flavour = FlagFlavour(flags);
  if (flavour == Flavour::kCrash)
    attr |= kAttrCrash;
  else if (flavour == Flavour::kHold)
    attr |= kAttrHold;
  return attr;
}

MessageHeader AttachHeader(std::string_view subject, const DateTime& now, const FidoAddress& own,
                           const FidoAddress& target, std::string_view flags) {
  MessageHeader h{};
  PutText(h, 0, 36, "QUIL v3.51");
  PutText(h, 36, 36, "Sysop");
  PutText(h, 72, 72, subject.substr(0, kSubjectLength));
  PutText(h, 144, 19, MessageDateTime(now));
  PutWord(h, 164, 0);
  PutWord(h, 166, target.node);
  PutWord(h, 168, own.node);
  PutWord(h, 170, 0);
  PutWord(h, 172, own.net);
  PutWord(h, 174, target.net);
  PutWord(h, 184, 0);
  PutWord(h, 186, AttachAttribute(flags));
  PutWord(h, 188, 0);
  return h;
}

std::string AttachText(const FidoAddress& own, const FidoAddress& target, std::string_view flags,
                       const std::string* origin) {
  std::string text;
  if (target.zone != own.zone)
    text += "\x01INTL " + target.Boss().Text() + " " + own.Boss().Text() + "\r\n";
  if (own.IsPoint()) text += "\x01" "FMPT " + std::to_string(own.point) + "\r\n";
  if (target.IsPoint()) text += "\x01TOPT " + std::to_string(target.point) + "\r\n";
  Flavour flavour = FlagFlavour(flags);
  if (flavour == Flavour::kImmediate) text += "\x01" "FLAGS IMM\r\n";
  if (flavour == Flavour::kDirect) text += "\x01" "FLAGS DIR\r\n";
  if (origin != nullptr) text += "\r\n * Origin: " + origin->substr(0, 57) + " (" + own.Text() + ")";
  text.push_back('\0');
  return text;
}

AttachSubjects SubjectsFor(const AttachEntry& entry) {
  AttachSubjects out;
  const std::string& file = entry.filePath;
  const std::string& control = entry.controlPath;
  if (file.size() > kSubjectLength) {
    out.tooLong.push_back(file);
    if (!control.empty()) out.tooLong.push_back(control);
    return out;
  }
  if (control.empty()) {
    out.subjects.push_back(file);
  } else if (file.size() + 1 + control.size() <= kSubjectLength) {
    out.subjects.push_back(file + " " + control);
  } else {
    out.subjects.push_back(file);
    if (control.size() <= kSubjectLength)
      out.subjects.push_back(control);
    else
      out.tooLong.push_back(control);
  }
  return out;
}

bool MailAttachesFile(const platform::FileSystem& fs, const Configuration& config, const ForwardTarget& target,
                      std::string_view filePath) {
  std::optional<FidoAddress> address = ParseAddress(target.address.View(), OwnZone(config));
  std::optional<FidoAddress> own = OwnMainAddress(config);
  if (!address || !own) return false;
  // The kludges name the target's zone and point, which the header lacks.
  std::string kludges = AttachText(*own, *address, target.flags.View(), nullptr);
  kludges.pop_back();  // the closing zero byte
  for (const platform::DirEntry& e : fs.Find(config.mail.View(), "*.MSG")) {
    std::string bytes;
    if (!platform::ReadWholeFile(fs, e.hostPath, bytes).ok() || bytes.size() < kMessageHeaderSize) continue;
    auto word = [&](std::size_t at) {
      return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                        static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    if (word(166) != address->node || word(174) != address->net) continue;
    const std::size_t after = kMessageHeaderSize + kludges.size();
    if (bytes.compare(kMessageHeaderSize, kludges.size(), kludges) != 0 || after >= bytes.size() ||
        bytes[after] == '\x01')
      continue;
    const std::string_view subject(bytes.data() + 72, strnlen(bytes.data() + 72, kSubjectLength + 1));
    if (subject.substr(0, subject.find(' ')) == filePath) return true;
  }
  return false;
}

void WriteAttachMessage(Reporter& report, const platform::FileSystem& fs, const platform::Clock& clock,
                        const Configuration& config, RunSummary& summary, OutboundState& outbound,
                        const AttachEntry& entry) {
  std::string_view address = entry.target.address.View();
  std::optional<FidoAddress> target = ParseAddress(address, OwnZone(config));
  std::optional<FidoAddress> own = OwnMainAddress(config);
  // The reader refuses node lines that are not addresses; a table built
  // otherwise gets no message with made-up numbers.
  if (!target || !own) {
    NotQueued(
        report, summary,
        "Not attached, not a FidoNet address : " + std::string(target ? config.MainAddress() : std::string(address)));
    return;
  }

  AttachSubjects subjects = SubjectsFor(entry);
  if (!subjects.tooLong.empty()) {
    std::string paths;
    for (const std::string& path : subjects.tooLong) paths += " " + path;
    NotQueued(report, summary,
              "Not attached to " + std::string(address) + ", path longer than 71 characters :" + paths);
  }
  for (const std::string& subject : subjects.subjects) {
    MessageHeader header = AttachHeader(subject, clock.Now(), *own, *target, entry.target.flags.View());
    // One look at MAIL per message gives its number and the spellings.
    std::uint16_t number = NextMessageNumber(report, fs, config, outbound);
    const MailDirectoryCache& mail = outbound.mailDirectory;
    std::optional<std::string> origin = OriginLine(fs, mail);
    std::string text =
        AttachText(*own, *target, entry.target.flags.View(), origin ? &*origin : nullptr);
    std::string bytes(reinterpret_cast<const char*>(header.data()), header.size());
    bytes += text;
    RemoveLeftOverTemporary(fs, outbound);
    std::string messagePath = PlaceMessage(report, fs, config, outbound, bytes, number);
    LogLine(report, "    * Created : " + messagePath);
    ShowMessage(report, address, messagePath);
  }
  if (!subjects.subjects.empty()) ++summary.forwarded;
}

}  // namespace quil
