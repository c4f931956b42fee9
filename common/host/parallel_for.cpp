#include "common/host/parallel_for.hpp"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace quorel {
namespace {

// Below this many items per thread, starting a thread costs more than it saves.
constexpr size_t kMinItemsPerThread = 64;
constexpr size_t kMaxThreads = 8;

}  // namespace

void parallel_for(size_t count, const std::function<void(size_t)>& body) {
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) body(i);
  };
  const size_t processors = std::max(1u, std::thread::hardware_concurrency());
  const size_t wanted = std::min({processors, kMaxThreads, count / kMinItemsPerThread});
  std::vector<std::thread> helpers;
  for (size_t t = 1; t < wanted; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no more threads to be had: the ones started and the caller do the rest
    }
  }
  work();
  for (auto& helper : helpers) helper.join();
}

}  // namespace quorel
