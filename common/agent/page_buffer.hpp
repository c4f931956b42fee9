#pragma once
// Heap bytes that start on a page boundary, for the readers of the agent's
// data files. The kernel copies file pages into such a destination at the
// speed of memory; on some processors (AMD EPYC among them) a destination a
// few bytes past a cache line boundary takes about three times as long.
#include <cstddef>
#include <memory>

namespace quorel {

class PageBuffer {
 public:
  static constexpr size_t kPage = 4096;

  explicit PageBuffer(size_t bytes);

  char* data() const { return bytes_.get(); }
  size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(char* p) const;
  };
  std::unique_ptr<char[], Free> bytes_;
  size_t size_;
};

}  // namespace quorel
