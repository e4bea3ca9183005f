#pragma once
// One run made of parts: the employees of the run's statement split into contiguous parts, each
// made as a run of the letter module of its own on a thread of its own, with a host, a data
// connection and a page folder of its own, all inside one view of the database. The first
// part is the caller's host on the calling thread; it delivers every part's pages as one
// report, and says once what a run says once.

#include <atomic>
#include <memory>

namespace koru2 {

class AppHost;
class PartRole;
struct HostConfig;

class PartedRun {
 public:
  // A run of at most `jobs` parts (1: the whole run on the calling thread, as always).
  explicit PartedRun(int jobs);
  ~PartedRun();
  PartedRun(const PartedRun&) = delete;
  PartedRun& operator=(const PartedRun&) = delete;

  // The first part's role, for the configuration of the host the caller opens; null when the
  // run is not split.
  PartRole* first_role();
  // Calls KORU2 on the calling thread with `lead` bound (opened on `config`); the later parts
  // start once the employee statement is counted, on threads that stop at `cancel` too.
  void run(AppHost& lead, const HostConfig& config, const std::atomic<bool>* cancel);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The cores the process may run on (sched_getaffinity), at least 1.
int usable_cores();

}  // namespace koru2
