/*
 * Turns the server's optional texts into keys, file names and page addresses by string work alone.
 * The key keeps the raw text and may fall back to rule_name, while the file name is rewritten and
 * ignores rule_name. Rules with different keys can therefore share a file name, as "a/b" and "a_b"
 * do.
 */
#include "common/server/rule_naming.hpp"

#include "common/server/server_address.hpp"

namespace quorel {
namespace {

// Resumes behind each hit, so inserted text is not searched again. `from` must not be empty, or
// the search would never advance.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (;;) {
    const size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

std::string rule_key(const std::optional<std::string>& filename, const std::optional<std::string>& filepath,
                     const std::optional<std::string>& rule_name) {
  for (const auto* member : {&filename, &filepath, &rule_name}) {
    if (member->has_value()) return **member;
  }
  return {};
}

std::string sanitize_rule_file_name(const std::optional<std::string>& filename,
                                    const std::optional<std::string>& filepath) {
  const std::string_view start = filename   ? std::string_view(*filename)
                                 : filepath ? std::string_view(*filepath)
                                            : std::string_view();
  // Each step inserts only "_", so no later one can bring back a ".." or a separator: "../../x"
  // becomes "_/_/x", then "____x", and folds to "_x".
  std::string name = replace_all(replace_all(replace_all(start, "..", "_"), "\\", "_"), "/", "_");
  std::string folded;
  folded.reserve(name.size());
  for (char c : name) {
    // Underscores from the server's own name fold too: "my__rule.yar" becomes "my_rule.yar".
    if (c == '_' && !folded.empty() && folded.back() == '_') continue;
    folded.push_back(c);
  }
  return folded;
}

std::string rules_page_address(std::string_view server_url, std::string_view engine,
                               std::string_view platform, uint64_t limit, uint64_t offset,
                               std::optional<std::string_view> tier) {
  std::string address(base_address(server_url));
  // Engine, platform and tier go in as given, without percent-encoding, so they must already be
  // fit for a URL.
  address.append("/rules/").append(engine).append("/").append(platform);
  address.append("?limit=").append(std::to_string(limit)).append("&offset=").append(std::to_string(offset));
  if (tier) address.append("&tier=").append(*tier);
  return address;
}

}  // namespace quorel
