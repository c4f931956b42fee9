#pragma once
// The public root authorities that server certificates are verified against:
// a PEM bundle compiled into the program, so that no certificate store of the
// machine is read at run time.
#include <string_view>

namespace quorel {

std::string_view builtin_root_authorities();

}  // namespace quorel
