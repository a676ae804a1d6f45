// The traffic record's writer thread: see record_writer.h.
#include "record/record_writer.h"

namespace quil::record {

RecordWriter::~RecordWriter() { static_cast<void>(Finish()); }  // a failure now has nobody to tell

void RecordWriter::Hand(const std::string& path, std::vector<Received> rows, std::int64_t now) {
  Enqueue(path, Batch{std::move(rows), now, std::nullopt});
}

void RecordWriter::HandDelivery(const std::string& path, DeliveryCheck check) {
  const std::int64_t now = check.now;
  Enqueue(path, Batch{{}, now, std::move(check)});
}

void RecordWriter::Enqueue(const std::string& path, Batch batch) {
  {
    std::lock_guard lock(mutex_);
    if (failed_ || closing_) return;
    batches_.push_back(std::move(batch));
  }
  if (!thread_.joinable()) thread_ = std::thread([this, path] { Write(path); });
  changed_.notify_one();
}

std::optional<DeliveryResult> RecordWriter::TakeDeliveryResult() {
  std::lock_guard lock(mutex_);
  std::optional<DeliveryResult> result = std::move(delivered_);
  delivered_.reset();
  return result;
}

std::optional<platform::Status> RecordWriter::TakeFailure() {
  std::lock_guard lock(mutex_);
  std::optional<platform::Status> failure = std::move(failure_);
  failure_.reset();
  return failure;
}

std::optional<platform::Status> RecordWriter::Finish() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_one();
  if (thread_.joinable()) thread_.join();
  return TakeFailure();
}

void RecordWriter::Write(std::string path) {
  TrafficRecord record;
  platform::Status opened = record.Open(path);
  std::unique_lock lock(mutex_);
  if (!opened.ok()) {
    failed_ = true;
    failure_ = opened;
    batches_.clear();
    return;
  }
  for (;;) {
    changed_.wait(lock, [this] { return !batches_.empty() || closing_; });
    if (batches_.empty()) return;  // closing, and all written
    Batch batch = std::move(batches_.front());
    batches_.pop_front();
    lock.unlock();
    platform::Status written;
    DeliveryResult delivered;
    if (batch.delivery) {
      written = RecordDeliveries(record, *batch.delivery, delivered);
    } else {
      for (Received& row : batch.rows) record.Add(std::move(row));
      written = record.Commit(batch.now);
    }
    lock.lock();
    if (batch.delivery && written.ok()) delivered_ = std::move(delivered);
    if (!written.ok()) {
      failed_ = true;
      failure_ = written;
      batches_.clear();
      return;
    }
  }
}

}  // namespace quil::record
