#pragma once
// What every command body may use of the host: its paths and its clock.
// Built once in main; tests build one under a temporary root.
#include <chrono>
#include <functional>

#include "common/host/host_paths.hpp"

namespace quorel {

struct CommandContext {
  HostPaths paths = HostPaths::system();
  std::function<std::chrono::system_clock::time_point()> now = [] {
    return std::chrono::system_clock::now();
  };
};

}  // namespace quorel
