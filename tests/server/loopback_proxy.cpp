/*
 * An acceptor thread takes clients from a loopback socket and gives each one a thread, which reads
 * a single request head, records it, connects to the address it names and then copies bytes in
 * both directions. The polls also watch the read end of one pipe. The destructor writes one byte
 * there that nothing reads, so the pipe stays readable and that byte wakes all the polling
 * threads. A mutex guards the recorded lines and heads, so a test can read them while connections
 * are running.
 */
#include "tests/server/loopback_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace quorel::testing {
namespace {

// Returns a connected socket that the caller must close, or -1. Hosts must be dotted IPv4 or
// exactly "localhost", because inet_pton looks up no names.
int connect_to(const std::string& host_port) {
  const size_t colon = host_port.rfind(':');
  if (colon == std::string::npos) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(std::stoi(host_port.substr(colon + 1))));
  std::string host = host_port.substr(0, colon);
  if (host == "localhost") host = "127.0.0.1";
  if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) return -1;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool send_all(int fd, const char* data, size_t n) {
  while (n > 0) {
    // MSG_NOSIGNAL makes a write to a closed peer fail here instead of raising SIGPIPE, which
    // would end the test process. send may also take fewer than n bytes, hence the loop.
    const ssize_t w = send(fd, data, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Copies bytes both ways until either side closes or the proxy stops.
void relay(int a, int b, int stop_fd) {
  char buf[65536];
  for (;;) {
    pollfd fds[3] = {{a, POLLIN, 0}, {b, POLLIN, 0}, {stop_fd, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) return;
    if (fds[2].revents != 0) return;
    for (int i = 0; i < 2; ++i) {
      // A hang-up or error counts as an event too; recv then returns zero or less and the relay
      // ends.
      if (fds[i].revents == 0) continue;
      const ssize_t n = recv(fds[i].fd, buf, sizeof buf, 0);
      if (n <= 0 || !send_all(i == 0 ? b : a, buf, static_cast<size_t>(n))) return;
    }
  }
}

}  // namespace

LoopbackProxy::LoopbackProxy() {
  if (pipe(stop_pipe_) != 0) throw std::runtime_error("proxy pipe");
  listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // The port in addr is still zero, so the system picks a free one and getsockname writes it back
  // into addr.
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listen_fd_, 16) != 0 ||
      getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    throw std::runtime_error("proxy bind");
  }
  port_ = ntohs(addr.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackProxy::~LoopbackProxy() {
  const char stop = 'x';
  (void)!write(stop_pipe_[1], &stop, 1);
  // The acceptor goes first because it is what appends to connections_; once it has ended, the
  // list can be walked without the lock. The descriptors are closed last, as the threads poll them
  // until they return.
  acceptor_.join();
  for (auto& t : connections_) t.join();
  close(listen_fd_);
  close(stop_pipe_[0]);
  close(stop_pipe_[1]);
}

std::string LoopbackProxy::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> LoopbackProxy::request_lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> LoopbackProxy::request_heads() const {
  std::lock_guard lock(mutex_);
  return heads_;
}

void LoopbackProxy::accept_loop() {
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 || fds[1].revents != 0) return;
    const int client = accept(listen_fd_, nullptr, nullptr);
    if (client < 0) continue;
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, client] {
      // carry can return from any point without closing the client, since this thread does so
      // afterwards.
      carry(client);
      close(client);
    });
  }
}

void LoopbackProxy::carry(int client) {
  std::string head;
  char buf[4096];
  // The whole head is searched after each read because the blank line may be split across two of
  // them.
  while (head.find("\r\n\r\n") == std::string::npos) {
    pollfd fds[2] = {{client, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 || fds[1].revents != 0) return;
    const ssize_t n = recv(client, buf, sizeof buf, 0);
    if (n <= 0) return;
    head.append(buf, static_cast<size_t>(n));
  }
  // Bytes past head_end were read along with the head. relay sees only what is still in the
  // socket, so both branches below must send them on themselves.
  const size_t head_end = head.find("\r\n\r\n") + 4;
  const std::string line = head.substr(0, head.find("\r\n"));
  {
    // Recording comes before parsing and connecting, so refused and malformed requests are listed
    // too.
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
    heads_.push_back(head.substr(0, head_end));
  }
  const size_t sp1 = line.find(' ');
  const size_t sp2 = line.rfind(' ');
  if (sp1 == std::string::npos || sp2 <= sp1) return;
  const std::string method = line.substr(0, sp1);
  const std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);

  if (method == "CONNECT") {
    const int upstream = connect_to(target);
    if (upstream < 0) {
      const std::string refused = "HTTP/1.1 502 Bad Gateway\r\ncontent-length: 0\r\n\r\n";
      send_all(client, refused.data(), refused.size());
      return;
    }
    const std::string ok = "HTTP/1.1 200 Connection Established\r\n\r\n";
    if (send_all(client, ok.data(), ok.size()) &&
        send_all(upstream, head.data() + head_end, head.size() - head_end)) {
      relay(client, upstream, stop_pipe_[0]);
    }
    close(upstream);
    return;
  }

  // Absolute-form request: "GET http://host:port/path HTTP/1.1".
  const std::string scheme = "http://";
  if (target.rfind(scheme, 0) != 0) return;
  const size_t slash = target.find('/', scheme.size());
  // Without a slash the count is npos minus 7, still far beyond the end, so substr takes the rest
  // of the target.
  const std::string host_port = target.substr(scheme.size(), slash - scheme.size());
  const std::string path = slash == std::string::npos ? "/" : target.substr(slash);
  const int upstream = connect_to(host_port);
  if (upstream < 0) return;
  // One request per connection keeps the forwarding simple.
  std::string forwarded = method + " " + path + line.substr(sp2) + "\r\nconnection: close" +
                          head.substr(line.size(), head_end - line.size()) + head.substr(head_end);
  // The example above goes out as "GET /x HTTP/1.1", then the added connection header, then the
  // client's own headers, starting with the line break that ended its request line.
  if (send_all(upstream, forwarded.data(), forwarded.size())) relay(client, upstream, stop_pipe_[0]);
  close(upstream);
}

}  // namespace quorel::testing
