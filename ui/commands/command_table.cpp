/*
 * Joins the command groups into one table and answers calls from it. command_dispatcher() finds
 * the row and either calls run_command() directly or spawns a task that does; run_command()
 * decodes through Args and turns the body's result, error or standard exception into the reply.
 */
#include "ui/commands/command_table.hpp"

#include <exception>

#include "ui/commands/task_runtime.hpp"

namespace quorel {

std::span<const CommandRow> command_table() {
  static const std::vector<CommandRow> table = [] {
    std::vector<CommandRow> all;
    for (auto group :
         {version_commands, agent_data_commands, config_commands, service_commands, server_commands,
          status_commands, diagnostic_commands, update_commands, support_commands}) {
      for (auto& row : group()) all.push_back(std::move(row));
    }
    return all;
  }();
  // The static vector is not changed after it is built, so spans and row references stay valid for
  // tasks that run later.
  return table;
}

void run_command(const CommandRow& row, const CommandRequest& request, const CommandContext& context) {
  const Args args(request.name, request.args, request.raw_args, request.bytes_payload);
  try {
    if (row.text_body) {
      auto text = row.text_body(args, context);
      if (text) {
        request.reply->send(CommandReply{true, std::move(*text)});
      } else {
        request.reply->reject(text.error());
      }
      return;
    }
    auto result = row.body(args, context);
    if (result) {
      request.reply->resolve(*result);
    } else {
      request.reply->reject(result.error());
    }
  } catch (const std::exception& e) {
    // A body must never leave a call unanswered.
    request.reply->reject(e.what());
  }
}

bool command_dispatcher(CommandRequest request, const CommandContext& context) {
  for (const auto& row : command_table()) {
    if (row.name != request.name) continue;
    if (row.runs == Runs::synchronous) {
      run_command(row, request, context);
    } else {
      // The request is moved into the task, but context is held by reference and must outlive it.
      task_runtime().spawn([&row, &context, req = std::move(request)] { run_command(row, req, context); });
    }
    return true;
  }
  return false;
}

}  // namespace quorel
