#include "common/server/support_request.hpp"

#include "common/config/sender_config.hpp"
#include "common/server/http_client.hpp"
#include "common/server/server_address.hpp"

namespace quorel {
namespace {

// A support answer carries one short message; a body beyond this is not
// read (it then counts as a body without members) rather than kept in memory.
constexpr size_t kMaxAnswerBytes = size_t{1} << 20;

}  // namespace

Result<std::string> send_support_request(const HostPaths& paths, const SupportMessage& message,
                                         const std::function<SupportSender()>& learn_sender,
                                         std::chrono::milliseconds timeout) {
  auto config = read_sender_config(paths);
  if (!config) return fail("Config error: " + config.error());
  if (auto checked = check_support_message(message); !checked) return std::move(checked).take_error();

  const std::string body = support_request_body(message, learn_sender());

  HttpClientSettings settings;
  settings.timeout = timeout;
  settings.verify_tls = config->verify_tls;
  settings.max_body_bytes = kMaxAnswerBytes;
  auto client = HttpClient::build(settings);
  if (!client) return std::move(client).take_error();

  auto request = http_post_json(std::string(base_address(config->server_url)) + "/support/feedback", body);
  add_api_key_header(request, config->api_key);
  HttpResponse response = client->send(request);
  // The client's account of the failure (refused, time-out, certificate)
  // stays here: the page gets the outermost message only.
  if (response.outcome == HttpResponse::Outcome::not_sent) return fail("envoi impossible");
  std::optional<std::string> answer_body;
  if (response.outcome == HttpResponse::Outcome::complete) answer_body = std::move(response.body);
  return support_answer(response.status, answer_body);
}

}  // namespace quorel
