/*
 * Runs posted tasks on fixed threads that share one mutex-guarded queue, a pending count of queued
 * plus running tasks, and a stop flag. post raises the count and wakes one worker. A worker lowers
 * the count only after its task ends, and wakes every waiter when the count reaches zero;
 * wait_idle and idle read that count. The destructor sets the flag, and workers drain the queue
 * before they return to be joined.
 */
#include "lib/bridge/task_pool.h"

#include <algorithm>

namespace wendle_finance_lib::bridge {

std::size_t TaskPool::default_workers() {
  // hardware_concurrency may report 0; then this gives 4, as it does for 2 threads, while 16
  // threads give 16.
  return std::max<std::size_t>(4, std::thread::hardware_concurrency());
}

TaskPool::TaskPool(std::size_t workers) {
  // A request for zero workers still gets one thread, so posted tasks always run.
  workers = std::max<std::size_t>(1, workers);
  workers_.reserve(workers);
  for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

TaskPool::~TaskPool() {
  {
    portfolio_core::util::MutexLock lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : workers_) t.join();
}

void TaskPool::post(std::function<void()> task) {
  {
    portfolio_core::util::MutexLock lock(mutex_);
    queue_.push_back(std::move(task));
    ++pending_;
  }
  wake_.notify_one();
}

void TaskPool::wait_idle() {
  portfolio_core::util::MutexLock lock(mutex_);
  while (pending_ != 0) idle_.wait(mutex_);
}

bool TaskPool::idle() {
  portfolio_core::util::MutexLock lock(mutex_);
  return pending_ == 0;
}

void TaskPool::work() {
  for (;;) {
    std::function<void()> task;
    {
      portfolio_core::util::MutexLock lock(mutex_);
      while (!stopping_ && queue_.empty()) wake_.wait(mutex_);
      // Queued work is finished before the worker leaves.
      if (queue_.empty()) return;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    try {
      task();
    } catch (...) {
      // The dispatcher answers inside its tasks; nothing may take a worker down.
    }
    // The task and its captures are destroyed before pending_ drops, so wait_idle returns only
    // after they are released.
    task = nullptr;
    portfolio_core::util::MutexLock lock(mutex_);
    if (--pending_ == 0) idle_.notify_all();
  }
}

}  // namespace wendle_finance_lib::bridge
