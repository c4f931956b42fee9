#pragma once
// envoyer_support's work: one support message posted to the management
// server's /support/feedback, answered with the server's message.
#include <chrono>
#include <functional>
#include <string>

#include "common/core/result.hpp"
#include "common/host/host_paths.hpp"
#include "common/server/support_message.hpp"

namespace quorel {

inline constexpr std::chrono::milliseconds kSupportRequestTimeout = std::chrono::seconds(60);

// Reads the server settings, checks the message, and only then learns the
// sender (host name and platform) and posts the body with the API key. Fails
// with "Config error: {}", a check's text, the HTTP client's own text when no
// client can be built, "envoi impossible" when no answer status arrives, or
// "{} (HTTP {})" for a status outside 2xx.
Result<std::string> send_support_request(const HostPaths& paths, const SupportMessage& message,
                                         const std::function<SupportSender()>& learn_sender,
                                         std::chrono::milliseconds timeout = kSupportRequestTimeout);

}  // namespace quorel
