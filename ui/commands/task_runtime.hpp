#pragma once
// The multi-threaded task runtime of the server commands, created with the
// first task and living until the process ends. A new worker starts whenever
// a task arrives and none is idle, so any number of tasks run at once.
// Tasks are detached: nothing waits for them or cancels them.
#include <functional>

namespace quorel {

class TaskRuntime {
 public:
  virtual ~TaskRuntime() = default;
  virtual void spawn(std::function<void()> task) = 0;
};

// The process's runtime, created on first use.
TaskRuntime& task_runtime();

}  // namespace quorel
