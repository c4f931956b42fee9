/*
 * Turns gathered facts into the report text and supplies the helpers that prepare them: reading
 * release files, converting bytes to UTF-8, ordering entries by date and bounding the journal. For
 * the journal, take_next is to be asked before each file and append_file called with the content
 * of those that could be read. The text collected that way can then be passed on as the journal
 * fact.
 */
#include "common/agent/diagnostic_report.hpp"

#include <algorithm>

#include "common/config/config_line.hpp"
#include "common/core/version.hpp"
#include "common/text/utf8.hpp"

namespace quorel {
namespace {

void line(std::string& out, std::string_view label, std::string_view value) {
  out.append(label).append(value).push_back('\n');
}

}  // namespace

std::string format_diagnostic_report(const DiagnosticFacts& f) {
  std::string out;
  out += "=== POSTE ===\n";
  line(out, "Systeme       : ", f.system_name + " " + f.system_version);
  line(out, "Noyau         : ", f.kernel);
  line(out, "Utilisateur   : ", f.user);
  line(out, "Poste         : ", f.hostname);
  line(out, "Identifiant   : ", f.system_uuid);
  line(out, "Adresse MAC   : ", f.primary_mac);

  out += "\n=== AGENT ===\n";
  line(out, "Version       : ", kVersion);
  line(out, "Plateforme    : ", f.platform);
  line(out, "Cle d'API     : ", f.api_key_present ? "presente" : "ABSENTE (agent muet)");
  line(out, "Tenant        : ", "resolu par le serveur a la reception");

  if (f.sender_status_text) {
    out += "\n=== TRANSMISSION ===\n";
    line(out, "", trim_unicode(*f.sender_status_text));
  } else {
    out += "\n=== TRANSMISSION === (statut indisponible)\n";
  }

  out += "\n=== REGLES POSEES ===\n";
  line(out, "Sigma : ", std::to_string(f.sigma_entries));
  line(out, "YARA  : ", std::to_string(f.yara_entries));

  out += "\n=== JOURNAUX (fin des fichiers les plus recents) ===\n";
  if (trim_unicode(f.journal).empty()) {
    out += "(aucun journal accessible)\n";
  } else {
    out += f.journal;
    // The same limit at which JournalText stops adding lines, so a journal that reached it is
    // marked as cut.
    if (f.journal.size() >= JournalText::kMaxBytes) {
      out += "\n[... tronque : envoyer les journaux complets sur demande ...]\n";
    }
  }
  return out;
}

std::optional<std::string> release_file_value(std::string_view text, std::string_view key_with_equals) {
  for (const auto l : split_config_lines(text)) {
    // The equals sign belongs to the key, so "VERSION=" does not match a VERSION_ID line. For the
    // key "VERSION_ID=", the line VERSION_ID="12" gives 12.
    if (!l.starts_with(key_with_equals)) continue;
    std::string value(l.substr(key_with_equals.size()));
    std::erase(value, '"');
    return value;
  }
  return std::nullopt;
}

std::string latin1_without_zeros(std::string_view bytes) {
  std::string out;
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == 0) continue;
    if (b < 0x80) {
      out.push_back(ch);
    } else {
      // Bytes from 0x80 up become two UTF-8 bytes, the top two bits in the first and the low six
      // in the second: 0xE9 gives 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

bool JournalText::take_next() {
  if (examined_ >= kMaxFiles || full()) return false;
  ++examined_;
  return true;
}

void JournalText::append_file(std::string_view name, std::string_view text) {
  const auto lines = split_config_lines(text);
  text_ += "\n--- ";
  text_ += name;
  text_ += " (" + std::to_string(lines.size()) + " lignes au total) ---\n";
  const size_t first = lines.size() > kLinesPerFile ? lines.size() - kLinesPerFile : 0;
  for (size_t i = first; i < lines.size(); ++i) {
    // Tested before a line is added, never within one, so lines stay whole and the last one may
    // carry the text past the limit.
    if (full()) return;
    text_.append(lines[i]).push_back('\n');
  }
}

void sort_newest_first(std::vector<DatedEntry>& entries) {
  // Nanoseconds decide only between equal seconds; the stable sort leaves full ties in their
  // incoming order.
  std::stable_sort(entries.begin(), entries.end(), [](const DatedEntry& a, const DatedEntry& b) {
    if (a.modified_seconds != b.modified_seconds) return a.modified_seconds > b.modified_seconds;
    return a.modified_nanoseconds > b.modified_nanoseconds;
  });
}

}  // namespace quorel
