#pragma once
// The one runner of privileged commands: "pkexec" followed by a program and
// its arguments, each passed as one argument of its own (no shell), so that
// the user is asked for an administrator's password.
#include <string>
#include <vector>

#include "common/core/result.hpp"

namespace quorel {

// Success: the standard output, repaired to UTF-8 and trimmed, when the
// process exits with status 0. Failure: "Echec execution: {}" when pkexec
// cannot be started; otherwise the trimmed standard output and the trimmed
// standard error joined by one blank (always there, also when both are empty).
Result<std::string> run_pkexec(const std::string& program, const std::vector<std::string>& args);

// The captured text of a child's stream as the console shows it: invalid
// UTF-8 replaced by U+FFFD, Unicode white space trimmed at both ends.
std::string output_text(const std::string& bytes);

}  // namespace quorel
