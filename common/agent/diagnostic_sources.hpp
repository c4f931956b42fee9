#pragma once
// Gathering the diagnostic report's facts from the host. Its agent sources
// are looked for beside the running program (data/sender_status.json,
// rules/sigma, rules/yara, logs), not in the configured directories; the
// configuration is read only for whether an API key is set.
#include <filesystem>
#include <string>
#include <vector>

#include "common/agent/diagnostic_report.hpp"
#include "common/host/host_paths.hpp"

namespace quorel {

// The entries of a directory in listing order, each with its own (not a
// link target's) modification time; entries whose time cannot be read are
// left out. Empty when the directory cannot be listed.
std::vector<DatedEntry> dated_dir_entries(const std::filesystem::path& directory);

// The journal text of the newest entries of the logs directory.
std::string journal_text(const std::filesystem::path& logs_dir);

// Every fact of the report, read afresh.
DiagnosticFacts gather_diagnostic_facts(const HostPaths& paths);

// The report as the command answers it. Never fails.
std::string collecter_diagnostic(const HostPaths& paths);

}  // namespace quorel
