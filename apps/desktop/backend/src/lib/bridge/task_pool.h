// TaskPool: the async runtime of the command bridge, a fixed set of worker
// threads taking tasks from one queue in order of arrival.
//
// Thread contract: post() and wait_idle() may be called from any thread,
// also from inside a task. A task runs to its end on one worker; it waits
// only on the database locks of ConnectionManager, or (a split check) on a
// request another running task is making on threads of its own, which never
// needs a worker, so any number of workers (at least one) cannot deadlock.
// The destructor lets the queued tasks finish and joins the workers.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

#include "util/mutex.h"

namespace wendle_finance_lib::bridge {

class TaskPool {
 public:
  // max(4, hardware threads): the network-bound commands profit from a few
  // workers even on a small machine.
  static std::size_t default_workers();

  explicit TaskPool(std::size_t workers = default_workers());
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues `task`. A task must not throw; one that does is stopped at the
  // worker's boundary and the worker goes on.
  void post(std::function<void()> task);

  // Blocks until the queue is empty and no task is running. Tasks posted
  // meanwhile (also by running tasks) are waited for too.
  void wait_idle();

  // True when no task is queued or running now.
  bool idle();

 private:
  void work();

  portfolio_core::util::Mutex mutex_;
  std::condition_variable_any wake_;  // a task was queued, or stopping_
  std::condition_variable_any idle_;  // pending_ dropped to zero
  std::deque<std::function<void()>> queue_ WENDLE_GUARDED_BY(mutex_);
  std::size_t pending_ WENDLE_GUARDED_BY(mutex_) = 0;  // queued + running
  bool stopping_ WENDLE_GUARDED_BY(mutex_) = false;
  std::vector<std::thread> workers_;
};

}  // namespace wendle_finance_lib::bridge
