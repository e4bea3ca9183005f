// Object streams compressed on threads of their own.

#include "platform/render/pdf_compressors.h"

#include <string_view>

#include "platform/render/pdf_deflate.h"
#include "platform/render/pdf_numbers.h"

namespace koru2::render::pdf {
namespace {

// The object as the file writes a stream object (see PdfFile::stream).
void make_object(Compressors::Job& job, Deflater& deflater) {
  std::string_view body = job.data, compressed;
  // Level 0 or a failed compression leaves the body pointing at the raw data, and no filter is
  // then named. The compressed view lies in the deflater's buffer, so it must be copied into the
  // object before that deflater is used again.
  const bool packed = job.level > 0 && deflater.compress(job.data, job.level, compressed);
  if (packed) body = compressed;
  std::string& o = job.bytes;
  put_int(o, job.object);
  o += " 0 obj\n<<";
  o += job.dict;
  if (packed) o += "/Filter/FlateDecode";
  o += "/Length ";
  put_int(o, static_cast<long long>(body.size()));
  o += ">>\nstream\n";
  o += body;
  o += "\nendstream\nendobj\n";
  // The input may go only now, since an unpacked body points into it.
  job.data = std::string();
}

}  // namespace

Compressors::Compressors(int threads) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

Compressors::~Compressors() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void Compressors::add(std::shared_ptr<Job> job) {
  {
    const std::lock_guard lock(mutex_);
    queue_.push_back(std::move(job));
  }
  queued_.notify_one();
}

bool Compressors::done(const Job& job) {
  const std::lock_guard lock(mutex_);
  return job.done;
}

void Compressors::wait(const Job& job) {
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] { return job.done; });
}

void Compressors::work() {
  Deflater deflater;
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    // An empty queue after the wait means stopping, so jobs queued before the destructor ran are
    // still finished.
    if (queue_.empty()) return;
    std::shared_ptr<Job> job = std::move(queue_.front());
    queue_.pop_front();
    // Compression runs unlocked so that other threads can add or poll meanwhile; the bytes are
    // complete only once `done` is seen under the lock.
    lock.unlock();
    make_object(*job, deflater);
    lock.lock();
    job->done = true;
    // Waiters for different jobs share this condition, so all wake to check their own.
    finished_.notify_all();
  }
}

}  // namespace koru2::render::pdf
