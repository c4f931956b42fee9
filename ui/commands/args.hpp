#pragma once
// Decoding of one call's arguments by key, each into its kind. Every failure
// is the channel's own text naming the command and the key.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/config/config_fields.hpp"
#include "common/core/json.hpp"
#include "common/core/result.hpp"
#include "common/server/capture.hpp"

namespace quorel {

class Args {
 public:
  Args(std::string_view command, const Json& object, std::string_view raw, bool bytes_payload)
      : command_(command), object_(object), raw_(raw), bytes_(bytes_payload) {}

  Result<std::string> text(std::string_view key) const;
  Result<bool> boolean(std::string_view key) const;
  Result<uint64_t> count(std::string_view key) const;
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  Result<ConfigFieldsInput> config_fields(std::string_view key) const;
  Result<std::optional<std::vector<Capture>>> optional_captures(std::string_view key) const;

  std::string_view command() const { return command_; }
  // The arguments body as sent, for decoders that must see repeated members.
  std::string_view raw() const { return raw_; }

  // "invalid args `{key}` for command `{command}`: {why}"
  Error invalid(std::string_view key, std::string_view why) const;

 private:
  // The member's value, or the missing-key / bytes-payload failure.
  Result<const Json*> required(std::string_view key) const;
  // The member's value, nullptr when absent or null.
  Result<const Json*> optional(std::string_view key) const;

  std::string_view command_;
  const Json& object_;
  std::string_view raw_;
  bool bytes_;
};

// serde-style description of a value of the wrong kind: "invalid type: string
// \"10\", expected u64".
std::string unexpected_value(const Json& value, std::string_view expected);

}  // namespace quorel
