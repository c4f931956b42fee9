#pragma once
// The HTTP client of the server commands, on libcurl. Each operation builds
// its own client (one easy handle, so its connections serve its requests only)
// with a whole-request time-out and certificate verification against the
// root authorities compiled into the program, unless verify_tls is false.
// Every request carries `accept: */*`, no user-agent and no accept-encoding;
// proxies come from the environment only; redirects are followed, at most 10
// in a row. The API key follows a redirect only while the host stays the same
// and the scheme does not fall from https to http: a redirect to another
// host, or from https to http, is followed without it.
#include <chrono>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/result.hpp"

namespace quorel {

// One request being built.
struct HttpRequest {
  std::string method;
  std::string url;
  std::vector<std::string> header_lines;  // "name: value", or "name;" for an empty value
  // Headers that carry a secret: sent to the first address's host, and along
  // redirects that stay on that host without leaving https, never further.
  std::vector<std::string> secret_header_lines;
  std::optional<std::string> body;
  // A body longer than this, or than the client's own limit, cannot be read.
  size_t max_body_bytes = std::numeric_limits<size_t>::max();
  // A header value that cannot be sent was added: sending fails at once as a
  // request that cannot be sent, and nothing reaches the network.
  bool invalid = false;
};

HttpRequest http_get(std::string url);
// POST with the JSON text as its body and `content-type: application/json`.
HttpRequest http_post_json(std::string url, std::string json_body);

// Adds a header. A value holding a control byte other than TAB (0-8, 10-31,
// 127) makes the request invalid; TAB and bytes from 128 up go as they are.
void add_header(HttpRequest& request, std::string_view name, std::string_view value);
// The management server's key header, `x-edr-api-key`, by the same rule; it
// is a secret header (see HttpRequest).
void add_api_key_header(HttpRequest& request, std::string_view api_key);

struct HttpResponse {
  enum class Outcome {
    not_sent,         // no answer head arrived: not sent, refused, time-out, too many redirects
    body_unreadable,  // a head arrived but the body could not be read to its end
    complete,         // head and whole body
  };
  Outcome outcome = Outcome::not_sent;
  int status = 0;  // the final status; 0 when no head arrived
  std::string content_type;
  std::string body;   // the bytes as received
  std::string cause;  // the client's own account of a failure, never shown to the user

  bool success() const { return status >= 200 && status <= 299; }
  // The body as text, decoded by the content type's charset.
  std::string text() &&;
};

struct HttpClientSettings {
  std::chrono::milliseconds timeout{std::chrono::seconds(300)};
  bool verify_tls = true;
  // A body longer than this cannot be read (it counts as body_unreadable).
  size_t max_body_bytes = std::numeric_limits<size_t>::max();
  // When false, the body of an answer whose status is not 2xx is not read.
  bool read_failure_bodies = true;
};

class HttpClient {
 public:
  // Fails with the client's own error text when libcurl cannot give a handle.
  static Result<HttpClient> build(const HttpClientSettings& settings);

  HttpClient(HttpClient&&) noexcept;
  HttpClient& operator=(HttpClient&&) noexcept;
  ~HttpClient();

  // Sends one request, following redirects, and reads its answer. Requests
  // of one client go one after the other.
  HttpResponse send(const HttpRequest& request);

 private:
  struct Handle;
  HttpClient(HttpClientSettings settings, std::unique_ptr<Handle> handle);

  HttpClientSettings settings_;
  std::unique_ptr<Handle> handle_;
};

}  // namespace quorel
