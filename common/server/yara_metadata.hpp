#pragma once
// The metadata of the YARA rules that a download brings: each rule's action
// tier, confidence score and estimated false-positive rate, keyed by the rule
// names that the rule texts declare and by the rule files' stems, and the
// writer of yara_metadata.json that the detection service reads beside them.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/json.hpp"
#include "common/core/result.hpp"

namespace quorel {

enum class ActionTier { Prevent, Detect, Analyze };

// "prevent", "detect", "analyze"; also the tiers of the three YARA passes.
std::string_view action_tier_text(ActionTier tier);

// Trimmed and ASCII-lower-cased: "prevent" and "detect" name their tiers,
// anything else (the empty text included) is Analyze.
ActionTier parse_action_tier(std::string_view text);

// The names declared by "rule NAME" and "private rule NAME" lines, in line
// order, repeats kept.
std::vector<std::string> yara_rule_names(std::string_view rule_text);

struct RuleMeta {
  ActionTier action_tier = ActionTier::Analyze;
  std::optional<uint32_t> confidence_score;
  std::optional<std::string> estimated_fp_rate;
};

// Rule name or file stem to its metadata.
using YaraMetadata = std::map<std::string, RuleMeta>;

// The file name without its trailing ".yar" suffixes, then without its
// trailing ".yara" suffixes (case-sensitive).
std::string yara_file_stem(std::string_view file_name);

// Adds one rule: every declared name takes this metadata (a later rule
// replaces an earlier one), and the file stem takes it only when no entry
// of that name exists yet.
void record_yara_rule(YaraMetadata& metadata, const RuleMeta& meta, std::string_view content,
                      std::string_view file_name);

// The map as the two-space pretty JSON object of the file.
Json yara_metadata_json(const YaraMetadata& metadata);

// Writes yara_metadata.json into `dir`, replacing it. Fails with "Failed to
// serialize yara metadata" or "Failed to write {path}".
Result<void> write_yara_metadata(const std::filesystem::path& dir, const YaraMetadata& metadata);

}  // namespace quorel
