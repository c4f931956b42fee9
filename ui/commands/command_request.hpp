#pragma once
// One page call as the channel hands it to the command table, and the means
// of sending its one reply.
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "common/core/json.hpp"

namespace quorel {

// The answer to one call: success with a JSON value, or failure with a text;
// `json` is the compact JSON text (the failure text as a JSON string).
struct CommandReply {
  bool success = false;
  std::string json;
};

// Sends a call's reply. Usable from any thread; delivers at most one reply,
// later ones are dropped.
class Responder {
 public:
  virtual ~Responder() = default;
  void resolve(const Json& value) { send(CommandReply{true, to_compact(value)}); }
  void reject(std::string_view text) { send(CommandReply{false, to_compact(Json(std::string(text)))}); }
  void send(CommandReply reply) {
    if (!sent_.exchange(true)) deliver(std::move(reply));
  }
  bool sent() const { return sent_.load(); }

 protected:
  virtual void deliver(CommandReply reply) = 0;

 private:
  std::atomic<bool> sent_{false};
};

struct CommandRequest {
  std::string name;
  Json args = Json::object();  // the arguments object (empty when none)
  std::string raw_args;        // the arguments body as sent, for strict record decoding
  bool bytes_payload = false;  // the call carried raw bytes instead of an object
  std::shared_ptr<Responder> reply;
};

}  // namespace quorel
