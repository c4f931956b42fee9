/*
 * Turns the JSON arguments of one call into typed C++ values, or into an error text that can be
 * sent back as the reply. Each decoder first looks its member up through required() or optional(),
 * then checks the JSON kind without converting, and words a mismatch with unexpected_value() and
 * invalid(). The lookups return pointers into the request's own JSON, so those pointers must not
 * outlive the request, whereas the decoders return copies.
 */
#include "ui/commands/args.hpp"

#include <cmath>

namespace quorel {

std::string unexpected_value(const Json& v, std::string_view expected) {
  std::string what;
  switch (v.type()) {
    case Json::value_t::null:
      what = "null";
      break;
    case Json::value_t::boolean:
      what = std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
      break;
    case Json::value_t::number_integer:
      // Returns early because the wording differs: -5 given for a count reads "invalid value:
      // integer `-5`, expected u64", while the other kinds share the "invalid type" ending below.
      return "invalid value: integer `" + std::to_string(v.get<int64_t>()) + "`, expected " +
             std::string(expected);
    case Json::value_t::number_unsigned:
      what = "integer `" + std::to_string(v.get<uint64_t>()) + "`";
      break;
    case Json::value_t::number_float:
      what = "floating point `" + to_compact(v) + "`";
      break;
    case Json::value_t::string:
      what = "string " + to_compact(v);
      break;
    case Json::value_t::array:
      what = "sequence";
      break;
    case Json::value_t::object:
      what = "map";
      break;
    default:
      what = "value";
      break;
  }
  return "invalid type: " + what + ", expected " + std::string(expected);
}

Error Args::invalid(std::string_view key, std::string_view why) const {
  return fail("invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
              "`: " + std::string(why));
}

Result<const Json*> Args::required(std::string_view key) const {
  // Tested before the lookup so that a bytes call gets its own message instead of a misleading
  // missing key.
  if (bytes_) {
    return fail("command " + std::string(command_) + " expected a value for key " + std::string(key) +
                " but the IPC call used a bytes payload");
  }
  if (object_.is_object()) {
    const auto it = object_.find(key);
    if (it != object_.end()) return &*it;
  }
  // Reached both when the key is absent and when the arguments are not an object at all. A member
  // that is present but null does not end here: it is returned, and the caller's kind check
  // refuses it.
  return fail("command " + std::string(command_) + " missing required key " + std::string(key));
}

Result<const Json*> Args::optional(std::string_view key) const {
  // Called only for its failure: with a bytes payload, required() cannot succeed, so even an
  // optional member is an error then.
  if (bytes_) return required(key);
  if (!object_.is_object()) return static_cast<const Json*>(nullptr);
  const auto it = object_.find(key);
  if (it == object_.end() || it->is_null()) return static_cast<const Json*>(nullptr);
  return &*it;
}

Result<std::string> Args::text(std::string_view key) const {
  auto v = required(key);
  if (!v) return std::move(v).take_error();
  if (!(*v)->is_string()) return invalid(key, unexpected_value(**v, "a string"));
  return (*v)->get<std::string>();
}

Result<bool> Args::boolean(std::string_view key) const {
  auto v = required(key);
  if (!v) return std::move(v).take_error();
  if (!(*v)->is_boolean()) return invalid(key, unexpected_value(**v, "a boolean"));
  return (*v)->get<bool>();
}

Result<uint64_t> Args::count(std::string_view key) const {
  auto v = required(key);
  if (!v) return std::move(v).take_error();
  // The JSON parser stores 10 as unsigned, -1 as signed and 10.0 as floating point, so only the
  // first passes. An integer beyond the 64-bit range becomes floating point and is refused too.
  if (!(*v)->is_number_unsigned()) return invalid(key, unexpected_value(**v, "u64"));
  return (*v)->get<uint64_t>();
}

Result<std::optional<std::string>> Args::optional_text(std::string_view key) const {
  auto v = optional(key);
  if (!v) return std::move(v).take_error();
  if (*v == nullptr) return std::optional<std::string>{};
  if (!(*v)->is_string()) return invalid(key, unexpected_value(**v, "a string"));
  return std::optional<std::string>((*v)->get<std::string>());
}

}  // namespace quorel
