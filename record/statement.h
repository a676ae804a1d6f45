// A prepared SQLite statement of the record, finalized when it goes.
#ifndef QUIL_RECORD_STATEMENT_H_
#define QUIL_RECORD_STATEMENT_H_

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace quil::record {

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) { rc_ = sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  [[nodiscard]] bool ok() const { return rc_ == SQLITE_OK; }

  // Binds text that lives until the statement has been stepped (no copy:
  // the record's hot inserts bind the row's own strings).
  void Text(int at, std::string_view value) {
    sqlite3_bind_text(stmt_, at, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  }
  // Binds a copy, for text that may go before the step.
  void TextCopy(int at, std::string_view value) {
    sqlite3_bind_text(stmt_, at, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  }
  void Int(int at, std::int64_t value) { sqlite3_bind_int64(stmt_, at, value); }

  [[nodiscard]] int Next() { return sqlite3_step(stmt_); }
  void Reset() { sqlite3_reset(stmt_); }
  [[nodiscard]] std::int64_t IntAt(int at) { return sqlite3_column_int64(stmt_, at); }
  [[nodiscard]] std::string TextAt(int at) {
    const unsigned char* text = sqlite3_column_text(stmt_, at);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
  }
  // The first column of its first row, or `none` when it gives no row.
  [[nodiscard]] std::int64_t FirstOr(std::int64_t none) {
    std::int64_t value = sqlite3_step(stmt_) == SQLITE_ROW ? sqlite3_column_int64(stmt_, 0) : none;
    sqlite3_reset(stmt_);
    return value;
  }
  // Runs it to the end and readies it for the next values.
  [[nodiscard]] int Step() {
    int rc = sqlite3_step(stmt_);
    sqlite3_reset(stmt_);
    return rc;
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int rc_ = SQLITE_ERROR;
};

}  // namespace quil::record

#endif  // QUIL_RECORD_STATEMENT_H_
