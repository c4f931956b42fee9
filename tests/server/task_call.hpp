#pragma once
// Calls a command through the command table, as the channel does, and waits
// for its one reply, which a task sends from a worker thread.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/core/json.hpp"
#include "ui/commands/command_context.hpp"

namespace quorel::testing {

class PendingCall {
 public:
  // Dispatches at once; false from handled() when the name is unknown.
  PendingCall(const std::string& name, const Json& args, const CommandContext& context);

  bool handled() const { return handled_; }
  // Has the reply arrived (without waiting)?
  bool answered() const;
  // Waits up to `limit` for the reply; nullopt when none came.
  struct Reply {
    bool success = false;
    Json value;  // the answer, or the failure text as a JSON string
  };
  std::optional<Reply> wait(std::chrono::milliseconds limit = std::chrono::seconds(60)) const;

  struct State;  // shared with the responder that the call carries

 private:
  std::shared_ptr<State> state_;
  bool handled_ = false;
};

}  // namespace quorel::testing
