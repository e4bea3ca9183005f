#pragma once
// Object streams compressed on threads of their own while the writer goes on with the next
// objects: each one is handed over whole and comes back as the object's bytes. Private to this
// folder.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace koru2::render::pdf {

class Compressors {
 public:
  // An object stream to compress: object `object`, its dictionary's entries without the length
  // and the filter, its data; `bytes` is the whole object once `done`.
  struct Job {
    int object = 0;
    int level = 1;
    std::string dict, data, bytes;
    bool done = false;  // under the compressors' lock
  };

  explicit Compressors(int threads);
  ~Compressors();
  Compressors(const Compressors&) = delete;
  Compressors& operator=(const Compressors&) = delete;

  void add(std::shared_ptr<Job> job);
  bool done(const Job& job);
  void wait(const Job& job);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable queued_, finished_;
  std::deque<std::shared_ptr<Job>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace koru2::render::pdf
