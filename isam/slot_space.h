// Indexed file engine room: slot spaces, the common mechanics of the data
// file's records and of each key's pages. Reading and writing their
// headers, handing out slot numbers from the free chain or by appending,
// and taking them back. The same calls serve records (space 0) and pages
// (space k); the index file grows a whole row of zeros at a time.
#pragma once

#include <cstdint>

#include "isam/dos_file.h"
#include "isam/file_set.h"

namespace quil::isam {

class SlotSpaces {
 public:
  SlotSpaces(FileAccess& io, EngineStatus& status) : io_(io), status_(status) {}

  // DataHeader <-> slot space 0 and the key count. `inUse` receives the
  // in-use byte; writing puts `inUse` there.
  bool ReadDataHeader(FileSet& set, std::uint8_t& inUse);
  bool WriteDataHeader(FileSet& set, std::uint8_t inUse);
  // KeyHeader of key k (row offset already set) <-> slot space k. Reading
  // leaves the key length to the caller (it needs the page-size formula).
  bool ReadKeyHeader(FileSet& set, int k);
  bool WriteKeyHeader(FileSet& set, int k);

  // Walks the free chain of space s once after its header was read: every
  // link must lie in 1..allocated and the chain must end (10170 when not).
  // Later calls return at once.
  bool EnsureFreeChainSound(FileSet& set, int s);
  // Hands out a slot number (10170 for a damaged chain). A failure hands
  // out nothing and leaves counts and chain as they were.
  bool Allocate(FileSet& set, int s, std::int32_t& n);
  // Puts slot n on the free chain (the link goes straight to disk).
  bool Release(FileSet& set, int s, std::int32_t n);
  // Whether slot n is on the free chain.
  bool IsFree(FileSet& set, int s, std::int32_t n, bool& isFree);

 private:
  FileAccess& io_;
  EngineStatus& status_;

  bool ReadLink(FileSet& set, int s, std::int32_t n, std::int32_t& link);
};

}  // namespace quil::isam
