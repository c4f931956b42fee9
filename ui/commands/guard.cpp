/*
 * Turns the password comparison into a Result whose error a guarded command can return unchanged.
 */
#include "ui/commands/guard.hpp"

#include "common/config/admin_password.hpp"

namespace quorel {

Result<void> require_admin_password(const CommandContext& context, std::string_view password) {
  if (admin_password_matches(context.paths, password)) return {};
  return fail("Mot de passe incorrect");
}

}  // namespace quorel
