#pragma once
// Calls one command through the command table, as the channel does, and
// gives back its one reply.
#include <string>

#include "common/core/json.hpp"
#include "ui/commands/command_context.hpp"

namespace quorel::testing {

struct Reply {
  bool handled = false;  // the name is in the table
  bool success = false;
  Json value;  // the answer, or the failure text as a JSON string
  std::string text() const { return value.is_string() ? value.get<std::string>() : to_compact(value); }
};

Reply call_command(const std::string& name, const Json& args, const CommandContext& context);

}  // namespace quorel::testing
