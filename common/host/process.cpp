/*
 * Starts child processes with posix_spawnp and this process's environment, then either collects
 * their output, waits for their status only, or leaves the waiting to a detached thread. Capturing
 * follows a fixed order: create the pipes, spawn, close the parent's write ends, drain both pipes
 * to their end, and only then reap the child.
 */
#include "common/host/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace quorel {
namespace {

// Builds the null-terminated array that exec expects, with the program's name first. It holds
// pointers into the caller's strings, which must outlive it and stay unchanged.
class Argv {
 public:
  Argv(const std::string& program, const std::vector<std::string>& args) {
    ptrs_.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) ptrs_.push_back(const_cast<char*>(a.c_str()));
    ptrs_.push_back(nullptr);
  }
  char* const* get() { return ptrs_.data(); }

 private:
  std::vector<char*> ptrs_;
};

// Ties the spawn actions' init and destroy to a scope, so that early returns release them too.
struct FileActions {
  posix_spawn_file_actions_t fa;
  FileActions() { posix_spawn_file_actions_init(&fa); }
  ~FileActions() { posix_spawn_file_actions_destroy(&fa); }
};

// Returns the exit status, or -1 when the child was ended by a signal or cannot be waited for. A
// signal that interrupts the wait only restarts it.
int wait_exit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads both pipes as data comes. Emptying one first could block for ever: the child would stop on
// the other once it was full, and never close the first.
void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
  pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  std::string* sinks[2] = {&out, &err};
  int open = 2;
  char buf[65536];
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, also a bare hang-up, since the read is what tells the end of
      // the stream.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips negative descriptors, so a finished stream is no longer watched.
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

std::string os_error_text(int errnum) {
  return std::string(strerror(errnum)) + " (os error " + std::to_string(errnum) + ")";
}

Result<ProcessOutput> run_capture(const std::string& program, const std::vector<std::string>& args) {
  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps the pipe ends out of the child; the copies that dup2 makes as 1 and 2 do
  // not inherit the flag.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return fail(os_error_text(errno));
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    const int e = errno;
    close(out_pipe[0]);
    close(out_pipe[1]);
    return fail(os_error_text(e));
  }
  FileActions fa;
  posix_spawn_file_actions_addopen(&fa.fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa.fa, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&fa.fa, err_pipe[1], 2);
  Argv argv(program, args);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), &fa.fa, nullptr, argv.get(), environ);
  // Were the write ends left open here, the pipes would never reach their end and drain would not
  // return.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    // posix_spawnp returns the error number itself, so errno is not consulted.
    return fail(os_error_text(rc));
  }
  ProcessOutput result;
  drain(out_pipe[0], err_pipe[0], result.stdout_bytes, result.stderr_bytes);
  result.exit_code = wait_exit(pid);
  return result;
}

Result<int> run_status(const std::string& program, const std::vector<std::string>& args) {
  FileActions fa;
  posix_spawn_file_actions_addopen(&fa.fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa.fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa.fa, 2, "/dev/null", O_WRONLY, 0);
  Argv argv(program, args);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), &fa.fa, nullptr, argv.get(), environ);
  if (rc != 0) return fail(os_error_text(rc));
  // A non-zero status is still a successful result; only a failed start is an error.
  return wait_exit(pid);
}

Result<void> spawn_unwaited(const std::string& program, const std::vector<std::string>& args) {
  Argv argv(program, args);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.get(), environ);
  if (rc != 0) return fail(os_error_text(rc));
  // Reap the child whenever it ends so it never lingers as a zombie.
  std::thread([pid] { wait_exit(pid); }).detach();
  return {};
}

}  // namespace quorel
