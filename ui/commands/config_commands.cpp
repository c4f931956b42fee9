// Rows of the command table: check_config_password, get_config, get_config_fields, save_config,
// save_config_fields, get_active_response, set_active_response. Bodies in common/config.
#include "common/actions/set_active_response.hpp"
#include "common/config/config_editors.hpp"
#include "common/config/config_queries.hpp"
#include "ui/commands/command_table.hpp"
#include "ui/commands/guard.hpp"

namespace quorel {
namespace {

// Gives commands without an answer of their own a JSON null on success, so the page still receives
// a reply value.
Result<Json> null_or_error(Result<void> done) {
  if (!done) return std::move(done).take_error();
  return Json(nullptr);
}

// Does not use require_admin_password(): the outcome of the check is itself the value of a
// successful reply, and only a missing or non-text password makes the call fail here.
Result<Json> check_config_password_row(const Args& args, const CommandContext& context) {
  auto password = args.text("password");
  if (!password) return std::move(password).take_error();
  return Json(check_config_password(context.paths, *password));
}

Result<Json> get_config_row(const Args& args, const CommandContext& context) {
  auto password = args.text("password");
  if (!password) return std::move(password).take_error();
  // Must stay ahead of get_config(), since the configuration text is what the password protects.
  // The init-statement keeps the result in scope just long enough to pass its error on.
  if (auto ok = require_admin_password(context, *password); !ok) return std::move(ok).take_error();
  auto text = get_config(context.paths);
  if (!text) return std::move(text).take_error();
  // The file content travels as one JSON string, not as a parsed structure.
  return Json(std::move(*text));
}

Result<Json> get_config_fields_row(const Args& args, const CommandContext& context) {
  auto password = args.text("password");
  if (!password) return std::move(password).take_error();
  if (auto ok = require_admin_password(context, *password); !ok) return std::move(ok).take_error();
  // Unlike get_config_row(), there is no failure branch after the read: whatever
  // get_config_fields() returns is converted to JSON directly.
  return config_fields_json(get_config_fields(context.paths));
}

// Decoding runs in a fixed order, content and then password, and the first failure is the one
// reported. A call lacking both is told about content only, and a malformed call is refused before
// the password is compared.
Result<Json> save_config_row(const Args& args, const CommandContext& context) {
  auto content = args.text("content");
  if (!content) return std::move(content).take_error();
  auto password = args.text("password");
  if (!password) return std::move(password).take_error();
  if (auto ok = require_admin_password(context, *password); !ok) return std::move(ok).take_error();
  return null_or_error(save_config(context.paths, *content));
}

// The form is decoded in full before the password is looked at, so a missing, repeated or wrongly
// typed field is reported even when the password is wrong. Nothing is written until both have
// passed.
Result<Json> save_config_fields_row(const Args& args, const CommandContext& context) {
  auto fields = args.config_fields("fields");
  if (!fields) return std::move(fields).take_error();
  auto password = args.text("password");
  if (!password) return std::move(password).take_error();
  if (auto ok = require_admin_password(context, *password); !ok) return std::move(ok).take_error();
  return null_or_error(save_config_fields(context.paths, *fields));
}

// Reads no arguments and asks for no password, in contrast to set_active_response_row().
Result<Json> get_active_response_row(const Args&, const CommandContext& context) {
  return active_response_json(get_active_response(context.paths));
}

// All four arguments are mandatory, so a caller cannot change one setting alone: leaving out
// prevention, for example, fails with a missing key and changes nothing.
Result<Json> set_active_response_row(const Args& args, const CommandContext& context) {
  auto enabled = args.boolean("enabled");
  if (!enabled) return std::move(enabled).take_error();
  auto prevention = args.boolean("prevention");
  if (!prevention) return std::move(prevention).take_error();
  // Only the JSON kind is checked here; any text goes on to set_active_response(), whose error, if
  // it returns one, becomes the reply.
  auto min_severity = args.text("minSeverity");
  if (!min_severity) return std::move(min_severity).take_error();
  auto password = args.text("password");
  if (!password) return std::move(password).take_error();
  if (auto ok = require_admin_password(context, *password); !ok) return std::move(ok).take_error();
  auto answer = set_active_response(context.paths, *enabled, *prevention, *min_severity);
  if (!answer) return std::move(answer).take_error();
  return Json(std::move(*answer));
}

}  // namespace

// The names are matched exactly by command_dispatcher(), so renaming one here breaks the page
// calls that use it.
std::vector<CommandRow> config_commands() {
  return {
      {"check_config_password", Runs::synchronous, check_config_password_row},
      {"get_config", Runs::synchronous, get_config_row},
      {"get_config_fields", Runs::synchronous, get_config_fields_row},
      {"save_config", Runs::synchronous, save_config_row},
      {"save_config_fields", Runs::synchronous, save_config_fields_row},
      {"get_active_response", Runs::synchronous, get_active_response_row},
      {"set_active_response", Runs::synchronous, set_active_response_row},
  };
}

}  // namespace quorel
