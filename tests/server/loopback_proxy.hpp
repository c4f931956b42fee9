#pragma once
// A small HTTP proxy on 127.0.0.1 for tests: CONNECT tunnels for https
// addresses and forwarding of absolute-form requests for http ones. It
// records the request line of every request it was asked to carry.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorel::testing {

class LoopbackProxy {
 public:
  LoopbackProxy();
  ~LoopbackProxy();
  LoopbackProxy(const LoopbackProxy&) = delete;
  LoopbackProxy& operator=(const LoopbackProxy&) = delete;

  // "http://127.0.0.1:PORT"
  std::string url() const;
  // "CONNECT 127.0.0.1:4431 HTTP/1.1", "GET http://127.0.0.1:8080/x HTTP/1.1", ...
  std::vector<std::string> request_lines() const;
  // The whole head of each request, as the client wrote it.
  std::vector<std::string> request_heads() const;

 private:
  void accept_loop();
  void carry(int client);

  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  int port_ = 0;
  std::thread acceptor_;
  mutable std::mutex mutex_;
  std::vector<std::thread> connections_;
  std::vector<std::string> lines_;
  std::vector<std::string> heads_;
};

}  // namespace quorel::testing
