#pragma once
// A management server on 127.0.0.1 that each test programs: HTTP or HTTPS
// (with a certificate made at test time), routes answered by handlers, every
// request recorded, and ready-made answers for the hostile cases (slow, cut
// and endless bodies, redirects, answers held back until the test ends).
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/core/json.hpp"
#include "tests/server/test_certificate.hpp"

namespace quorel::testing {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string target;  // path and query as sent
  httplib::Params params;
  httplib::Headers headers;  // names compared without case
  std::string body;

  std::string param(const std::string& key) const;
  bool has_header(const std::string& name) const { return headers.count(name) > 0; }
  std::string header(const std::string& name) const;
};

// Rules handed out by engine and tier (empty tier: the request named none).
class RuleCatalog {
 public:
  void add(const std::string& engine, const std::string& tier, Json rule);
  // `count` Sigma-style rules named "{prefix}{i}.yml" (or ".yar" for yara).
  void add_numbered(const std::string& engine, const std::string& tier, size_t count,
                    const std::string& prefix);
  const std::vector<Json>& rules(const std::string& engine, const std::string& tier) const;

 private:
  std::map<std::pair<std::string, std::string>, std::vector<Json>> rules_;
};

// How the server pages its rules.
struct RulePaging {
  bool ignore_offset = false;           // every request gets the first page
  bool bare_list = false;               // a JSON array instead of the wrapped object
  bool send_total = true;               // wrapped pages carry the real total
  std::optional<uint64_t> fixed_total;  // ... or this value instead
};

class ManagementServer {
 public:
  enum class Scheme { http, https };
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  explicit ManagementServer(Scheme scheme = Scheme::http);
  ~ManagementServer();
  ManagementServer(const ManagementServer&) = delete;
  ManagementServer& operator=(const ManagementServer&) = delete;

  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
  std::string base_url() const;
  int port() const { return port_; }
  const TestCertificate& certificate() const { return *certificate_; }

  // Routes, by regular expression over the path.
  void on_get(const std::string& pattern, Handler handler);
  void on_post(const std::string& pattern, Handler handler);

  // GET /rules/{engine}/{platform}?limit=&offset=&tier= from the catalog.
  void serve_rules(RuleCatalog catalog, RulePaging paging = {});

  // Every request received so far, in arrival order.
  std::vector<RecordedRequest> requests() const;
  size_t request_count() const;

  // Ready-made answers.
  static Handler reply(int status, std::string body, std::string content_type = "application/json");
  // Sends the head at once, then the first `sent` bytes of a body that
  // claims `declared` bytes, then closes the connection.
  static Handler cut_body(size_t declared, std::string sent);
  // Waits before it answers.
  Handler after_delay(std::chrono::milliseconds delay, Handler then);
  // Sends a head, then body bytes, slowly, until the test ends.
  Handler endless_body(std::chrono::milliseconds between_chunks = std::chrono::milliseconds(5));
  // Never answers: the handler waits until release() or the end of the test.
  Handler never_answer();
  // Wakes every handler that waits (never_answer, after_delay, endless_body).
  void release();

 private:
  void add_route(const std::string& method, const std::string& pattern, Handler handler);
  // True when released before the delay ran out.
  bool wait_released(std::chrono::milliseconds delay);

  std::unique_ptr<TestCertificate> certificate_;
  std::unique_ptr<httplib::Server> server_;
  Scheme scheme_;
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool released_ = false;
  std::vector<RecordedRequest> requests_;
};

}  // namespace quorel::testing
