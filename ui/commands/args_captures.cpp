// Decoding of the screenshots argument: absent or null means none; otherwise
// an array of captures, each an object holding `nom`, `type_mime` and
// `donnees_b64` (other members ignored) or an array of those three texts.
// The arguments body as sent is read, so that a member given twice inside a
// capture is seen; the parsed value serves when there is no body text.
#include "common/json/json_record.hpp"
#include "ui/commands/args.hpp"

namespace quorel {
namespace {

const json::ListKind<json::Record<Capture>>& captures_kind() {
  static const auto kind =
      json::list(json::Record<Capture>{"Capture",
                                       {
                                           json::field("nom", &Capture::nom),
                                           json::field("type_mime", &Capture::type_mime),
                                           json::field("donnees_b64", &Capture::donnees_b64),
                                       }});
  return kind;
}

}  // namespace

Result<std::optional<std::vector<Capture>>> Args::optional_captures(std::string_view key) const {
  auto v = optional(key);
  if (!v) return std::move(v).take_error();
  if (*v == nullptr) return std::optional<std::vector<Capture>>{};

  // The last member of that name in the body, which the parsed value holds
  // too; the value itself when the body text does not give it.
  const auto in_raw = json::find_member(raw_, key);
  std::string holder_text;
  std::string_view text = raw_;
  if (!in_raw.ok() || !in_raw->has_value()) {
    Json holder = Json::object();
    holder[std::string(key)] = **v;
    holder_text = to_compact(holder);
    text = holder_text;
  }
  auto captures = json::read_member(text, key, captures_kind());
  if (!captures.ok()) return invalid(key, captures.error());
  if (!captures->has_value()) return std::optional<std::vector<Capture>>{};
  return std::optional<std::vector<Capture>>(std::move(**captures));
}

}  // namespace quorel
