/*
 * Loads the sender's status from a JSON file, turns it back into JSON and writes it out again.
 * Reading goes through static record descriptions that tie member names to struct fields, while
 * writing builds the JSON by hand, so a new member has to be added on both sides under the same
 * name. Loading reports no errors: whatever goes wrong, the caller gets a status with nothing set.
 * Recording a rules sync is a load, a change of one member and a write of the whole file.
 */
#include "common/agent/sender_status.hpp"

#include "common/agent/data_file.hpp"
#include "common/json/json_record.hpp"
#include "common/host/file_write.hpp"

namespace quorel {
namespace {

// Built on the first call and kept for the life of the process, so the reference handed out stays
// valid; the other record functions work the same way.
const json::Record<SendResult>& send_result_record() {
  static const json::Record<SendResult> record{"SendResult",
                                               {
                                                   json::field("timestamp", &SendResult::timestamp),
                                                   json::field("success", &SendResult::success),
                                                   json::field("count", &SendResult::count),
                                                   json::field("endpoint", &SendResult::endpoint),
                                                   json::field("message", &SendResult::message),
                                               }};
  return record;
}

const json::Record<SyncStatus>& sync_status_record() {
  static const json::Record<SyncStatus> record{"SyncStatus",
                                               {
                                                   json::field("timestamp", &SyncStatus::timestamp),
                                                   json::field("success", &SyncStatus::success),
                                                   json::field("sigma_count", &SyncStatus::sigma_count),
                                                   json::field("yara_count", &SyncStatus::yara_count),
                                                   json::field("message", &SyncStatus::message),
                                               }};
  return record;
}

const json::Record<UpdateCheckStatus>& update_check_record() {
  static const json::Record<UpdateCheckStatus> record{
      "UpdateCheckStatus",
      {
          json::field("timestamp", &UpdateCheckStatus::timestamp),
          json::field("update_available", &UpdateCheckStatus::update_available),
          json::field("current_version", &UpdateCheckStatus::current_version),
          json::field("latest_version", &UpdateCheckStatus::latest_version),
      }};
  return record;
}

// Every member may be null or missing, also from the end of the positional
// form; unknown members are skipped.
const json::Record<SenderStatus>& sender_status_record() {
  static const json::Record<SenderStatus> record = [] {
    // One description serves the five members that hold a send result; optional() is what lets
    // each of them be null.
    const auto send = json::optional(send_result_record());
    return json::Record<SenderStatus>{
        "SenderStatus",
        {
            json::field("last_logs_send", &SenderStatus::last_logs_send, send).with_default(),
            json::field("last_threats_send", &SenderStatus::last_threats_send, send).with_default(),
            json::field("last_rules_sync", &SenderStatus::last_rules_sync,
                        json::optional(sync_status_record()))
                .with_default(),
            json::field("last_update_check", &SenderStatus::last_update_check,
                        json::optional(update_check_record()))
                .with_default(),
            json::field("last_quarantine_send", &SenderStatus::last_quarantine_send, send).with_default(),
            json::field("last_patches_send", &SenderStatus::last_patches_send, send).with_default(),
            json::field("last_zero_trust_send", &SenderStatus::last_zero_trust_send, send).with_default(),
        }};
  }();
  return record;
}

// The four white space characters of JSON. isspace would also take vertical tab and form feed, and
// depends on the locale.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// An absent result becomes null instead of being left out, so the written object always has the
// same members.
Json send_result_json(const std::optional<SendResult>& r) {
  if (!r) return nullptr;
  Json j = Json::object();
  j["timestamp"] = r->timestamp;
  j["success"] = r->success;
  j["count"] = r->count;
  j["endpoint"] = r->endpoint;
  j["message"] = r->message;
  return j;
}

Json sync_status_json(const std::optional<SyncStatus>& s) {
  if (!s) return nullptr;
  Json j = Json::object();
  j["timestamp"] = s->timestamp;
  j["success"] = s->success;
  j["sigma_count"] = s->sigma_count;
  j["yara_count"] = s->yara_count;
  j["message"] = s->message;
  return j;
}

Json update_check_json(const std::optional<UpdateCheckStatus>& u) {
  if (!u) return nullptr;
  Json j = Json::object();
  j["timestamp"] = u->timestamp;
  j["update_available"] = u->update_available;
  j["current_version"] = u->current_version;
  j["latest_version"] = u->latest_version;
  return j;
}

}  // namespace

// A missing file, a failed read, a bad document and an empty file all give the default status, and
// the caller cannot tell them apart.
SenderStatus load_sender_status(const std::filesystem::path& file) {
  auto opened = DataFile::open(file);
  if (!opened) return {};
  const DataFile& f = *opened;
  f.expect_sequential();

  // Leading white space is dropped as it is read; the value and what
  // follows are gathered up to the bound.
  static constexpr std::size_t kChunk = 64u << 10;
  std::string chunk(kChunk, '\0');
  std::string document;
  bool at_end = false;
  // The size is tested before each read, so the document can pass the bound by up to one chunk.
  // Leaving the loop this way keeps `at_end` false, which tells the code below that the file may
  // go on.
  while (document.size() <= kMaxSenderStatusDocument) {
    const auto n = f.read(chunk.data(), chunk.size());
    if (!n) return {};
    if (*n == 0) {
      at_end = true;
      break;
    }
    std::string_view got(chunk.data(), *n);
    // While only blanks have come, the document stays empty and the next chunk is trimmed too.
    // Leading white space of any length therefore takes no memory and does not count towards the
    // bound.
    if (document.empty()) {
      std::size_t start = 0;
      while (start < got.size() && is_blank(got[start])) ++start;
      got.remove_prefix(start);
    }
    document.append(got);
  }
  // Nothing but white space, or no bytes at all, holds no value to parse.
  if (document.empty()) return {};

  json::Parser p(document);
  SenderStatus status;
  // A failed read may have filled some members already, so a fresh status is returned and not this
  // one.
  if (!sender_status_record().read(p, status) || !p.finish()) return {};
  // The value ended within the bound: the rest of the file may hold only
  // white space, checked as it streams past.
  while (!at_end) {
    // Reuses the chunk, whose bytes were copied into the document, so a long blank tail needs no
    // further memory. One other byte in it voids the whole status, even though the value itself
    // was parsed.
    const auto n = f.read(chunk.data(), chunk.size());
    if (!n) return {};
    if (*n == 0) break;
    for (std::size_t i = 0; i < *n; ++i) {
      if (!is_blank(chunk[i])) return {};
    }
  }
  return status;
}

// The keys must match those in sender_status_record(), or a written member would be skipped as
// unknown at the next load.
Json sender_status_json(const SenderStatus& s) {
  Json j = Json::object();
  j["last_logs_send"] = send_result_json(s.last_logs_send);
  j["last_threats_send"] = send_result_json(s.last_threats_send);
  j["last_rules_sync"] = sync_status_json(s.last_rules_sync);
  j["last_update_check"] = update_check_json(s.last_update_check);
  j["last_quarantine_send"] = send_result_json(s.last_quarantine_send);
  j["last_patches_send"] = send_result_json(s.last_patches_send);
  j["last_zero_trust_send"] = send_result_json(s.last_zero_trust_send);
  return j;
}

std::string sender_status_compact(const SenderStatus& status) {
  return to_compact(sender_status_json(status));
}

std::string sender_status_pretty(const SenderStatus& status) { return to_pretty(sender_status_json(status)); }

// Writes the indented form; load_sender_status() reads it back, as white space between the JSON
// tokens does not matter.
Result<void> write_sender_status(const std::filesystem::path& file, const SenderStatus& status) {
  return write_file_replacing(file, sender_status_pretty(status));
}

// The file is replaced as a whole, so the other members have to be loaded first to be kept. When
// the load gives the default status, as for a file that does not exist yet, they are written as
// null. The result tells only whether the write succeeded.
Result<void> record_rules_sync(const std::filesystem::path& file, const SyncStatus& sync) {
  SenderStatus status = load_sender_status(file);
  status.last_rules_sync = sync;
  return write_sender_status(file, status);
}

}  // namespace quorel
