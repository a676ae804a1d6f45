// The traffic record written beside the toss: a thread of its own opens
// the database and writes each batch of rows handed to it, one
// transaction a batch, so a run waits for none of it.
//
// Batches are written in the order handed. The first failure (open or
// write) ends the writing: the later batches are dropped, and the failure
// is given once, to TakeFailure or to Finish. Finish waits for every batch
// handed before it; the destructor finishes too. A delivery check
// (delivery.h) is a batch too, worked after the rows handed before it;
// its result is there once Finish has returned.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/status.h"
#include "record/delivery.h"
#include "record/traffic_record.h"

namespace quil::record {

class RecordWriter {
 public:
  RecordWriter() = default;
  ~RecordWriter();
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  // The first batch starts the thread, which opens the database at `path`.
  void Hand(const std::string& path, std::vector<Received> rows, std::int64_t now);

  // A delivery check, after the rows handed so far.
  void HandDelivery(const std::string& path, DeliveryCheck check);

  // The last delivery check's result, once Finish has returned; nothing
  // when none was worked (none handed, or the record failed first).
  [[nodiscard]] std::optional<DeliveryResult> TakeDeliveryResult();

  // The failure met since the last look, once.
  [[nodiscard]] std::optional<platform::Status> TakeFailure();

  // Waits for the batches handed and closes the database; the failure not
  // yet taken, if any.
  [[nodiscard]] std::optional<platform::Status> Finish();

 private:
  struct Batch {
    std::vector<Received> rows;
    std::int64_t now = 0;
    std::optional<DeliveryCheck> delivery;
  };
  void Enqueue(const std::string& path, Batch batch);
  void Write(std::string path);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Batch> batches_;  // under mutex_
  bool closing_ = false;       // under mutex_
  bool failed_ = false;        // under mutex_: a failure was met, taken or not
  std::optional<platform::Status> failure_;  // under mutex_
  std::optional<DeliveryResult> delivered_;  // under mutex_
  std::thread thread_;
};

}  // namespace quil::record
