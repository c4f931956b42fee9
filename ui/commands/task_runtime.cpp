#include "ui/commands/task_runtime.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace quorel {
namespace {

// Starts a worker whenever a task arrives and no worker is idle, so a task
// never waits behind another one's blocking requests. A worker that has
// finished its task takes the next queued one or waits for a new one.
class GrowingPool final : public TaskRuntime {
 public:
  void spawn(std::function<void()> task) override {
    bool start_worker = false;
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
      if (queue_.size() > idle_) {
        start_worker = true;
        ++workers_;
      }
    }
    if (!start_worker) {
      ready_.notify_one();
      return;
    }
    try {
      // Workers are detached: the process may exit while a task still runs.
      std::thread([this] { work(); }).detach();
    } catch (const std::system_error&) {
      std::unique_lock lock(mutex_);
      --workers_;
      if (workers_ > 0) return;  // a busy worker takes the task when it is free
      // No thread at all: run the task here rather than never.
      std::function<void()> now = std::move(queue_.back());
      queue_.pop_back();
      lock.unlock();
      now();
    }
  }

 private:
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      ready_.wait(lock, [this] { return !queue_.empty(); });
      --idle_;
      std::function<void()> task = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      task();
      task = nullptr;  // release what the task held before waiting again
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  size_t idle_ = 0;     // workers waiting for a task
  size_t workers_ = 0;  // workers started
};

}  // namespace

TaskRuntime& task_runtime() {
  // Never destroyed: detached workers may still use it while the process exits.
  static GrowingPool* pool = new GrowingPool();
  return *pool;
}

}  // namespace quorel
