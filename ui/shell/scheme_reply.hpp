#pragma once
// Answers to the web view: finishing a private-scheme request from memory,
// and the two reply objects of the command channel (one per transport),
// which may be used from any thread and hand their reply to the main loop.
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "ui/commands/command_request.hpp"
#include "ui/shell/owned.hpp"

namespace quorel {

using OwnedScriptReply = OwnedWith<WebKitScriptMessageReply, &webkit_script_message_reply_unref>;

// Finishes a scheme request with a status, a content type and a body; with
// a non-empty `allow_origin`, also names that origin in Access-Control-Allow-Origin.
void finish_scheme_request(WebKitURISchemeRequest* request, int status, std::string_view content_type,
                           std::string body, std::string_view allow_origin);

// Reply over the channel scheme: 200 with the JSON value, 400 with the
// failure text as a JSON string.
class SchemeResponder final : public Responder {
 public:
  explicit SchemeResponder(WebKitURISchemeRequest* request);
  ~SchemeResponder() override;

 private:
  void deliver(CommandReply reply) override;
  Owned<WebKitURISchemeRequest> request_;
};

// Reply over the script-message interface: the text "1" or "0" (success or
// failure) followed by the JSON text.
class MessageResponder final : public Responder {
 public:
  MessageResponder(WebKitScriptMessageReply* reply, JSCContext* context);
  ~MessageResponder() override;

 private:
  void deliver(CommandReply reply) override;
  OwnedScriptReply reply_;
  Owned<JSCContext> context_;
};

}  // namespace quorel
