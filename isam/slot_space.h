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

inline constexpr int kHeaderImageSize = 26;

class SlotSpaces {
 public:
  SlotSpaces(FileAccess& io, EngineStatus& status) : io_(io), status_(status) {}

  // DataHeader <-> slot space 0 and the key count. `inUse` receives the
  // in-use byte; writing puts `inUse` there.
  [[nodiscard]] bool ReadDataHeader(FileSet& set, std::uint8_t& inUse);
  [[nodiscard]] bool WriteDataHeader(FileSet& set, std::uint8_t inUse);
  // KeyHeader of key k (row offset already set) <-> slot space k. Reading
  // leaves the key length to the caller (it needs the page-size formula).
  [[nodiscard]] bool ReadKeyHeader(FileSet& set, int k);
  [[nodiscard]] bool WriteKeyHeader(FileSet& set, int k);
  // Writes the header of space s (data: with in-use byte 0).
  [[nodiscard]] bool WriteHeader(FileSet& set, int s) {
    return s == 0 ? WriteDataHeader(set, 0) : WriteKeyHeader(set, s);
  }

  // The header of space s as the journal keeps it (kHeaderImageSize bytes):
  // the KeyHeader, or the DataHeader with in-use byte 0 and 5 zero bytes.
  static void EncodeHeaderImage(const FileSet& set, int s, std::uint8_t* image);
  // Sets the header fields of space s from a journal image. An image that
  // cannot be this space's (another record length, page size or key
  // count, counts or links outside the space) is refused and nothing
  // changes; the caller decides the code.
  [[nodiscard]] static bool ApplyHeaderImage(FileSet& set, int s, const std::uint8_t* image);
  // Reads the header of space s again (another station changed it). A
  // header that no longer fits the open set (another record length, page
  // size or key count) or its file (HeaderFitsFile) is refused with
  // kDamaged and nothing changes.
  [[nodiscard]] bool RereadHeader(FileSet& set, int s);
  // Whether the slots the header of space s counts lie in its file: a
  // data file of at least (allocated + 1) record lengths, an index file
  // of at least (allocated + 1) rows. Every new slot goes right after
  // `allocated`, so a header that claims more (or a negative count) fails
  // with kDamaged: trusted, it would make the engine write at an offset
  // the damage made up. The links and counts within 0..allocated are
  // proven where they are used (free chains, pages). Needs the row size
  // of a key's set.
  [[nodiscard]] bool HeaderFitsFile(FileSet& set, int s);

  // Walks the free chain of space s once after its header was read: every
  // link must lie in 1..allocated and the chain must end (10170 when not).
  // Later calls return at once.
  [[nodiscard]] bool EnsureFreeChainSound(FileSet& set, int s);
  // Hands out a slot number (10170 for a damaged chain). A failure hands
  // out nothing and leaves counts and chain as they were.
  [[nodiscard]] bool Allocate(FileSet& set, int s, std::int32_t& n);
  // Puts slot n on the free chain (the link goes straight to disk).
  [[nodiscard]] bool Release(FileSet& set, int s, std::int32_t n);
  // Whether slot n is on the free chain.
  [[nodiscard]] bool IsFree(FileSet& set, int s, std::int32_t n, bool& isFree);

 private:
  FileAccess& io_;
  EngineStatus& status_;

  [[nodiscard]] bool ReadLink(FileSet& set, int s, std::int32_t n, std::int32_t& link);
};

}  // namespace quil::isam
