// The one failure value below the stop.
//
// A call that can fail returns a Status: nothing at all when it went well,
// else what failed (a fixed text of the caller's, "write", "Unable to add
// key"), the system's own error (errno, 0 when the failure is not the
// system's), the DOS error number the messages and the log show, and the
// path the call was working on. The class is [[nodiscard]]: a caller must
// look at the result or say in code why it need not ((void) with a reason).
//
// Only the rooms that decide the run's course (app/, inbound/, outbound/,
// hatch/) turn a failed Status into a stop; every room below returns it.
// A function that may end the run says so in its name (`...OrStop`) or by
// its reporter argument being the stop's.
//
// The ok value costs no allocation: `what` is a static text and the path
// is empty, so returning success is as cheap as returning an int.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos_error.h"

namespace quil::platform {

class [[nodiscard]] Status {
 public:
  // Success.
  Status() = default;

  // A failure. `what` must outlive the status (a string literal); `dos` is
  // the DOS error number shown to the sysop, never 0.
  [[nodiscard]] static Status Failed(const char* what, int dos, int systemError = 0,
                                     std::string_view path = {}) {
    Status s;
    s.what_ = what;
    s.dos_ = dos == 0 ? 31 : dos;  // a failure is never "no error"
    s.errno_ = systemError;
    s.path_ = std::string(path);
    return s;
  }

  // A failure of a layer with numbers of its own (the indexed file
  // engine's status codes): `code` is never 0, `dos` the DOS error met on
  // the way and `systemError` the errno behind it, 0 when the failure was
  // not the system's.
  [[nodiscard]] static Status Coded(const char* what, int code, int dos = 0, std::string_view path = {},
                                    int systemError = 0) {
    Status s;
    s.what_ = what;
    s.code_ = code == 0 ? -1 : code;
    s.dos_ = dos;
    s.errno_ = systemError;
    s.path_ = std::string(path);
    return s;
  }

  // No conversion to bool: an int result read "nonzero is a failure",
  // a Status reads the other way, so a test says ok() in words.
  [[nodiscard]] bool ok() const { return dos_ == 0 && code_ == 0; }

  // What failed; "" on success.
  [[nodiscard]] std::string_view What() const { return what_; }
  // The DOS error number (0 on success, and for a coded failure the
  // system had no part in).
  [[nodiscard]] int Dos() const { return dos_; }
  // The failing layer's own code (Coded), 0 for every other status.
  [[nodiscard]] int Code() const { return code_; }
  // The system's errno, 0 when the system did not fail.
  [[nodiscard]] int SystemError() const { return errno_; }
  [[nodiscard]] const std::string& Path() const { return path_; }

  // The system's own text of the failure ("No space left on device"), or
  // "" when the failure is not the system's.
  [[nodiscard]] std::string SystemText() const;

  // The same failure for another path or another step, keeping the error.
  [[nodiscard]] Status WithPath(std::string_view path) const {
    Status s = *this;
    s.path_ = std::string(path);
    return s;
  }
  [[nodiscard]] Status WithWhat(const char* what) const {
    Status s = *this;
    s.what_ = what;
    return s;
  }

  // Tells the reader that dropping this status is deliberate; say why
  // beside the call.
  void Ignore() const {}

 private:
  const char* what_ = "";
  int dos_ = 0;
  int code_ = 0;
  int errno_ = 0;
  std::string path_;
};

// A failure from the system's errno: the DOS number by the one mapping
// (dos_error.h).
[[nodiscard]] Status SystemFailure(const char* what, int systemError, std::string_view path = {});

// True for a failure that may pass by itself, so that what failed is
// worth trying again later: no room left (ENOSPC, EDQUOT), a file not
// readable yet (EACCES, EPERM), an I/O error (EIO).
[[nodiscard]] bool IsTransientFailure(const Status& status);

// The failure a write meets on a full disk (ENOSPC): for room found
// lacking before anything is written.
[[nodiscard]] Status NoSpaceFailure(const char* what, std::string_view path);

// Success for DOS error 0, else the failure `what` with that number.
[[nodiscard]] inline Status DosStatus(const char* what, int dos, std::string_view path = {}) {
  return dos == 0 ? Status() : Status::Failed(what, dos, 0, path);
}

}  // namespace quil::platform
