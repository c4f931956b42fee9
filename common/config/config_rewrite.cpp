#include "common/config/config_rewrite.hpp"

#include <optional>

#include "common/config/config_line.hpp"
#include "common/text/sha256_hex.hpp"

namespace quorel {
namespace {

constexpr std::string_view kResponseSection = "[collecte_threats.response]";

std::string bool_text(bool b) { return b ? "true" : "false"; }

std::string quoted(std::string_view key, std::string_view value) {
  return std::string(key) + " = \"" + std::string(value) + "\"";
}

std::string written_line(const ConfigFieldRow& row, const ConfigFieldsInput& fields) {
  const std::string key(row.key);
  if (const auto* m = std::get_if<std::string ConfigFieldsInput::*>(&row.member))
    return quoted(key, fields.**m);
  if (const auto* m = std::get_if<bool ConfigFieldsInput::*>(&row.member))
    return key + " = " + bool_text(fields.**m);
  return key + " = " + std::to_string(fields.*std::get<uint64_t ConfigFieldsInput::*>(row.member));
}

}  // namespace

Result<void> check_writable_value(std::string_view member, std::string_view value) {
  if (value.find_first_of("\"\r\n") == std::string_view::npos) return {};
  return fail("Valeur refusee pour " + std::string(member) +
              ": les guillemets et les retours a la ligne ne peuvent pas etre enregistres");
}

Result<void> check_writable_fields(const ConfigFieldsInput& fields) {
  for (const auto& row : config_field_rows()) {
    const auto* m = std::get_if<std::string ConfigFieldsInput::*>(&row.member);
    // admin_password is stored as its hash, which is always writable.
    if (m == nullptr || row.key.empty()) continue;
    if (auto ok = check_writable_value(row.name, fields.**m); !ok) return ok;
  }
  return {};
}

std::string rewrite_config_fields(std::string_view text, const ConfigFieldsInput& fields) {
  const bool new_password = !fields.admin_password.empty();
  const std::string hash_line =
      new_password ? quoted("admin_password_hash", sha256_hex(fields.admin_password)) : std::string();
  bool hash_written = false;
  std::optional<size_t> after_agent_header;
  std::string out;
  out.reserve(text.size() + 64);
  for (const auto& line : config_lines(text)) {
    std::optional<std::string> written;
    if (line.header) {
      if (line.trimmed == "[agent]" && !after_agent_header)
        after_agent_header = out.size() + line.raw.size() + 1;
    } else if (auto entry = parse_config_line(line.trimmed)) {
      if (line.section == "[agent]" && entry->key == "admin_password_hash") {
        if (new_password) {
          written = hash_line;
          hash_written = true;
        }
      } else {
        for (const auto& row : config_field_rows()) {
          if (!row.key.empty() && row.section == line.section && row.key == entry->key) {
            written = written_line(row, fields);
            break;
          }
        }
      }
    }
    out += written ? std::string_view(*written) : line.raw;
    out += '\n';
  }
  if (new_password && !hash_written) {
    if (after_agent_header) {
      out.insert(*after_agent_header, hash_line + "\n");
    } else {
      if (!out.empty()) out += '\n';
      out += "[agent]\n" + hash_line + "\n";
    }
  }
  return out;
}

std::string rewrite_active_response(std::string_view text, bool enabled, bool prevention,
                                    std::string_view min_severity) {
  std::string out;
  out.reserve(text.size() + 64);
  for (const auto& line : config_lines(text)) {
    std::optional<std::string> written;
    const std::string_view t = line.trimmed;
    if (!line.header && line.section == kResponseSection) {
      if (t.starts_with("enabled") && (t.size() == 7 || t[7] != '_')) {
        written = "enabled = " + bool_text(enabled);
      } else if (t.starts_with("prevention_enabled")) {
        written = "prevention_enabled = " + bool_text(prevention);
      } else if (t.starts_with("min_severity")) {
        written = quoted("min_severity", min_severity);
      }
    }
    out += written ? std::string_view(*written) : line.raw;
    out += '\n';
  }
  return out;
}

ActiveResponseSettings active_response_from_text(std::string_view text) {
  ActiveResponseSettings settings;
  for (const auto& line : config_lines(text)) {
    if (line.header || line.section != kResponseSection) continue;
    auto entry = parse_config_line(line.trimmed);
    if (!entry) continue;
    if (entry->key == "enabled") {
      settings.enabled = entry->value == "true";
    } else if (entry->key == "prevention_enabled") {
      settings.prevention_enabled = entry->value == "true";
    } else if (entry->key == "min_severity") {
      settings.min_severity = std::move(entry->value);
    }
  }
  return settings;
}

Json active_response_json(const ActiveResponseSettings& settings) {
  Json out = Json::object();
  out["enabled"] = settings.enabled;
  out["prevention_enabled"] = settings.prevention_enabled;
  out["min_severity"] = settings.min_severity;
  return out;
}

}  // namespace quorel
