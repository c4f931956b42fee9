/*
 * Allocates uninitialised bytes on a page boundary and frees them through the matching aligned
 * delete, which aligned new requires.
 */
#include "common/agent/page_buffer.hpp"

#include <new>

namespace quorel {
namespace {

constexpr std::align_val_t kAlignment{PageBuffer::kPage};

}  // namespace

void PageBuffer::Free::operator()(char* p) const { ::operator delete[](p, kAlignment); }

PageBuffer::PageBuffer(size_t bytes)
    : bytes_(static_cast<char*>(::operator new[](bytes == 0 ? 1 : bytes, kAlignment))), size_(bytes) {}

}  // namespace quorel
