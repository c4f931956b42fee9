#include "common/server/yara_metadata.hpp"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

#include "common/host/file_write.hpp"
#include "common/text/ascii.hpp"
#include "common/text/utf8.hpp"

namespace quorel {
namespace {

// Decodes one UTF-8 character at `i`; false (leaving `i`) on a malformed one.
bool next_code_point(std::string_view s, size_t& i, char32_t& out) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  size_t len = 0;
  char32_t cp = 0;
  if (b0 < 0x80) {
    len = 1;
    cp = b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return false;
  }
  if (i + len > s.size()) return false;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  i += len;
  out = cp;
  return true;
}

// Letters and digits of every script, as the C.UTF-8 locale classifies them;
// ASCII alone when that locale is missing.
bool is_unicode_alphanumeric(char32_t c) {
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (c < 0x80 || utf8 == static_cast<locale_t>(0)) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }
  return iswalnum_l(static_cast<wint_t>(c), utf8) != 0;
}

// The name at the start of `rest`: letters, digits and "_".
std::string_view leading_name(std::string_view rest) {
  size_t i = 0;
  while (i < rest.size()) {
    size_t next = i;
    char32_t c = 0;
    if (!next_code_point(rest, next, c)) break;
    if (c != U'_' && !is_unicode_alphanumeric(c)) break;
    i = next;
  }
  return rest.substr(0, i);
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

}  // namespace

std::string_view action_tier_text(ActionTier tier) {
  switch (tier) {
    case ActionTier::Prevent:
      return "prevent";
    case ActionTier::Detect:
      return "detect";
    case ActionTier::Analyze:
      break;
  }
  return "analyze";
}

ActionTier parse_action_tier(std::string_view text) {
  const std::string folded = ascii_lowercase(trim_unicode(text));
  if (folded == "prevent") return ActionTier::Prevent;
  if (folded == "detect") return ActionTier::Detect;
  return ActionTier::Analyze;
}

std::vector<std::string> yara_rule_names(std::string_view rule_text) {
  std::vector<std::string> names;
  size_t pos = 0;
  while (pos < rule_text.size()) {
    size_t end = rule_text.find('\n', pos);
    if (end == std::string_view::npos) end = rule_text.size();
    std::string_view line = rule_text.substr(pos, end - pos);
    pos = end + 1;
    line = trim_unicode(line);
    if (line.size() < 5) continue;
    std::string_view rest;
    if (line.substr(0, 5) == "rule ") {
      rest = line.substr(5);
    } else if (line.size() >= 13 && line.substr(0, 13) == "private rule ") {
      rest = line.substr(13);
    } else {
      continue;
    }
    const std::string_view name = leading_name(rest);
    if (!name.empty()) names.emplace_back(name);
  }
  return names;
}

std::string yara_file_stem(std::string_view file_name) {
  while (ends_with(file_name, ".yar")) file_name.remove_suffix(4);
  while (ends_with(file_name, ".yara")) file_name.remove_suffix(5);
  return std::string(file_name);
}

void record_yara_rule(YaraMetadata& metadata, const RuleMeta& meta, std::string_view content,
                      std::string_view file_name) {
  for (auto& name : yara_rule_names(content)) metadata.insert_or_assign(std::move(name), meta);
  metadata.try_emplace(yara_file_stem(file_name), meta);
}

Json yara_metadata_json(const YaraMetadata& metadata) {
  Json out = Json::object();
  for (const auto& [key, meta] : metadata) {
    Json entry = Json::object();
    entry["action_tier"] = action_tier_text(meta.action_tier);
    if (meta.confidence_score) entry["confidence_score"] = *meta.confidence_score;
    if (meta.estimated_fp_rate) entry["estimated_fp_rate"] = *meta.estimated_fp_rate;
    out[key] = std::move(entry);
  }
  return out;
}

Result<void> write_yara_metadata(const std::filesystem::path& dir, const YaraMetadata& metadata) {
  std::string text;
  try {
    text = to_pretty(yara_metadata_json(metadata));
  } catch (const std::exception&) {
    return fail("Failed to serialize yara metadata");
  }
  const auto file = dir / "yara_metadata.json";
  if (!write_file_replacing(file, text)) return fail("Failed to write " + file.string());
  return {};
}

}  // namespace quorel
