#pragma once
// Starting programs by name through PATH, never through a shell: each
// argument reaches the program as it is.
#include <string>
#include <vector>

#include "common/core/result.hpp"

namespace quorel {

struct ProcessOutput {
  int exit_code = -1;        // the exit status; -1 when ended by a signal
  std::string stdout_bytes;  // raw bytes, not yet repaired or trimmed
  std::string stderr_bytes;
  bool success() const { return exit_code == 0; }
};

// The system's text for an errno value, as "No such file or directory (os error 2)".
std::string os_error_text(int errnum);

// Runs the program, waits, and captures both output streams whole.
// Fails (with os_error_text) only when the program cannot be started.
Result<ProcessOutput> run_capture(const std::string& program, const std::vector<std::string>& args);

// Runs the program with its output discarded and waits for its exit status.
Result<int> run_status(const std::string& program, const std::vector<std::string>& args);

// Starts the program with the console's own standard input, output and
// error, in the console's session, and does not wait for it (so a program
// that asks on the terminal, like pkexec without a graphical agent, can).
Result<void> spawn_unwaited(const std::string& program, const std::vector<std::string>& args);

}  // namespace quorel
