/*
 * Produces the edited configuration text for the form and for the active response settings, and
 * reads the latter back. Both editors walk config_lines and append either the raw line or its
 * replacement to a new string, so comments and unknown keys survive on the lines left alone. The
 * rewrite does not test the form's values itself: they must pass check_writable_fields first. The
 * password alone needs a step after the walk, because its line may have to be added.
 */
#include "common/config/config_rewrite.hpp"

#include <cstdint>
#include <optional>
#include <vector>

#include "common/config/config_line.hpp"
#include "common/config/toml_keys.hpp"
#include "common/text/control_byte.hpp"
#include "common/text/sha256_hex.hpp"

namespace quorel {
namespace {

// Compared with ConfigLine::section, hence the brackets.
constexpr std::string_view kResponseSection = "[collecte_threats.response]";
constexpr std::string_view kAgentHeaderRefused =
    "Nouveau mot de passe refuse: la section agent de config.toml doit commencer par la ligne [agent] "
    "seule, sans espace ni commentaire";
constexpr std::string_view kQuotedKeyRefused =
    "Nouveau mot de passe refuse: la cle admin_password_hash de config.toml doit etre ecrite sans "
    "guillemets";

std::string bool_text(bool b) { return b ? "true" : "false"; }

// The value goes in unescaped, so it must already be free of quotes, backslashes and line breaks.
std::string quoted(std::string_view key, std::string_view value) {
  return std::string(key) + " = \"" + std::string(value) + "\"";
}

// The type of the member pointer in the row picks the form: text in quotes, a bool as true or
// false, a count as digits. std::get throws on another alternative, so a new member type needs its
// own branch before the last line.
std::string written_line(const ConfigFieldRow& row, const ConfigFieldsInput& fields) {
  const std::string key(row.key);
  if (const auto* m = std::get_if<std::string ConfigFieldsInput::*>(&row.member))
    return quoted(key, fields.**m);
  if (const auto* m = std::get_if<bool ConfigFieldsInput::*>(&row.member))
    return key + " = " + bool_text(fields.**m);
  return key + " = " + std::to_string(fields.*std::get<uint64_t ConfigFieldsInput::*>(row.member));
}

// The password line is added under the first "[agent]" header, or in a new
// "[agent]" section at the end. A TOML reader refuses the result when the
// agent table is already opened by a header written another way ("[ agent ]",
// "[agent] # main", "[[agent]]") or made by dotted keys before the first
// header, or when "[agent]" already holds the key written quoted.
Result<void> check_password_line_can_be_added(const std::vector<ConfigLine>& lines) {
  for (const auto& line : lines) {
    if (line.header) {
      const auto table = toml_header_key(line.trimmed);
      // A subtable such as "[agent.log]" has two parts and passes, since TOML lets it stand beside
      // "[agent]".
      if (table && table->front() == "agent" && table->size() == 1 && line.trimmed != "[agent]")
        return fail(std::string(kAgentHeaderRefused));
      continue;
    }
    const auto key = toml_line_key(line.trimmed);
    if (!key) continue;
    // Before the first header, both "agent = 1" and "agent.level = 1" define agent at the root, so
    // a later "[agent]" would define it again.
    if (line.section.empty() && key->front() == "agent") return fail(std::string(kAgentHeaderRefused));
    // parse_config_line leaves the quotes in a key, so the rewrite did not recognise this line as
    // the hash. A TOML reader sees the same key, and an added line would be a duplicate.
    if (line.section == "[agent]" && key->front() == "admin_password_hash")
      return fail(std::string(kQuotedKeyRefused));
  }
  return {};
}

}  // namespace

Result<void> check_writable_value(std::string_view member, std::string_view value) {
  const auto refused = [&](std::string_view what) {
    return fail("Valeur refusee pour " + std::string(member) + ": " + std::string(what));
  };
  if (value.find_first_of("\"\r\n") != std::string_view::npos)
    return refused("les guillemets et les retours a la ligne ne peuvent pas etre enregistres");
  // Between double quotes a TOML reader takes a backslash for the start of
  // an escape, and refuses control characters other than the tab.
  if (value.find('\\') != std::string_view::npos)
    return refused("les barres obliques inverses ne peuvent pas etre enregistrees");
  for (const char c : value) {
    // The cast keeps bytes above 127 from turning negative where char is signed.
    if (is_control_byte_but_tab(static_cast<unsigned char>(c)))
      return refused("les caracteres de controle (sauf la tabulation) ne peuvent pas etre enregistres");
  }
  return {};
}

Result<void> check_writable_count(std::string_view member, uint64_t value) {
  // TOML integers are signed 64-bit: a larger count makes the file unreadable.
  if (value <= static_cast<uint64_t>(INT64_MAX)) return {};
  return fail("Valeur refusee pour " + std::string(member) +
              ": les nombres au-dela de 9223372036854775807 ne peuvent pas etre enregistres");
}

Result<void> check_writable_fields(const ConfigFieldsInput& fields) {
  for (const auto& row : config_field_rows()) {
    // admin_password is stored as its hash, which is always writable.
    if (row.key.empty()) continue;
    // A bool row meets neither branch, as true and false can always be written.
    if (const auto* m = std::get_if<std::string ConfigFieldsInput::*>(&row.member)) {
      if (auto ok = check_writable_value(row.name, fields.**m); !ok) return ok;
    } else if (const auto* n = std::get_if<uint64_t ConfigFieldsInput::*>(&row.member)) {
      if (auto ok = check_writable_count(row.name, fields.**n); !ok) return ok;
    }
  }
  return {};
}

// One pass replaces lines and notes where the first "[agent]" header ends; the hash line is added
// afterwards if the pass replaced none.
Result<std::string> rewrite_config_fields(std::string_view text, const ConfigFieldsInput& fields) {
  const bool new_password = !fields.admin_password.empty();
  const std::string hash_line =
      new_password ? quoted("admin_password_hash", sha256_hex(fields.admin_password)) : std::string();
  bool hash_written = false;
  std::optional<size_t> after_agent_header;
  std::string out;
  out.reserve(text.size() + 64);
  const auto lines = config_lines(text);
  for (const auto& line : lines) {
    std::optional<std::string> written;
    if (line.header) {
      // The position counts bytes of out, not of text, because dropped carriage returns make the
      // two differ. The 1 is the line feed appended below: a first line "[agent]" gives 7 + 1 = 8,
      // the start of the next line.
      if (line.trimmed == "[agent]" && !after_agent_header)
        after_agent_header = out.size() + line.raw.size() + 1;
    } else if (auto entry = parse_config_line(line.trimmed)) {
      if (line.section == "[agent]" && entry->key == "admin_password_hash") {
        // Without a new password the line stays as read, so saving the form keeps the current
        // hash.
        if (new_password) {
          written = hash_line;
          hash_written = true;
        }
      } else {
        for (const auto& row : config_field_rows()) {
          // Rows with an empty key have no line of their own in the file. The section is compared
          // as the whole header text.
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
    // Checked only when a line must be added; replacing an existing one opens no table and repeats
    // no key.
    if (auto ok = check_password_line_can_be_added(lines); !ok) return std::move(ok).take_error();
    if (after_agent_header) {
      // The noted position still holds, since out has only grown at its end.
      out.insert(*after_agent_header, hash_line + "\n");
    } else {
      // A blank line sets the new section apart, except in an empty text.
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
      // The size test comes first so that t[7] is read only when it exists. "enabled = false" is
      // replaced, "enabled_by = x" is not.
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
      // The quotes are already gone, so "true" in quotes counts too; "True" or "1" gives false.
      settings.enabled = entry->value == "true";
    } else if (entry->key == "prevention_enabled") {
      settings.prevention_enabled = entry->value == "true";
    } else if (entry->key == "min_severity") {
      // A line with an empty value replaces the default "critical" with an empty text.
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
