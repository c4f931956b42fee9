#pragma once
// The command table: the page's single entry into the native side. Each row
// names a command, says whether it runs on the calling thread or as a task,
// and holds a body that decodes its arguments and runs.
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "common/core/json.hpp"
#include "common/core/result.hpp"
#include "ui/commands/args.hpp"
#include "ui/commands/command_context.hpp"
#include "ui/commands/command_request.hpp"

namespace quorel {

enum class Runs { synchronous, task };

using CommandBody = std::function<Result<Json>(const Args&, const CommandContext&)>;
// A body that writes its answer as compact JSON text itself, handed over as
// it is: for answers too large to build as a value first.
using CommandTextBody = std::function<Result<std::string>(const Args&, const CommandContext&)>;

struct CommandRow {
  std::string_view name;
  Runs runs;
  CommandBody body;
  CommandTextBody text_body = nullptr;  // used instead of `body` when set
};

// The rows of each group of commands, one function per file.
std::vector<CommandRow> version_commands();
std::vector<CommandRow> agent_data_commands();
std::vector<CommandRow> config_commands();
std::vector<CommandRow> service_commands();
std::vector<CommandRow> server_commands();
std::vector<CommandRow> status_commands();
std::vector<CommandRow> diagnostic_commands();
std::vector<CommandRow> update_commands();
std::vector<CommandRow> support_commands();

// The whole table, built once.
std::span<const CommandRow> command_table();

// Finds the row by exact name and answers the call (now, or from a task).
// Returns false, sending nothing, when the name is not in the table.
bool command_dispatcher(CommandRequest request, const CommandContext& context);

// Runs one row's body for a request and sends its one reply.
void run_command(const CommandRow& row, const CommandRequest& request, const CommandContext& context);

}  // namespace quorel
