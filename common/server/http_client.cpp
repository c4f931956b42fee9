#include "common/server/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include "common/server/body_text.hpp"
#include "common/server/proxy_environment.hpp"
#include "common/server/root_authorities.hpp"
#include "common/text/ascii.hpp"
#include "common/text/control_byte.hpp"

namespace quorel {
namespace {

constexpr int kMaxRedirects = 10;

bool is_http_url(std::string_view url) {
  return starts_with_ascii_nocase(url, "http://") || starts_with_ascii_nocase(url, "https://");
}

bool is_redirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Where an address sends a request: its scheme, host and port (the scheme's
// default port when it names none); nullopt when libcurl cannot parse it.
struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
};

std::optional<Origin> origin_of(const std::string& url) {
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return std::nullopt;
  std::optional<Origin> origin;
  char* scheme = nullptr;
  char* host = nullptr;
  char* port = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    origin = Origin{ascii_lowercase(scheme), ascii_lowercase(host), port};
  }
  curl_free(scheme);
  curl_free(host);
  curl_free(port);
  curl_url_cleanup(parsed);
  return origin;
}

// A secret header may follow one hop of a redirect that stays on the same
// host, whatever the port, and does not fall from https to plain http: so
// http://host/ upgraded to https://host/ keeps it, while another host, or
// https://host:P/ sent on to http://host:P/, loses it.
bool secrets_may_follow(const std::optional<Origin>& from, const std::optional<Origin>& to) {
  if (!from || !to) return false;
  if (from->scheme == "https" && to->scheme != "https") return false;
  return from->host == to->host;
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// What one exchange (one hop of a redirect chain) has received so far.
struct Exchange {
  CURL* curl = nullptr;
  const HttpClientSettings* settings = nullptr;
  size_t max_body_bytes = 0;
  int status = 0;
  bool head_done = false;
  bool has_location = false;
  bool stopped_on_purpose = false;
  bool too_large = false;
  std::string body;

  bool will_follow() const { return is_redirect(status) && has_location; }
};

// Room for the body that the head announces, so that it is received in
// place rather than copied each time it outgrows its buffer; never more than
// may be read, nor so much that a false length takes memory of its own.
void reserve_announced_body(Exchange& ex) {
  if (ex.will_follow() || (!ex.settings->read_failure_bodies && !(ex.status >= 200 && ex.status <= 299)))
    return;
  curl_off_t length = -1;
  if (curl_easy_getinfo(ex.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length <= 0)
    return;
  constexpr size_t kMaxReserve = size_t{64} << 20;
  ex.body.reserve(std::min({static_cast<size_t>(length), ex.max_body_bytes, kMaxReserve}));
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& ex = *static_cast<Exchange*>(user);
  const std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // A status line starts a new answer head (after a 1xx, or a fresh hop).
    ex.status = 0;
    ex.head_done = false;
    ex.has_location = false;
    const size_t sp = line.find(' ');
    if (sp != std::string_view::npos) {
      for (size_t i = sp + 1; i < line.size() && i < sp + 4 && line[i] >= '0' && line[i] <= '9'; ++i) {
        ex.status = ex.status * 10 + (line[i] - '0');
      }
    }
  } else if (line == "\r\n" || line == "\n") {
    // Informational answers are followed by the real one.
    if (ex.status >= 200) {
      ex.head_done = true;
      reserve_announced_body(ex);
    }
  } else if (starts_with_ascii_nocase(line, "location:")) {
    ex.has_location = true;
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& ex = *static_cast<Exchange*>(user);
  const size_t n = size * count;
  // The body of a redirect is never needed, nor that of a failure when the
  // caller only wants the status: stop reading instead of waiting for it.
  if (ex.will_follow() || (!ex.settings->read_failure_bodies && !(ex.status >= 200 && ex.status <= 299))) {
    ex.stopped_on_purpose = true;
    return 0;
  }
  if (n > ex.max_body_bytes - ex.body.size()) {
    ex.too_large = true;
    return 0;
  }
  ex.body.append(data, n);
  return n;
}

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

struct HttpClient::Handle {
  CURL* curl = nullptr;
  ~Handle() {
    if (curl != nullptr) curl_easy_cleanup(curl);
  }
};

HttpRequest http_get(std::string url) {
  HttpRequest r;
  r.method = "GET";
  r.url = std::move(url);
  return r;
}

HttpRequest http_post_json(std::string url, std::string json_body) {
  HttpRequest r;
  r.method = "POST";
  r.url = std::move(url);
  r.body = std::move(json_body);
  add_header(r, "content-type", "application/json");
  return r;
}

void add_header_line(HttpRequest& request, std::vector<std::string>& lines, std::string_view name,
                     std::string_view value) {
  if (std::any_of(value.begin(), value.end(),
                  [](char c) { return is_control_byte_but_tab(static_cast<unsigned char>(c)); })) {
    request.invalid = true;
    return;
  }
  // libcurl drops a header written "name:" with nothing after it; "name;"
  // sends it with an empty value.
  lines.push_back(value.empty() ? std::string(name) + ";" : std::string(name) + ": " + std::string(value));
}

void add_header(HttpRequest& request, std::string_view name, std::string_view value) {
  add_header_line(request, request.header_lines, name, value);
}

void add_api_key_header(HttpRequest& request, std::string_view api_key) {
  add_header_line(request, request.secret_header_lines, "x-edr-api-key", api_key);
}

std::string HttpResponse::text() && { return decode_body_text(std::move(body), content_type); }

Result<HttpClient> HttpClient::build(const HttpClientSettings& settings) {
  init_curl_once();
  auto handle = std::make_unique<Handle>();
  handle->curl = curl_easy_init();
  if (handle->curl == nullptr) return fail("libcurl could not create a transfer handle");
  return HttpClient(settings, std::move(handle));
}

HttpClient::HttpClient(HttpClientSettings settings, std::unique_ptr<Handle> handle)
    : settings_(settings), handle_(std::move(handle)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

HttpResponse HttpClient::send(const HttpRequest& request) {
  HttpResponse response;
  if (request.invalid) {
    response.cause = "a header value holds a control character";
    return response;
  }
  CURL* curl = handle_->curl;
  const auto deadline = std::chrono::steady_clock::now() + settings_.timeout;
  const ProxyEnvironment proxies = read_proxy_environment();
  const std::string_view authorities = builtin_root_authorities();

  const auto header_list = [&](bool with_secrets) {
    curl_slist* list = curl_slist_append(nullptr, "accept: */*");
    list = curl_slist_append(list, "Expect:");  // never wait for 100-continue
    for (const auto& line : request.header_lines) list = curl_slist_append(list, line.c_str());
    if (with_secrets) {
      for (const auto& line : request.secret_header_lines) list = curl_slist_append(list, line.c_str());
    }
    return Slist(list);
  };
  Slist headers = header_list(true);
  std::optional<Origin> origin = origin_of(request.url);
  bool secrets_sent = true;

  std::string url = request.url;
  std::string method = request.method;
  const std::string* body = request.body ? &*request.body : nullptr;
  char error_text[CURL_ERROR_SIZE];

  for (int redirects = 0;; ++redirects) {
    if (!is_http_url(url)) {
      response.cause = "the address is not an http or https address: " + url;
      return response;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      response.cause = "the time-out ran out before an answer arrived";
      return response;
    }

    curl_easy_reset(curl);
    Exchange ex;
    ex.curl = curl;
    ex.settings = &settings_;
    ex.max_body_bytes = std::min(settings_.max_body_bytes, request.max_body_bytes);
    error_text[0] = '\0';
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (method == "POST") {
      curl_easy_setopt(curl, CURLOPT_POST, 1L);
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body ? body->size() : 0));
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body ? body->data() : "");
    } else {
      curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }

    // Proxies: set explicitly every time, so that libcurl's own reading of
    // the environment never applies (an empty proxy means none).
    const std::string proxy = proxy_for_url(proxies, url);
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, proxies.no_proxy ? proxies.no_proxy->c_str() : "");

    // Root authorities: the built-in bundle only, never a store on disk.
    curl_blob blob{const_cast<char*>(authorities.data()), authorities.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(curl, CURLOPT_PROXY_CAINFO, nullptr);
    curl_easy_setopt(curl, CURLOPT_PROXY_CAPATH, nullptr);
    curl_easy_setopt(curl, CURLOPT_PROXY_CAINFO_BLOB, &blob);
    const long verify = settings_.verify_tls ? 1L : 0L;
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, verify);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, settings_.verify_tls ? 2L : 0L);
    curl_easy_setopt(curl, CURLOPT_PROXY_SSL_VERIFYPEER, verify);
    curl_easy_setopt(curl, CURLOPT_PROXY_SSL_VERIFYHOST, settings_.verify_tls ? 2L : 0L);

    const CURLcode rc = curl_easy_perform(curl);

    if (ex.head_done && ex.will_follow()) {
      char* target = nullptr;
      curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &target);
      if (target != nullptr) {
        if (redirects == kMaxRedirects) {
          response.cause = "more than 10 redirects";
          return response;
        }
        url = target;
        // Each hop is judged against the one before it; once dropped, the
        // secrets stay dropped for the rest of the chain.
        std::optional<Origin> next = origin_of(url);
        if (secrets_sent && !request.secret_header_lines.empty() && !secrets_may_follow(origin, next)) {
          secrets_sent = false;
          headers = header_list(false);
        }
        origin = std::move(next);
        // As browsers do: a 303, and a 301 or 302 after a POST, go on as a GET.
        if (ex.status == 303 || (method == "POST" && (ex.status == 301 || ex.status == 302))) {
          method = "GET";
          body = nullptr;
        }
        continue;
      }
    }

    if (!ex.head_done) {
      response.cause = error_text[0] != '\0' ? error_text : curl_easy_strerror(rc);
      return response;
    }
    response.status = ex.status;
    char* type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
    if (type != nullptr) response.content_type = type;
    response.body = std::move(ex.body);
    if (rc == CURLE_OK || ex.stopped_on_purpose) {
      response.outcome = HttpResponse::Outcome::complete;
    } else {
      response.outcome = HttpResponse::Outcome::body_unreadable;
      response.cause = ex.too_large ? "the body is longer than allowed"
                                    : (error_text[0] != '\0' ? error_text : curl_easy_strerror(rc));
    }
    return response;
  }
}

}  // namespace quorel
