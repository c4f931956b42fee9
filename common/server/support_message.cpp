/*
 * Checks a support message, builds its JSON body and turns the server's status and body into the
 * page's answer. The functions share only constants and do no network or disk work, so the caller
 * must run check_support_message before support_request_body, which checks nothing itself.
 */
#include "common/server/support_message.hpp"

#include <array>

#include "common/core/json.hpp"
#include "common/core/version.hpp"
#include "common/json/json_record.hpp"
#include "common/text/utf8.hpp"

namespace quorel {
namespace {

constexpr size_t kMinCommentBytes = 5;
constexpr size_t kMaxCaptures = 3;
constexpr uint64_t kMaxCaptureMiB = 6;
constexpr uint64_t kMiB = 1048576;
constexpr std::array<std::string_view, 3> kAcceptedTypes{"image/jpeg", "image/webp", "image/png"};

constexpr std::string_view kDefaultThanks = "Merci \u2014 votre retour a ete transmis.";
constexpr std::string_view kUnexpected = "erreur inattendue";

// The match is exact: "image/PNG" or a type followed by parameters is refused.
bool accepted_type(std::string_view type) {
  for (auto accepted : kAcceptedTypes) {
    if (type == accepted) return true;
  }
  return false;
}

// The member as a JSON text, when the body is an object that holds one.
std::optional<std::string> text_member(const std::optional<Json>& value, std::string_view name) {
  // A member of another type counts as missing, so a "detail" holding an array falls back to the
  // default text instead of failing.
  if (!value || !value->is_object()) return std::nullopt;
  const auto it = value->find(name);
  if (it == value->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

uint64_t estimated_capture_bytes(const std::vector<Capture>& captures) {
  uint64_t total = 0;
  // The division comes first and drops an incomplete group: 10 characters give 2 groups, hence 6
  // bytes. Padding characters count as data, so the estimate can slightly exceed the real size.
  for (const auto& capture : captures) total += uint64_t{capture.donnees_b64.size() / 4} * 3;
  return total;
}

Result<void> check_support_message(const SupportMessage& message) {
  // Decoded arguments are valid UTF-8; repair keeps the trim safe whatever
  // the caller hands in.
  const std::string comment = repair_utf8(message.commentaire);
  // The length is in bytes, not letters: three two-byte accented letters make 6 and pass.
  if (trim_unicode(comment).size() < kMinCommentBytes)
    return fail("Merci de decrire brievement le probleme.");
  if (message.captures.size() > kMaxCaptures) {
    return fail(std::to_string(kMaxCaptures) + " copies d'ecran au maximum.");
  }
  for (const auto& capture : message.captures) {
    if (!accepted_type(capture.type_mime)) {
      return fail("Format non accepte pour \u00ab " + capture.nom + " \u00bb : joignez une image.");
    }
  }
  const uint64_t estimated = estimated_capture_bytes(message.captures);
  // Exactly 6 MiB passes: 8388608 base64 characters give 6291456 bytes, and one more group of 4 is
  // refused.
  if (estimated > kMaxCaptureMiB * kMiB) {
    return fail("Copies d'ecran trop volumineuses (" + std::to_string(estimated / kMiB) + " Mo pour " +
                std::to_string(kMaxCaptureMiB) + " Mo permis).");
  }
  return {};
}

std::string support_request_body(const SupportMessage& message, const SupportSender& sender) {
  Json body = Json::object();
  body["commentaire"] = message.commentaire;
  // An absent diagnostic or contact is sent as null, so the key is present in either case.
  body["diagnostic"] = message.diagnostic ? Json(*message.diagnostic) : Json(nullptr);
  body["contact"] = message.contact ? Json(*message.contact) : Json(nullptr);
  body["hostname"] = sender.hostname;
  body["agent_version"] = std::string(kVersion);
  body["platform"] = sender.platform;
  Json captures = Json::array();
  for (const auto& capture : message.captures) {
    Json c = Json::object();
    c["nom"] = capture.nom;
    c["type_mime"] = capture.type_mime;
    c["donnees_b64"] = capture.donnees_b64;
    captures.push_back(std::move(c));
  }
  body["captures"] = std::move(captures);
  return to_compact(body);
}

Result<std::string> support_answer(int status, const std::optional<std::string>& body) {
  // A body that cannot be read, or is not one JSON value, has no members.
  std::optional<Json> value;
  if (body) {
    auto read = json::read_document(*body, json::any);
    if (read) value = std::move(*read);
  }
  // The status alone decides success: a 204 without a body still gives the default thanks. A 500
  // without a readable detail gives "erreur inattendue (HTTP 500)".
  if (status >= 200 && status <= 299) {
    auto message = text_member(value, "message");
    return message ? std::move(*message) : std::string(kDefaultThanks);
  }
  auto detail = text_member(value, "detail");
  return fail((detail ? std::move(*detail) : std::string(kUnexpected)) + " (HTTP " + std::to_string(status) +
              ")");
}

}  // namespace quorel
