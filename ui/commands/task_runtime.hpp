#pragma once
// The multi-threaded task runtime of the server commands: one worker per
// processor, created with the first task, living until the process ends.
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
