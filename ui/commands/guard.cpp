#include "ui/commands/guard.hpp"

namespace quorel {

// Refuses every password until the configuration readers provide the test.
Result<void> require_admin_password(const CommandContext&, std::string_view) {
  return fail("Mot de passe incorrect");
}

}  // namespace quorel
