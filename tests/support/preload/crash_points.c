// A library the crash-point and fault tests load into the quil program
// (LD_PRELOAD) to kill it right before the n-th call that changes a file
// (an open for writing, write, pwrite, fsync, fdatasync, syncfs, ftruncate,
// unlink, rename or link, in any of their forms), or to fail the reads of
// one file. The program itself has no such path; the library stands
// between it and the C library.
//
//   QUIL_CRASH_AT=N      SIGKILL right before the N-th such call (from 1)
//   QUIL_CRASH_TALLY=P   at exit, write the number of such calls made to P
//   QUIL_EIO_READ=S      a read of a file whose path ends in S fails with
//                        EIO (an I/O error of the disk), every time
//
// Each is read once at load and taken out of the environment, so a
// program the run starts is neither killed nor counted. Writes to standard
// input, output and error are not counted: they change no file of the run.
#undef _FORTIFY_SOURCE
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <errno.h>
#include <sys/types.h>
#include <unistd.h>

static long calls;
static long killAt;
static char tally[4096];
static char eioRead[4096];

__attribute__((constructor)) static void Load(void) {
  const char* at = getenv("QUIL_CRASH_AT");
  const char* path = getenv("QUIL_CRASH_TALLY");
  if (at != NULL) killAt = atol(at);
  const char* eio = getenv("QUIL_EIO_READ");
  if (path != NULL) snprintf(tally, sizeof tally, "%s", path);
  if (eio != NULL) snprintf(eioRead, sizeof eioRead, "%s", eio);
  unsetenv("QUIL_CRASH_AT");
  unsetenv("QUIL_CRASH_TALLY");
  unsetenv("QUIL_EIO_READ");
}

__attribute__((destructor)) static void Unload(void) {
  if (tally[0] == '\0') return;
  FILE* out = fopen(tally, "w");
  if (out == NULL) return;
  fprintf(out, "%ld\n", __atomic_load_n(&calls, __ATOMIC_SEQ_CST));
  fclose(out);
}

// Counts one call that changes a file; the n-th one does not happen.
static void Point(void) {
  const long n = __atomic_add_fetch(&calls, 1, __ATOMIC_SEQ_CST);
  if (killAt > 0 && n == killAt) kill(getpid(), SIGKILL);
}

// True when reads of `fd` are to fail: its path ends in QUIL_EIO_READ.
static int ReadFails(int fd) {
  if (eioRead[0] == '\0') return 0;
  char link[64], target[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n <= 0) return 0;
  target[n] = '\0';
  const size_t want = strlen(eioRead);
  return (size_t)n >= want && strcmp(target + n - want, eioRead) == 0;
}

static int Writes(int flags) { return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0; }

// The C library's own function of the name, looked up at its first call.
#define NEXT(name)                          \
  static __typeof__(name)* real = NULL;     \
  if (real == NULL) real = (__typeof__(name)*)dlsym(RTLD_NEXT, #name)


int open(const char* path, int flags, ...) {
  NEXT(open);
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
  va_end(args);
  if (Writes(flags)) Point();
  return real(path, flags, mode);
}
int open64(const char* path, int flags, ...) {
  NEXT(open64);
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
  va_end(args);
  if (Writes(flags)) Point();
  return real(path, flags, mode);
}
int openat(int dir, const char* path, int flags, ...) {
  NEXT(openat);
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
  va_end(args);
  if (Writes(flags)) Point();
  return real(dir, path, flags, mode);
}
int openat64(int dir, const char* path, int flags, ...) {
  NEXT(openat64);
  va_list args;
  va_start(args, flags);
  mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
  va_end(args);
  if (Writes(flags)) Point();
  return real(dir, path, flags, mode);
}
int creat(const char* path, mode_t mode) {
  NEXT(creat);
  Point();
  return real(path, mode);
}
ssize_t write(int fd, const void* bytes, size_t n) {
  NEXT(write);
  if (fd > 2) Point();
  return real(fd, bytes, n);
}
ssize_t pwrite(int fd, const void* bytes, size_t n, off_t offset) {
  NEXT(pwrite);
  Point();
  return real(fd, bytes, n, offset);
}
ssize_t pwrite64(int fd, const void* bytes, size_t n, off64_t offset) {
  NEXT(pwrite64);
  Point();
  return real(fd, bytes, n, offset);
}
int fsync(int fd) {
  NEXT(fsync);
  Point();
  return real(fd);
}
int fdatasync(int fd) {
  NEXT(fdatasync);
  Point();
  return real(fd);
}
int syncfs(int fd) {
  NEXT(syncfs);
  Point();
  return real(fd);
}
int ftruncate(int fd, off_t size) {
  NEXT(ftruncate);
  Point();
  return real(fd, size);
}
int ftruncate64(int fd, off64_t size) {
  NEXT(ftruncate64);
  Point();
  return real(fd, size);
}
int unlink(const char* path) {
  NEXT(unlink);
  Point();
  return real(path);
}
int unlinkat(int dir, const char* path, int flags) {
  NEXT(unlinkat);
  Point();
  return real(dir, path, flags);
}
int rename(const char* from, const char* to) {
  NEXT(rename);
  Point();
  return real(from, to);
}
int renameat(int fromDir, const char* from, int toDir, const char* to) {
  NEXT(renameat);
  Point();
  return real(fromDir, from, toDir, to);
}
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
  NEXT(renameat2);
  Point();
  return real(fromDir, from, toDir, to, flags);
}
int link(const char* from, const char* to) {
  NEXT(link);
  Point();
  return real(from, to);
}
int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  NEXT(linkat);
  Point();
  return real(fromDir, from, toDir, to, flags);
}
ssize_t read(int fd, void* bytes, size_t n) {
  NEXT(read);
  if (ReadFails(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd, bytes, n);
}
ssize_t pread(int fd, void* bytes, size_t n, off_t offset) {
  NEXT(pread);
  if (ReadFails(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd, bytes, n, offset);
}
ssize_t pread64(int fd, void* bytes, size_t n, off64_t offset) {
  NEXT(pread64);
  if (ReadFails(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd, bytes, n, offset);
}
