#pragma once
// The administrator password test of the guarded commands, asked after all
// their other arguments are decoded and before their body reads or writes
// anything.
#include <string_view>

#include "common/core/result.hpp"
#include "ui/commands/command_context.hpp"

namespace quorel {

// Succeeds when the password matches; otherwise fails with "Mot de passe incorrect".
Result<void> require_admin_password(const CommandContext& context, std::string_view password);

}  // namespace quorel
