/*
 * Runs an httplib server on its own thread, bound to a free loopback port, and answers with the
 * handlers a test registers. Each handler is wrapped so that its request is stored before it runs,
 * which lets a test see a request whose answer is still held back. Delayed, endless and withheld
 * answers all sleep in one wait that shares its mutex with the request log. Releasing is
 * permanent: later waits return at once, and the destructor relies on this to shut down.
 */
#include "tests/server/management_server.hpp"

#include <algorithm>
#include <stdexcept>

namespace quorel::testing {

std::string RecordedRequest::param(const std::string& key) const {
  const auto it = params.find(key);
  return it == params.end() ? "" : it->second;
}

std::string RecordedRequest::header(const std::string& name) const {
  const auto it = headers.find(name);
  return it == headers.end() ? "" : it->second;
}

void RuleCatalog::add(const std::string& engine, const std::string& tier, Json rule) {
  rules_[{engine, tier}].push_back(std::move(rule));
}

// Numbering starts at zero on each call: count 3 with prefix "r" appends r0, r1 and r2, and a
// second such call appends the same names again.
void RuleCatalog::add_numbered(const std::string& engine, const std::string& tier, size_t count,
                               const std::string& prefix) {
  auto& list = rules_[{engine, tier}];
  for (size_t i = 0; i < count; ++i) {
    const std::string name = prefix + std::to_string(i);
    // The yara rule matches whatever is scanned. The other kind matches a command line containing
    // the rule's own name, so a test can choose which rule fires; as this is a substring match,
    // "r10" also triggers r1.
    if (engine == "yara") {
      list.push_back(Json{{"filename", name + ".yar"},
                          {"content", "rule " + name + " {\n  condition:\n    true\n}\n"},
                          {"action_tier", tier.empty() ? "analyze" : tier}});
    } else {
      list.push_back(Json{{"filename", name + ".yml"},
                          {"content", "title: " + name +
                                          "\nlogsource:\n  product: linux\ndetection:\n  "
                                          "selection:\n    CommandLine|contains: '" +
                                          name + "'\n  condition: selection\n"}});
    }
  }
}

const std::vector<Json>& RuleCatalog::rules(const std::string& engine, const std::string& tier) const {
  // An unknown pair yields this shared empty list, so the returned reference is valid without
  // adding an entry to the map.
  static const std::vector<Json> none;
  const auto it = rules_.find({engine, tier});
  return it == rules_.end() ? none : it->second;
}

// certificate_ is filled for https only, so certificate() may be called only on such a server.
ManagementServer::ManagementServer(Scheme scheme) : scheme_(scheme) {
  if (scheme == Scheme::https) {
    certificate_ = std::make_unique<TestCertificate>();
    server_ = std::make_unique<httplib::SSLServer>(certificate_->certificate(), certificate_->key());
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  if (!server_->is_valid()) throw std::runtime_error("test server could not be set up");
  // Threads enough that many answers held at once never queue behind each
  // other here: what a test measures is the client's concurrency.
  server_->new_task_queue = [] {
    // With 8 hardware threads this gives 64 workers, with 32 it gives 128. The floor also covers
    // hardware_concurrency returning 0. The server takes ownership of the pool.
    return new httplib::ThreadPool(std::max(64u, 4 * std::thread::hardware_concurrency()));
  };
  // Short keep-alive so that stopping never waits on an idle connection.
  server_->set_keep_alive_timeout(1);
  // Binding happens before the thread starts, so a failure is thrown to the test and port_ is
  // settled before anyone asks for the URL. The constructor then waits until the server runs, so a
  // client can connect as soon as it returns.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test server could not bind");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ManagementServer::~ManagementServer() {
  // Must come before the join: a handler still waiting would keep its worker busy, for up to an
  // hour in never_answer, and the listening thread finishes only after its workers.
  release();
  server_->stop();
  thread_.join();
}

std::string ManagementServer::base_url() const {
  return std::string(scheme_ == Scheme::https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void ManagementServer::add_route(const std::string& method, const std::string& pattern, Handler handler) {
  auto recorded = [this, handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
    {
      // The inner scope drops the lock before the handler runs. A handler that waits takes the
      // same mutex and would otherwise deadlock.
      std::lock_guard lock(mutex_);
      requests_.push_back({req.method, req.path, req.target, req.params, req.headers, req.body});
    }
    handler(req, res);
  };
  // Methods other than "GET" are registered as POST.
  if (method == "GET") {
    server_->Get(pattern, std::move(recorded));
  } else {
    server_->Post(pattern, std::move(recorded));
  }
}

void ManagementServer::on_get(const std::string& pattern, Handler handler) {
  add_route("GET", pattern, std::move(handler));
}

void ManagementServer::on_post(const std::string& pattern, Handler handler) {
  add_route("POST", pattern, std::move(handler));
}

void ManagementServer::serve_rules(RuleCatalog catalog, RulePaging paging) {
  struct State {
    RuleCatalog catalog;
    RulePaging paging;
    std::mutex mutex;
    std::map<std::string, std::string> pages;  // rendered once, by target
  };
  // The handler outlives this call and std::function needs it copyable, while State holds a mutex
  // and cannot be copied; hence the shared pointer.
  auto state = std::make_shared<State>();
  state->catalog = std::move(catalog);
  state->paging = paging;
  on_get(R"(/rules/([^/]+)/([^/]+))", [state](const httplib::Request& req, httplib::Response& res) {
    const std::string engine = req.matches[1];
    const std::string platform = req.matches[2];
    const std::string tier = req.has_param("tier") ? req.get_param_value("tier") : "";
    const uint64_t limit = req.has_param("limit") ? std::stoull(req.get_param_value("limit")) : 2000;
    uint64_t offset = req.has_param("offset") ? std::stoull(req.get_param_value("offset")) : 0;
    // Reset before the key is built, so requests with different offsets share one cached page.
    if (state->paging.ignore_offset) offset = 0;
    const std::string key = engine + "|" + tier + "|" + std::to_string(offset) + "|" + std::to_string(limit);
    std::lock_guard lock(state->mutex);
    auto it = state->pages.find(key);
    if (it == state->pages.end()) {
      const auto& all = state->catalog.rules(engine, tier);
      Json page = Json::array();
      // With 5 rules and limit 2, offset 4 gives one rule and offset 6 gives an empty page rather
      // than an error.
      for (uint64_t i = offset; i < all.size() && i < offset + limit; ++i) page.push_back(all[i]);
      std::string body;
      if (state->paging.bare_list) {
        body = page.dump();
      } else {
        // count must be read here, before page is moved into "rules" below.
        Json wrapped{
            {"platform", platform}, {"tier", tier.empty() ? Json() : Json(tier)}, {"count", page.size()}};
        // fixed_total wins even when send_total is off; with neither, the key is left out. The
        // real total covers the whole list: 5 rules at limit 2 give count 2 and total 5.
        if (state->paging.fixed_total) {
          wrapped["total"] = *state->paging.fixed_total;
        } else if (state->paging.send_total) {
          wrapped["total"] = all.size();
        }
        wrapped["rules"] = std::move(page);
        body = wrapped.dump();
      }
      it = state->pages.emplace(key, std::move(body)).first;
    }
    res.set_content(it->second, "application/json");
  });
}

std::vector<RecordedRequest> ManagementServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t ManagementServer::request_count() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

ManagementServer::Handler ManagementServer::reply(int status, std::string body, std::string content_type) {
  // The body is captured by value and copied into each response, so one handler can answer
  // repeated requests.
  return [status, body = std::move(body), content_type = std::move(content_type)](const httplib::Request&,
                                                                                  httplib::Response& res) {
    res.status = status;
    res.set_content(body, content_type);
  };
}

ManagementServer::Handler ManagementServer::cut_body(size_t declared, std::string sent) {
  return [declared, sent = std::move(sent)](const httplib::Request&, httplib::Response& res) {
    res.status = 200;
    // The provider runs after the handler has returned, so it keeps its own copy of the bytes.
    res.set_content_provider(declared, "application/json", [sent](size_t, size_t, httplib::DataSink& sink) {
      sink.write(sent.data(), sent.size());
      return false;  // closes the connection before the declared length
    });
  };
}

ManagementServer::Handler ManagementServer::after_delay(std::chrono::milliseconds delay, Handler then) {
  return [this, delay, then = std::move(then)](const httplib::Request& req, httplib::Response& res) {
    // The result is ignored: a release only shortens the delay, and the wrapped handler still
    // answers.
    wait_released(delay);
    then(req, res);
  };
}

ManagementServer::Handler ManagementServer::endless_body(std::chrono::milliseconds between_chunks) {
  return [this, between_chunks](const httplib::Request&, httplib::Response& res) {
    res.status = 200;
    res.set_chunked_content_provider("application/json",
                                     [this, between_chunks](size_t, httplib::DataSink& sink) {
                                       // Each chunk opens another array and none is closed, so the
                                       // body never becomes complete JSON however much is read.
                                       static const std::string chunk = "[" + std::string(4096, ' ');
                                       if (!sink.write(chunk.data(), chunk.size())) return false;
                                       // Returning false ends the stream, so it stops on release,
                                       // or above when the client has gone.
                                       return !wait_released(between_chunks);
                                     });
  };
}

ManagementServer::Handler ManagementServer::never_answer() {
  return [this](const httplib::Request&, httplib::Response& res) {
    wait_released(std::chrono::hours(1));
    res.status = 500;
  };
}

void ManagementServer::release() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that a waiter which has just found the flag false cannot miss the
    // wake-up before it sleeps.
    released_ = true;
  }
  wake_.notify_all();
}

bool ManagementServer::wait_released(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  // The flag is tested before sleeping and after each wake-up, so spurious ones do not end the
  // wait. The mutex is free meanwhile, and other requests can still be recorded.
  return wake_.wait_for(lock, delay, [this] { return released_; });
}

}  // namespace quorel::testing
