/*
 * Chooses the expected hash from the configuration text or, failing that, from the installation
 * settings, then compares it with the hash of the password given. The choice is made afresh for
 * each test and nothing is kept here between calls.
 */
#include "common/config/admin_password.hpp"

#include <openssl/crypto.h>

#include "common/config/config_file.hpp"
#include "common/config/config_line.hpp"
#include "common/config/install_settings.hpp"
#include "common/text/sha256_hex.hpp"

namespace quorel {

std::optional<std::string> expected_admin_hash_in(std::string_view config_text,
                                                  std::string_view default_hash) {
  std::optional<std::string> candidate;
  for (const auto& line : config_lines(config_text)) {
    if (line.header || line.section != "[agent]") continue;
    auto entry = parse_config_line(line.trimmed);
    if (entry && entry->key == "admin_password_hash") candidate = std::move(entry->value);
  }
  // An empty value still fills the candidate and so keeps the default from being used;
  // admin_password_matches then answers false, 0 characters against 64.
  if (candidate) return candidate;
  if (!default_hash.empty()) return std::string(default_hash);
  return std::nullopt;
}

std::optional<std::string> expected_admin_hash(const HostPaths& paths) {
  // An unreadable configuration arrives as empty text, which leaves the decision to the
  // installation's default.
  return expected_admin_hash_in(read_config_text_or_empty(paths),
                                read_install_settings(paths).default_admin_password_hash);
}

bool admin_password_matches(const HostPaths& paths, std::string_view password) {
  const auto expected = expected_admin_hash(paths);
  if (!expected) return false;
  const std::string actual = sha256_hex(password);
  // Only the length, which is public (always 64 for a real hash), ends the
  // comparison early; the bytes are compared without an early exit.
  if (expected->size() != actual.size()) return false;
  // Reads actual.size() bytes from both sides, so the size test above must come first.
  return CRYPTO_memcmp(expected->data(), actual.data(), actual.size()) == 0;
}

}  // namespace quorel
