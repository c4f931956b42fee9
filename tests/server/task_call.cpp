/*
 * Sends a command through the dispatcher with a responder that stores its reply in state shared
 * with the waiting test. deliver() may run on a worker thread, so it sets the reply under the
 * mutex and then signals. answered() and wait() read the reply under the same mutex.
 */
#include "tests/server/task_call.hpp"

#include "ui/commands/command_table.hpp"

namespace quorel::testing {

struct PendingCall::State {
  mutable std::mutex mutex;
  mutable std::condition_variable arrived;
  std::optional<CommandReply> reply;
};

namespace {

class Waiting final : public Responder {
 public:
  explicit Waiting(std::shared_ptr<PendingCall::State> state) : state_(std::move(state)) {}

 protected:
  void deliver(CommandReply reply) override {
    {
      std::lock_guard lock(state_->mutex);
      state_->reply = std::move(reply);
    }
    state_->arrived.notify_all();
  }

 private:
  // Shared ownership keeps the state alive for a reply that arrives after the PendingCall is gone,
  // as after a wait that timed out.
  std::shared_ptr<PendingCall::State> state_;
};

}  // namespace

PendingCall::PendingCall(const std::string& name, const Json& args, const CommandContext& context)
    : state_(std::make_shared<State>()) {
  CommandRequest request;
  request.name = name;
  request.raw_args = to_compact(args);
  request.args = Json::parse(request.raw_args);
  request.reply = std::make_shared<Waiting>(state_);
  handled_ = command_dispatcher(std::move(request), context);
}

bool PendingCall::answered() const {
  std::lock_guard lock(state_->mutex);
  return state_->reply.has_value();
}

std::optional<PendingCall::Reply> PendingCall::wait(std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  // The predicate covers a reply that came before the wait began, and spurious wake-ups.
  if (!state_->arrived.wait_for(lock, limit, [this] { return state_->reply.has_value(); }))
    return std::nullopt;
  return Reply{state_->reply->success, Json::parse(state_->reply->json)};
}

}  // namespace quorel::testing
