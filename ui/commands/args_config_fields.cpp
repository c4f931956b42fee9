// Decoding of the configuration form argument: an object holding the 16
// members by name (other members ignored), or an array of exactly 16 values
// in member order. A missing member, a member given twice or a value of the
// wrong kind refuses the call with a serde-style description.
#include <optional>
#include <set>

#include "ui/commands/args.hpp"

namespace quorel {
namespace {

constexpr std::string_view kRecord = "struct ConfigFieldsInput";

// The member names of the object held by the last `key` member of the
// top-level object, in the order they are written, repeats included. The
// parsed value keeps only one of a repeated member, so repeats are seen in
// the raw text. Nothing when the text does not parse.
class MemberNames final : public nlohmann::json_sax<Json> {
 public:
  explicit MemberNames(std::string_view key) : key_(key) {}

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    if (depth_ == 1 && at_key_) inside_ = true;
    ++depth_;
    return true;
  }
  bool key(string_t& k) override {
    if (depth_ == 1) {
      at_key_ = k == key_;
      if (at_key_) names_.clear();
    } else if (depth_ == 2 && inside_) {
      names_.push_back(k);
    }
    return true;
  }
  bool end_object() override {
    if (--depth_ == 1) inside_ = false;
    return true;
  }
  bool start_array(std::size_t) override {
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  std::vector<std::string> take() { return std::move(names_); }

 private:
  std::string_view key_;
  int depth_ = 0;
  bool at_key_ = false;
  bool inside_ = false;
  std::vector<std::string> names_;
};

std::optional<std::vector<std::string>> member_names_in(std::string_view raw, std::string_view key) {
  if (raw.empty()) return std::nullopt;
  MemberNames sax(key);
  if (!Json::sax_parse(raw.begin(), raw.end(), &sax)) return std::nullopt;
  return sax.take();
}

// Stores one value into its member, or describes why it does not fit.
std::optional<std::string> store(ConfigFieldsInput& out, const ConfigFieldRow& row, const Json& v) {
  if (const auto* m = std::get_if<std::string ConfigFieldsInput::*>(&row.member)) {
    if (!v.is_string()) return unexpected_value(v, "a string");
    out.** m = v.get<std::string>();
  } else if (const auto* m = std::get_if<bool ConfigFieldsInput::*>(&row.member)) {
    if (!v.is_boolean()) return unexpected_value(v, "a boolean");
    out.** m = v.get<bool>();
  } else {
    if (!v.is_number_unsigned()) return unexpected_value(v, "u64");
    out.*std::get<uint64_t ConfigFieldsInput::*>(row.member) = v.get<uint64_t>();
  }
  return std::nullopt;
}

const ConfigFieldRow* row_named(std::string_view name) {
  for (const auto& row : config_field_rows()) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

}  // namespace

Result<ConfigFieldsInput> Args::config_fields(std::string_view key) const {
  auto found = required(key);
  if (!found) return std::move(found).take_error();
  const Json& v = **found;
  const auto rows = config_field_rows();
  ConfigFieldsInput out;

  if (v.is_array()) {
    // Values are taken in member order first; the length is judged after them.
    for (size_t i = 0; i < rows.size() && i < v.size(); ++i) {
      if (auto why = store(out, rows[i], v[i])) return invalid(key, *why);
    }
    if (v.size() < rows.size()) {
      return invalid(key, "invalid length " + std::to_string(v.size()) + ", expected " +
                              std::string(kRecord) + " with " + std::to_string(rows.size()) + " elements");
    }
    if (v.size() > rows.size()) {
      return invalid(key,
                     "invalid length " + std::to_string(v.size()) + ", expected fewer elements in array");
    }
    return out;
  }
  if (!v.is_object()) return invalid(key, unexpected_value(v, kRecord));

  // Members in the order written; the parsed object stands in when the raw
  // text is not at hand (it cannot show repeats).
  std::vector<std::string> names;
  if (auto raw_names = member_names_in(raw(), key)) {
    names = std::move(*raw_names);
  } else {
    for (const auto& item : v.items()) names.push_back(item.key());
  }
  std::set<std::string_view> seen;
  for (const auto& name : names) {
    const ConfigFieldRow* row = row_named(name);
    if (row == nullptr) continue;  // other members are ignored
    if (!seen.insert(row->name).second) return invalid(key, "duplicate field `" + name + "`");
    const auto value = v.find(name);
    if (value == v.end()) return invalid(key, "missing field `" + name + "`");
    if (auto why = store(out, *row, *value)) return invalid(key, *why);
  }
  for (const auto& row : rows) {
    if (!seen.contains(row.name)) return invalid(key, "missing field `" + std::string(row.name) + "`");
  }
  return out;
}

}  // namespace quorel
