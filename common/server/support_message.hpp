#pragma once
// The support message as the pure steps see it: the checks on the comment and
// the screenshots, the JSON body sent to the management server, and the
// answer made from the server's status and body.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/result.hpp"
#include "common/server/capture.hpp"

namespace quorel {

struct SupportMessage {
  std::string commentaire;  // as the page gave it, never trimmed
  std::optional<std::string> diagnostic;
  std::optional<std::string> contact;
  std::vector<Capture> captures;
};

// Who sends it: the host name and the platform name.
struct SupportSender {
  std::string hostname;
  std::string platform;
};

// The comment (at least 5 bytes once trimmed), then the number of
// screenshots, their types (in order) and their estimated decoded size; the
// first that fails gives the user's text.
Result<void> check_support_message(const SupportMessage& message);

// The estimated decoded size of the screenshots: 3 bytes for each whole group
// of 4 base64 characters.
uint64_t estimated_capture_bytes(const std::vector<Capture>& captures);

// The compact JSON body: commentaire, diagnostic, contact, hostname,
// agent_version, platform, captures.
std::string support_request_body(const SupportMessage& message, const SupportSender& sender);

// The page's answer from the final status and the answer body (nullopt when
// it could not be read): after a 2xx the body's text `message` or the default
// thanks, otherwise "{detail or erreur inattendue} (HTTP {status})".
Result<std::string> support_answer(int status, const std::optional<std::string>& body);

}  // namespace quorel
