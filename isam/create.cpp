// Indexed file engine room: making an empty table (see create.h; the
// layouts are in format.h).
#include "isam/create.h"

#include "isam/file_names.h"
#include "isam/format.h"
#include "platform/dos_error.h"
#include "platform/file.h"

namespace quil::isam {

TableShape AllfilesShape() {
  return {512, {{9, false}, {11, false}, {8, true}, {10, false}, {19, true}, {8, true}}};
}

int CreateTable(const platform::FileSystem& fs, std::string_view base, const TableShape& shape) {
  // Checked before any file is touched, so a refused shape leaves an existing table as it was. The
  // lower bound keeps the header fields inside slot0, which is only recordLength bytes long.
  if (shape.keys.size() > static_cast<std::size_t>(kMaxKeys) ||
      shape.recordLength < kDataHeaderSize || shape.recordLength > kChainMax) {
    return platform::kDosInvalidFunction;
  }
  for (const KeyShape& k : shape.keys) {
    if (k.keyLength < 1 || k.keyLength > kMaxKeyLength) return platform::kDosInvalidFunction;
  }
  SetFileNames names = DeriveFileNames(base);

  std::vector<std::uint8_t> slot0(shape.recordLength, 0);
  PutI32(&slot0[kDataFreeHead], -1);
  PutU32(&slot0[kDataRecordLength], shape.recordLength);
  PutI32(&slot0[kDataKeyCount], static_cast<std::int32_t>(shape.keys.size()));
  platform::File data;
  // Each step runs only while err is 0, so the first error is the one returned.
  int err = data.Create(fs, names.data);
  if (err == 0) err = data.Write(slot0.data(), slot0.size());
  if (err == 0) err = data.Close();
  if (err != 0) return err;

  if (!shape.keys.empty()) {
    std::vector<std::uint8_t> row;
    for (const KeyShape& k : shape.keys) {
      // Pages lie back to back and differ in size with the key length, so the old end of row is
      // where this key's header begins.
      std::size_t at = row.size();
      row.resize(at + PageSizeFor(k.keyLength), 0);
      PutI32(&row[at + kKeyFreeHead], -1);
      PutU32(&row[at + kKeyPageSize], PageSizeFor(k.keyLength));
      row[at + kKeyDuplicates] = k.duplicates ? 1 : 0;
    }
    platform::File index;
    err = index.Create(fs, names.index);
    if (err == 0) err = index.Write(row.data(), row.size());
    if (err == 0) err = index.Close();
    if (err != 0) return err;
  }
  // Done last, once the new files are written: a journal left here would belong to the earlier
  // table. An absent file counts as success.
  if (fs.FileExists(names.dialog)) return fs.Erase(names.dialog);
  return 0;
}

}  // namespace quil::isam
