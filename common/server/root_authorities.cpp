#include "common/server/root_authorities.hpp"

#ifndef QUOREL_CA_BUNDLE_FILE
#error "QUOREL_CA_BUNDLE_FILE names the PEM bundle to compile in"
#endif

// The bundle's bytes are placed in read-only data by the assembler at build
// time, between two symbols of this object only.
__asm__(
    ".pushsection .rodata.quorel_root_authorities,\"a\"\n"
    ".global quorel_root_authorities_begin\n"
    ".hidden quorel_root_authorities_begin\n"
    ".global quorel_root_authorities_end\n"
    ".hidden quorel_root_authorities_end\n"
    "quorel_root_authorities_begin:\n"
    ".incbin \"" QUOREL_CA_BUNDLE_FILE
    "\"\n"
    "quorel_root_authorities_end:\n"
    ".byte 0\n"
    ".popsection\n");

extern "C" const char quorel_root_authorities_begin[];
extern "C" const char quorel_root_authorities_end[];

namespace quorel {

std::string_view builtin_root_authorities() {
  return std::string_view(quorel_root_authorities_begin,
                          static_cast<size_t>(quorel_root_authorities_end - quorel_root_authorities_begin));
}

}  // namespace quorel
