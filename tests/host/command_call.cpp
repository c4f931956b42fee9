/*
 * Runs one command through command_dispatcher with a Recorder as its responder, then copies what
 * was recorded into a Reply. The reply must arrive before the dispatcher returns, since nothing
 * here waits for a later one.
 */
#include "tests/host/command_call.hpp"

#include "ui/commands/command_table.hpp"

namespace quorel::testing {
namespace {

class Recorder final : public Responder {
 public:
  CommandReply reply;
  int count = 0;

 protected:
  void deliver(CommandReply r) override {
    reply = std::move(r);
    ++count;
  }
};

}  // namespace

Reply call_command(const std::string& name, const Json& args, const CommandContext& context) {
  auto recorder = std::make_shared<Recorder>();
  CommandRequest request;
  request.name = name;
  request.raw_args = to_compact(args);
  request.args = Json::parse(request.raw_args);  // as the channel parses the body
  request.reply = recorder;
  Reply out;
  out.handled = command_dispatcher(std::move(request), context);
  // No reply, or a second one, leaves success false and value null.
  if (recorder->count == 1) {
    out.success = recorder->reply.success;
    out.value = Json::parse(recorder->reply.json);
  }
  return out;
}

}  // namespace quorel::testing
