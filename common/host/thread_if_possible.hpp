#pragma once
// Work handed to a thread of its own when the system gives one, for callers
// that can just as well do it themselves.
#include <functional>
#include <future>
#include <system_error>
#include <type_traits>
#include <utility>

namespace quorel {

// Starts f(args...) on a new thread. The future is invalid when no thread
// can be started: the caller then does the work on its own thread.
template <class F, class... Args>
std::future<std::invoke_result_t<std::decay_t<F>, std::decay_t<Args>...>> on_thread_if_possible(
    F&& f, Args&&... args) {
  try {
    return std::async(std::launch::async, std::forward<F>(f), std::forward<Args>(args)...);
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace quorel
