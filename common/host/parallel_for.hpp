#pragma once
// Spreading many small independent file operations over a few threads: the
// kernel serves creations, writes and removals of different files (above all
// in different directories) on several processors at once.
#include <cstddef>
#include <functional>

namespace quorel {

// Calls body(i) for every i below `count`, on up to one thread per processor
// (the calling thread among them), and returns when every call has returned.
// Each thread takes the next index in turn, so the calls of one thread run
// in increasing order. Fewer threads, down to the caller alone, serve when
// the system gives no more.
void parallel_for(size_t count, const std::function<void(size_t)>& body);

}  // namespace quorel
