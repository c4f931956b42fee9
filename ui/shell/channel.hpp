#pragma once
// The native end of the command channel, free of GTK: the checks one page
// call goes through (origin, method, key, arguments body, built-in
// operations and their permissions) before it reaches the command handler,
// whatever transport carried it.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/core/json.hpp"
#include "common/core/result.hpp"
#include "ui/commands/args.hpp"
#include "ui/commands/command_request.hpp"

namespace quorel {

// One call as the transport received it.
struct ChannelCall {
  std::string method = "POST";
  std::string origin;   // the caller's origin; empty when the request named none
  std::string command;  // already percent-decoded
  std::optional<std::string> key;
  std::optional<std::string> resolve_id;
  std::optional<std::string> reject_id;
  bool bytes_payload = false;  // sent as application/octet-stream
  std::string body;
  bool body_too_large = false;  // the transport stopped reading past kMaxArgumentsBytes
};

enum class ChannelAnswer {
  forbidden,           // not from the program's own page: nothing runs, nothing is answered to it
  preflight,           // OPTIONS: status 200, nothing else
  method_not_allowed,  // 405 "only POST and OPTIONS are allowed"
  dropped,             // wrong key: no reply ever
  accepted,            // the reply object gets exactly one reply, now or later
};

inline constexpr std::string_view kMethodNotAllowedText = "only POST and OPTIONS are allowed";

// The program's command handler: true when it knew the name (it then owns the reply).
using CommandHandler = std::function<bool(CommandRequest)>;
// A built-in operation of the shell, run on the main thread.
using BuiltinOperation = std::function<Result<Json>(const Args&)>;
// Where the one warning line of a dropped call goes.
using WarningSink = std::function<void(std::string_view)>;

// Equal length and equal bytes, in time that depends on the length only.
bool keys_equal(std::string_view a, std::string_view b);

// The command name of a channel request's URL: its query (up to any "#"),
// %XX decoded; empty when the URL has no query.
std::string command_from_uri(std::string_view uri);

class Channel {
 public:
  Channel(std::string key, CommandHandler handler, WarningSink warn);

  // Makes "plugin:<service>|<operation>" available; the page's permissions
  // still decide whether a call may reach it.
  void add_builtin(std::string name, BuiltinOperation operation);

  ChannelAnswer handle(ChannelCall call, const std::shared_ptr<Responder>& reply) const;

  const std::string& key() const { return key_; }

 private:
  std::string key_;
  CommandHandler handler_;
  WarningSink warn_;
  std::map<std::string, BuiltinOperation, std::less<>> builtins_;
};

}  // namespace quorel
