/*
 * Checks one page call step by step and passes it to a built-in operation or to the program's
 * handler. Calls with a wrong origin, method or key end before the responder is touched; later
 * refusals go through the responder and still return accepted. Built-ins are answered before the
 * call returns, while the handler may keep the responder and answer later. The built-in map has no
 * lock, so registration must not overlap with calls on another thread.
 */
#include "ui/shell/channel.hpp"

#include "common/text/hex_digit.hpp"
#include "ui/shell/channel_protocol.hpp"
#include "ui/shell/permissions.hpp"

namespace quorel {
namespace {

bool is_callback_id(const std::optional<std::string>& id) {
  if (!id || id->empty() || id->size() > 20) return false;
  for (char c : *id) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

std::string mib(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

bool keys_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Differences are gathered with OR and no early exit, so timing does not show where the first
  // mismatch lies; volatile keeps the compiler from shortening the loop.
  volatile unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff = diff | static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

std::string command_from_uri(std::string_view uri) {
  // The query, not the path: a URL parser removes "." and ".." segments from a
  // path, so a name sent there would not arrive as the page wrote it.
  const auto query = uri.find('?');
  if (query == std::string_view::npos) return {};
  std::string_view text = uri.substr(query + 1);
  // Cut before decoding, so a "%23" in the name becomes "#" without ending it. With no "#", find
  // gives npos and substr keeps everything.
  text = text.substr(0, text.find('#'));
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the sign: "a%20b" gives "a b", while "%4" at the end or "%zz" is
    // copied unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_digit_value(text[i + 1]);
      const int lo = hex_digit_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

Channel::Channel(std::string key, CommandHandler handler, WarningSink warn)
    : key_(std::move(key)), handler_(std::move(handler)), warn_(std::move(warn)) {}

void Channel::add_builtin(std::string name, BuiltinOperation operation) {
  builtins_[std::move(name)] = std::move(operation);
}

ChannelAnswer Channel::handle(ChannelCall call, const std::shared_ptr<Responder>& reply) const {
  // Only the program's own page may call: the handler runs even when the web
  // view's cross-origin rules would hide the answer from another page.
  if (call.origin != kPageOrigin) return ChannelAnswer::forbidden;
  // Answered ahead of the key check because a browser's preflight request does not carry the
  // values of custom headers.
  if (call.method == "OPTIONS") return ChannelAnswer::preflight;
  if (call.method != "POST") return ChannelAnswer::method_not_allowed;
  if (!call.key || !keys_equal(*call.key, key_)) {
    warn_("quorel-edr-gui: dropped a command call that carried a wrong channel key");
    return ChannelAnswer::dropped;
  }

  const std::string& name = call.command;
  if (!is_callback_id(call.resolve_id) || !is_callback_id(call.reject_id)) {
    reply->reject("command " + name + " was sent without its callback identifiers");
    return ChannelAnswer::accepted;
  }
  CommandRequest request;
  request.name = name;
  request.reply = reply;
  if (call.body_too_large) {
    reply->reject("command " + name + " arguments are larger than " + mib(kMaxArgumentsBytes));
    return ChannelAnswer::accepted;
  }
  if (call.bytes_payload) {
    request.bytes_payload = true;
    request.raw_args = std::move(call.body);
  } else if (!call.body.empty()) {
    Json parsed = Json::parse(call.body, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
      reply->reject("command " + name + " arguments are not valid JSON");
      return ChannelAnswer::accepted;
    }
    if (!parsed.is_object()) {
      reply->reject("command " + name + " arguments are not a JSON object");
      return ChannelAnswer::accepted;
    }
    request.args = std::move(parsed);
    request.raw_args = std::move(call.body);
  }

  if (is_builtin_name(name)) {
    // Permission is tested before existence, so a forbidden name gets the same refusal whether or
    // not it was registered.
    if (!builtin_permitted(name)) {
      reply->reject("Command " + name + " not allowed by ACL");
      return ChannelAnswer::accepted;
    }
    const auto op = builtins_.find(name);
    if (op == builtins_.end()) {
      reply->reject("Command " + name + " not found");
      return ChannelAnswer::accepted;
    }
    const Args args(name, request.args, request.raw_args, request.bytes_payload);
    auto result = op->second(args);
    if (result) {
      reply->resolve(*result);
    } else {
      reply->reject(result.error());
    }
    return ChannelAnswer::accepted;
  }

  // The move leaves name intact, since it refers to call.command and the request holds a copy;
  // reply is likewise a separate reference.
  if (!handler_(std::move(request))) reply->reject("Command " + name + " not found");
  return ChannelAnswer::accepted;
}

}  // namespace quorel
