// The HTTP client against a real server on 127.0.0.1: headers, statuses,
// redirects, broken and endless bodies, time-outs, certificates and proxies.
#include "common/server/http_client.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/server/loopback_proxy.hpp"
#include "tests/server/management_server.hpp"
#include "tests/server/scoped_environment.hpp"
#include "tests/support/temp_root.hpp"

namespace quorel {
namespace {

using testing::LoopbackProxy;
using testing::ManagementServer;
using testing::ScopedEnvironment;
using Outcome = HttpResponse::Outcome;
using namespace std::chrono_literals;
using namespace std::string_literals;

// Builds a new client for each call, so nothing kept by an earlier client can affect the next one
// and variables set just before the call apply. The default key "k" is the value the redirect
// tests look for.
HttpResponse fetch(const std::string& url, HttpClientSettings settings = {}, std::string_view key = "k") {
  auto client = HttpClient::build(settings);
  EXPECT_TRUE(client.ok());
  auto request = http_get(url);
  add_api_key_header(request, key);
  return client->send(request);
}

class HttpClientTest : public ::testing::Test {
 protected:
  // Declared before the server, so it is constructed first and destroyed last, around the server's
  // whole life.
  ScopedEnvironment env;
  ManagementServer server;
};

TEST_F(HttpClientTest, EveryRequestCarriesAcceptAndTheKeyButNoAgentOrCompression) {
  server.on_get("/ping", ManagementServer::reply(200, "{}"));
  const auto r = fetch(server.base_url() + "/ping?a=1", {}, "secret-key");
  EXPECT_EQ(r.outcome, Outcome::complete);
  ASSERT_EQ(server.request_count(), 1u);
  const auto req = server.requests()[0];
  EXPECT_EQ(req.header("accept"), "*/*");
  EXPECT_EQ(req.header("x-edr-api-key"), "secret-key");
  // One entry only: the key must not be added twice.
  EXPECT_EQ(req.headers.count("x-edr-api-key"), 1u);
  EXPECT_FALSE(req.has_header("user-agent"));
  EXPECT_FALSE(req.has_header("accept-encoding"));
  EXPECT_EQ(req.target, "/ping?a=1");
}

TEST_F(HttpClientTest, KeyValuesWithTabOrHighBytesAreSentAndControlBytesSendNothing) {
  server.on_get("/ping", ManagementServer::reply(200, "{}"));
  struct Case {
    std::string key;
    bool sent;
  };
  // Tab and bytes from 0x80 up may stand in a header value; the other bytes below 0x20, and 0x7F,
  // may not. A line feed, for one, would end the header line early. The s suffix keeps the
  // embedded null, so that key is five bytes long instead of three.
  const Case cases[] = {
      {"a\tb", true},      {"cl\xC3\xA9", true}, {"line\nfeed", false},
      {"car\rret", false}, {"nul\0x"s, false},   {"bell\x07", false},
      {"del\x7F", false},  {"\x1F", false},      {"plain-key", true},
  };
  for (const auto& c : cases) {
    const std::string& key = c.key;
    // The server is shared by all cases, so each one compares against the count just before it.
    const size_t before = server.request_count();
    const auto r = fetch(server.base_url() + "/ping", {}, key);
    if (c.sent) {
      EXPECT_EQ(r.outcome, Outcome::complete) << key;
      ASSERT_EQ(server.request_count(), before + 1) << key;
      EXPECT_TRUE(server.requests().back().has_header("x-edr-api-key")) << key;
      EXPECT_EQ(server.requests().back().header("x-edr-api-key"), key) << key;
    } else {
      // The unchanged count shows that the key was refused before any request left, not after an
      // answer.
      EXPECT_EQ(r.outcome, Outcome::not_sent) << key;
      EXPECT_EQ(server.request_count(), before) << key;
    }
  }
}

TEST_F(HttpClientTest, EmptyKeyIsSentAsAnEmptyValue) {
  // The test server drops empty header values, so the head is read where
  // it passes through a forwarding proxy.
  LoopbackProxy proxy;
  // Must be set before fetch builds its client.
  env.set("HTTP_PROXY", proxy.url());
  server.on_get("/ping", ManagementServer::reply(200, "{}"));
  EXPECT_EQ(fetch(server.base_url() + "/ping", {}, "").outcome, Outcome::complete);
  ASSERT_EQ(proxy.request_heads().size(), 1u);
  // The line breaks on both sides pin down a whole header line with nothing after the colon; a
  // missing header or one with a value would not match.
  EXPECT_NE(proxy.request_heads()[0].find("\r\nx-edr-api-key:\r\n"), std::string::npos)
      << proxy.request_heads()[0];
}

TEST_F(HttpClientTest, SuccessIsExactly200To299) {
  // 200 and 299 are the ends of the success range and 300 is the first value past it. Failure
  // statuses still give the outcome complete: the outcome tells whether an answer arrived,
  // success() what it said.
  for (int status : {200, 204, 299, 300, 404, 500, 599}) {
    server.on_get("/s" + std::to_string(status), ManagementServer::reply(status, "body"));
  }
  for (int status : {200, 204, 299, 300, 404, 500, 599}) {
    const auto r = fetch(server.base_url() + "/s" + std::to_string(status));
    EXPECT_EQ(r.outcome, Outcome::complete) << status;
    EXPECT_EQ(r.status, status);
    EXPECT_EQ(r.success(), status >= 200 && status <= 299) << status;
  }
}

TEST_F(HttpClientTest, FollowsTenRedirectsInARowButNotEleven) {
  // The path holds the current hop and the last one. /hop/0/10 therefore takes ten redirects and
  // eleven requests, switching between 307 on even hops and 301 on odd ones.
  server.on_get(R"(/hop/(\d+)/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    const int n = std::stoi(req.matches[1]);
    const int last = std::stoi(req.matches[2]);
    if (n == last) {
      res.set_content("arrived", "text/plain");
    } else {
      res.set_redirect("/hop/" + std::to_string(n + 1) + "/" + req.matches[2].str(), n % 2 ? 301 : 307);
    }
  });
  const auto ten = fetch(server.base_url() + "/hop/0/10");
  EXPECT_EQ(ten.outcome, Outcome::complete);
  EXPECT_EQ(ten.status, 200);
  EXPECT_EQ(ten.body, "arrived");
  // The key goes along to every hop.
  for (const auto& req : server.requests()) EXPECT_EQ(req.header("x-edr-api-key"), "k");

  const auto eleven = fetch(server.base_url() + "/hop/0/11");
  // Going over the limit discards the last redirect answer too: the result is not_sent although
  // requests did reach the server.
  EXPECT_EQ(eleven.outcome, Outcome::not_sent);

  server.on_get("/loop",
                [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop", 302); });
  const size_t before = server.request_count();
  const auto loop = fetch(server.base_url() + "/loop");
  EXPECT_EQ(loop.outcome, Outcome::not_sent);
  // The first request plus ten followed redirects make eleven; the redirect in the eleventh answer
  // is not followed.
  EXPECT_EQ(server.request_count() - before, 11u);
}

TEST_F(HttpClientTest, RedirectWithoutLocationIsTheFinalAnswer) {
  // 300 lies in the redirect range, but without a Location header there is nowhere to go, so the
  // answer is handed back as it stands.
  server.on_get("/multi", ManagementServer::reply(300, "choose"));
  const auto r = fetch(server.base_url() + "/multi");
  EXPECT_EQ(r.outcome, Outcome::complete);
  EXPECT_EQ(r.status, 300);
  EXPECT_FALSE(r.success());
}

TEST_F(HttpClientTest, PostsJsonAndKeepsOrDropsTheBodyOnRedirectAsTheStatusSays) {
  // Echoes the body inside an object, so the caller can see from the answer whether the body
  // survived the redirect.
  server.on_post("/feedback", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("{\"got\":" + req.body + "}", "application/json");
  });
  server.on_post("/moved-307",
                 [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/feedback", 307); });
  server.on_post("/moved-303",
                 [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/landing", 303); });
  server.on_get("/landing", ManagementServer::reply(200, "landed"));

  auto client = HttpClient::build({});
  ASSERT_TRUE(client.ok());
  auto direct = http_post_json(server.base_url() + "/feedback", R"({"a":1})");
  add_api_key_header(direct, "k");
  const auto r = client->send(direct);
  EXPECT_EQ(r.body, R"({"got":{"a":1}})");
  const auto req = server.requests().back();
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.header("content-type"), "application/json");
  // An Expect header would make the client wait for an interim answer before sending the body.
  EXPECT_FALSE(req.has_header("expect"));

  // 307 keeps the method and body, so {"b":2} reaches /feedback and comes back as {"got":{"b":2}}.
  auto kept = http_post_json(server.base_url() + "/moved-307", R"({"b":2})");
  EXPECT_EQ(client->send(kept).body, R"({"got":{"b":2}})");

  // 303 turns the follow-up into a GET. /landing is registered for GET only, so a repeated POST
  // would not get "landed".
  auto dropped = http_post_json(server.base_url() + "/moved-303", R"({"c":3})");
  EXPECT_EQ(client->send(dropped).body, "landed");
  EXPECT_EQ(server.requests().back().method, "GET");
}

TEST_F(HttpClientTest, CutBodyIsUnreadableWithItsStatusKept) {
  server.on_get("/cut", ManagementServer::cut_body(1000, R"({"rules":[)"));
  const auto r = fetch(server.base_url() + "/cut");
  // The head had arrived before the body broke off, which is what separates this outcome from
  // not_sent and why the status is still known.
  EXPECT_EQ(r.outcome, Outcome::body_unreadable);
  EXPECT_EQ(r.status, 200);
}

TEST_F(HttpClientTest, TimeOutBeforeTheHeadIsNotSentAndDuringTheBodyIsUnreadable) {
  server.on_get("/silent", server.never_answer());
  server.on_get("/endless", server.endless_body());
  HttpClientSettings quick;
  quick.timeout = 400ms;

  // The clock covers both calls. Two limits of 400 ms add up to about 0.8 s, so the 20 s bound
  // below leaves room for a slow machine and still catches a client that waits for the server.
  const auto start = std::chrono::steady_clock::now();
  const auto silent = fetch(server.base_url() + "/silent", quick);
  EXPECT_EQ(silent.outcome, Outcome::not_sent);
  const auto endless = fetch(server.base_url() + "/endless", quick);
  EXPECT_EQ(endless.outcome, Outcome::body_unreadable);
  EXPECT_EQ(endless.status, 200);
  // Bounded by the time-out, not by the server.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
}

TEST_F(HttpClientTest, BodyLongerThanTheLimitIsUnreadable) {
  server.on_get("/big", ManagementServer::reply(200, std::string(100000, 'x')));
  HttpClientSettings capped;
  // The limit is inclusive: a body of 100000 bytes fails at 99999 and passes at exactly 100000.
  capped.max_body_bytes = 99999;
  EXPECT_EQ(fetch(server.base_url() + "/big", capped).outcome, Outcome::body_unreadable);
  capped.max_body_bytes = 100000;
  const auto whole = fetch(server.base_url() + "/big", capped);
  EXPECT_EQ(whole.outcome, Outcome::complete);
  EXPECT_EQ(whole.body.size(), 100000u);
}

TEST_F(HttpClientTest, FailureBodiesCanBeLeftUnread) {
  // The status is set after the endless handler has prepared its answer, so that handler cannot
  // overwrite the 503.
  server.on_get("/broken", [&](const httplib::Request& req, httplib::Response& res) {
    server.endless_body()(req, res);
    res.status = 503;
  });
  HttpClientSettings settings;
  settings.read_failure_bodies = false;
  const auto r = fetch(server.base_url() + "/broken", settings);
  // Leaving the body unread on purpose counts as complete, not body_unreadable. A client that did
  // try to read it would never reach the end.
  EXPECT_EQ(r.outcome, Outcome::complete);
  EXPECT_EQ(r.status, 503);
  EXPECT_TRUE(r.body.empty());
}

TEST_F(HttpClientTest, AddressesThatAreNotHttpAreNeverSent) {
  // Covers an empty address, a bare path, a host without a scheme and two schemes other than http.
  // The bare path is what remains when a path is appended to an empty server address.
  for (std::string url : {"", "/rules/sigma/linux?limit=2000&offset=0", "127.0.0.1/x", "ftp://127.0.0.1/x",
                          "file:///etc/passwd"}) {
    EXPECT_EQ(fetch(url).outcome, Outcome::not_sent) << url;
  }
  // A redirect to another scheme is not followed either.
  server.on_get("/to-file", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("file:///etc/passwd", 302);
  });
  const auto r = fetch(server.base_url() + "/to-file");
  EXPECT_EQ(r.outcome, Outcome::not_sent);
  // No content of the local file may show up in the result.
  EXPECT_TRUE(r.body.empty());
}

TEST_F(HttpClientTest, RefusedConnectionIsNotSent) {
  std::string url;
  {
    // The address is taken while the server runs. The scope then destroys the server, so the port
    // no longer has a listener when fetch connects.
    ManagementServer gone;
    url = gone.base_url() + "/x";
  }
  EXPECT_EQ(fetch(url).outcome, Outcome::not_sent);
}

class HttpsClientTest : public ::testing::Test {
 protected:
  ScopedEnvironment env;
  ManagementServer server{ManagementServer::Scheme::https};
};

TEST_F(HttpsClientTest, SelfSignedServerIsRefusedWhenVerifyingAndReachedWhenNot) {
  server.on_get("/ping", ManagementServer::reply(200, "pong"));
  HttpClientSettings verify;
  verify.verify_tls = true;
  const auto refused = fetch(server.base_url() + "/ping", verify);
  EXPECT_EQ(refused.outcome, Outcome::not_sent);
  // The handshake fails before any HTTP is exchanged, so neither the request nor its key reaches
  // the server.
  EXPECT_EQ(server.request_count(), 0u);

  HttpClientSettings trusting;
  trusting.verify_tls = false;
  const auto reached = fetch(server.base_url() + "/ping", trusting);
  EXPECT_EQ(reached.outcome, Outcome::complete);
  EXPECT_EQ(reached.body, "pong");
  // Host names are not checked either when verification is off.
  const auto by_name = fetch("https://localhost:" + std::to_string(server.port()) + "/ping", trusting);
  EXPECT_EQ(by_name.body, "pong");
}

TEST_F(HttpsClientTest, CertificateStoresOfTheMachineAreNotConsulted) {
  // Variables that point OpenSSL's and curl's default stores at the
  // server's own certificate change nothing: only the built-in bundle counts.
  testing::TempRoot root;
  const auto pem = root.write("trusted/cert.pem", server.certificate().certificate_pem());
  env.set("SSL_CERT_FILE", pem.string());
  env.set("SSL_CERT_DIR", pem.parent_path().string());
  env.set("CURL_CA_BUNDLE", pem.string());
  server.on_get("/ping", ManagementServer::reply(200, "pong"));
  // Uses the default settings, so it also shows that certificates are verified unless a caller
  // turns that off.
  EXPECT_EQ(fetch(server.base_url() + "/ping").outcome, Outcome::not_sent);
}

// Where a redirect may take the API key: along hops that stay on the same
// host (a change of port or an upgrade to https included), never to another
// host nor from https down to http.
class RedirectKeyTest : public ::testing::Test {
 protected:
  ScopedEnvironment env;
  ManagementServer https_server{ManagementServer::Scheme::https};
  ManagementServer http_server;
  ManagementServer other_port;

  void SetUp() override {
    for (auto* s : {&https_server, &http_server, &other_port}) {
      s->on_get("/land", ManagementServer::reply(200, "landed"));
      s->on_get("/to", [](const httplib::Request& req, httplib::Response& res) {
        // The target comes from the query, so a test can build any chain just by nesting
        // addresses.
        res.set_redirect(req.get_param_value("where"), 302);
      });
    }
  }
  // The key that each server saw on its "/land" requests.
  static std::vector<std::string> keys_landed(const ManagementServer& s) {
    // Only /land is counted, since the /to hops are recorded as well. A dash marks a request
    // without the header, which keeps it apart from one with an empty key.
    std::vector<std::string> keys;
    for (const auto& req : s.requests()) {
      if (req.path == "/land")
        keys.push_back(req.has_header("x-edr-api-key") ? req.header("x-edr-api-key") : "-");
    }
    return keys;
  }
  // "/to?where=..." with the target escaped, so that it may hold a query.
  static std::string to(const ManagementServer& s, std::string where) {
    // Without escaping, a query inside the target could be cut apart by the outer one. A nested
    // "/to?where=X" travels as "/to%3Fwhere%3DX", and the server's decoding restores it for the
    // next hop.
    std::string escaped;
    for (char c : where) {
      if (c == '?')
        escaped += "%3F";
      else if (c == '=')
        escaped += "%3D";
      else if (c == '&')
        escaped += "%26";
      else
        escaped += c;
    }
    return s.base_url() + "/to?where=" + escaped;
  }
};

TEST_F(RedirectKeyTest, KeyStaysOnTheSameHostAndNeverFallsToPlainHttp) {
  HttpClientSettings trusting;
  trusting.verify_tls = false;
  const std::string https_land = https_server.base_url() + "/land";
  const std::string http_land = http_server.base_url() + "/land";
  const std::string other_land = other_port.base_url() + "/land";
  const std::string other_host_land = "http://localhost:" + std::to_string(http_server.port()) + "/land";
  struct Case {
    std::string start;
    const ManagementServer* lands_on;
    std::string key_seen;
  };
  const Case cases[] = {
      {to(https_server, "/land"), &https_server, "k"},  // same address, https
      {to(https_server, https_land), &https_server, "k"},
      {to(http_server, "/land"), &http_server, "k"},                        // same address, http
      {to(http_server, https_land), &https_server, "k"},                    // the same host upgraded to https
      {to(http_server, other_land), &other_port, "k"},                      // the same host on another port
      {to(https_server, http_land), &http_server, "-"},                     // https to http
      {to(http_server, other_host_land), &http_server, "-"},                // another host name
      {to(https_server, to(http_server, https_land)), &https_server, "-"},  // fell to http on the way
      // Once dropped, the key does not come back when the chain returns.
      {to(http_server, "http://localhost:" + std::to_string(other_port.port()) + "/to?where=" + other_land),
       &other_port, "-"},
  };
  for (const auto& c : cases) {
    // Several cases land on the same server, so each one expects exactly one new entry and looks
    // at the last.
    const size_t before = keys_landed(*c.lands_on).size();
    const auto r = fetch(c.start, trusting);
    EXPECT_EQ(r.outcome, Outcome::complete) << c.start;
    EXPECT_EQ(r.body, "landed") << c.start;
    const auto keys = keys_landed(*c.lands_on);
    ASSERT_EQ(keys.size(), before + 1) << c.start;
    EXPECT_EQ(keys.back(), c.key_seen) << c.start;
  }
  // Headers that are not secret go everywhere the request goes.
  for (const auto& req : http_server.requests()) EXPECT_EQ(req.header("accept"), "*/*");
}

TEST_F(RedirectKeyTest, HttpsToHttpOnTheSamePortDropsTheKey) {
  // Plain http requests go through a proxy that shows what they carried,
  // so one host and port can be asked over https and then over http.
  LoopbackProxy proxy;
  env.set("HTTP_PROXY", proxy.url());
  HttpClientSettings trusting;
  trusting.verify_tls = false;
  trusting.timeout = 10s;  // the https server does not answer plain http
  // Borrows the https server's port, leaving the scheme as the only difference between the two
  // addresses.
  const std::string same_port_http = "http://127.0.0.1:" + std::to_string(https_server.port()) + "/land";
  (void)fetch(to(https_server, same_port_http), trusting);
  // The first hop is https and HTTP_PROXY does not apply to it, so the proxy sees only the
  // redirected plain request.
  ASSERT_EQ(proxy.request_lines().size(), 1u);
  EXPECT_EQ(proxy.request_lines()[0], "GET " + same_port_http + " HTTP/1.1");
  EXPECT_EQ(proxy.request_heads()[0].find("x-edr-api-key"), std::string::npos) << proxy.request_heads()[0];

  // The proxy does show the key of a plain request that keeps it.
  EXPECT_EQ(fetch(to(http_server, "/land"), trusting).body, "landed");
  // One request from the first part, then /to and /land from this fetch. Index 2 is therefore the
  // /land request, made after a redirect that kept the key.
  ASSERT_EQ(proxy.request_heads().size(), 3u);
  EXPECT_NE(proxy.request_heads()[2].find("x-edr-api-key: k"), std::string::npos) << proxy.request_heads()[2];
}

TEST_F(HttpClientTest, TimeOutRunsOverTheWholeRedirectChain) {
  // Every hop answers after 300 ms, well within the time-out on its own; a
  // chain that needs longer than the time-out in all fails as not sent.
  server.on_get(R"(/slow/(\d+))",
                server.after_delay(300ms, [](const httplib::Request& req, httplib::Response& res) {
                  // Counts down to zero, so /slow/n takes n redirects and n + 1 delayed answers.
                  const int left = std::stoi(req.matches[1]);
                  if (left == 0) {
                    res.set_content("arrived", "text/plain");
                  } else {
                    res.set_redirect("/slow/" + std::to_string(left - 1), 302);
                  }
                }));
  HttpClientSettings settings;
  settings.timeout = 1500ms;
  // Two answers of 300 ms need about 600 ms, well under the 1500 ms allowed.
  const auto short_chain = fetch(server.base_url() + "/slow/1", settings);
  EXPECT_EQ(short_chain.outcome, Outcome::complete);
  EXPECT_EQ(short_chain.body, "arrived");
  // Ten answers would need about 3000 ms, twice the limit. Nine redirects stay within the ten that
  // are followed, so it is the time, not the hop count, that ends this chain.
  const auto long_chain = fetch(server.base_url() + "/slow/9", settings);
  EXPECT_EQ(long_chain.outcome, Outcome::not_sent);
  EXPECT_TRUE(long_chain.body.empty());
}

class ProxyTest : public ::testing::Test {
 protected:
  ScopedEnvironment env;
  ManagementServer https_server{ManagementServer::Scheme::https};
  ManagementServer http_server;
  LoopbackProxy proxy;

  void SetUp() override {
    // The two bodies differ, so a test can tell which server answered.
    https_server.on_get("/ping", ManagementServer::reply(200, "secure"));
    http_server.on_get("/ping", ManagementServer::reply(200, "plain"));
  }
  HttpResponse via(const ManagementServer& s) {
    HttpClientSettings settings;
    // The test server's certificate is self-signed, so the https requests work only with
    // verification off.
    settings.verify_tls = false;
    return fetch(s.base_url() + "/ping", settings);
  }
};

TEST_F(ProxyTest, HttpsProxyCarriesHttpsRequestsThroughAConnectTunnel) {
  env.set("HTTPS_PROXY", proxy.url());
  EXPECT_EQ(via(https_server).body, "secure");
  // A tunnel request names only host and port; the path and the headers travel inside the
  // encrypted connection.
  ASSERT_EQ(proxy.request_lines().size(), 1u);
  EXPECT_EQ(proxy.request_lines()[0],
            "CONNECT 127.0.0.1:" + std::to_string(https_server.port()) + " HTTP/1.1");
  // HTTPS_PROXY is not used for plain http.
  EXPECT_EQ(via(http_server).body, "plain");
  EXPECT_EQ(proxy.request_lines().size(), 1u);
}

TEST_F(ProxyTest, RequestMethodTurnsEveryProxyOff) {
  env.set("HTTPS_PROXY", proxy.url());
  env.set("HTTP_PROXY", proxy.url());
  env.set("ALL_PROXY", proxy.url());
  // Web servers set REQUEST_METHOD for CGI programs, where a Proxy header sent by the client shows
  // up as HTTP_PROXY. Its presence makes the client ignore all three proxy variables set above,
  // not just that one.
  env.set("REQUEST_METHOD", "GET");
  EXPECT_EQ(via(https_server).body, "secure");
  EXPECT_EQ(via(http_server).body, "plain");
  EXPECT_TRUE(proxy.request_lines().empty());
}

TEST_F(ProxyTest, UpperCaseWinsAndLowerCaseServesWhenUpperIsAbsent) {
  // A second proxy, so that the request lines show which variable was followed.
  LoopbackProxy other;
  env.set("HTTP_PROXY", proxy.url());
  env.set("http_proxy", other.url());
  EXPECT_EQ(via(http_server).body, "plain");
  EXPECT_EQ(proxy.request_lines().size(), 1u);
  EXPECT_TRUE(other.request_lines().empty());
  // A plain http request to a proxy carries the full address in its request line, where a direct
  // one has only the path.
  EXPECT_EQ(proxy.request_lines()[0], "GET " + http_server.base_url() + "/ping HTTP/1.1");

  // Removed, not set to empty: the lower-case name is consulted once the upper-case one is absent.
  env.unset("HTTP_PROXY");
  EXPECT_EQ(via(http_server).body, "plain");
  EXPECT_EQ(other.request_lines().size(), 1u);
}

TEST_F(ProxyTest, AllProxyServesBothSchemesAndNoProxyExemptsHosts) {
  env.set("all_proxy", proxy.url());
  EXPECT_EQ(via(https_server).body, "secure");
  EXPECT_EQ(via(http_server).body, "plain");
  // One CONNECT for the https request and one GET with a full address for the plain one.
  EXPECT_EQ(proxy.request_lines().size(), 2u);

  env.set("NO_PROXY", "127.0.0.1");
  EXPECT_EQ(via(https_server).body, "secure");
  // The count stays at two while the answer still arrives, so this request went directly to the
  // server.
  EXPECT_EQ(proxy.request_lines().size(), 2u);
}

}  // namespace
}  // namespace quorel
