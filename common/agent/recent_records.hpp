#pragma once
// The most recent records of the agent's output files, newest first: the
// threat entries of threats.jsonl and the log entries of logs.jsonl.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/json.hpp"

namespace quorel {

// One detection: timestamp, rule_name, severity, engine, category, process
// (text or null) and details (the record written out with a two-space
// indent). Nothing when the line is not one JSON value (white space aside)
// or is nested too deeply.
std::optional<Json> threat_entry(std::string_view line);

// One log event as compact JSON text: timestamp, log_name, event_id (low 32
// bits), provider_name, level (low 8 bits), machine_name, record_id (or
// null). Nothing when the line is not UTF-8, not one JSON value or nested
// too deeply. The log entries are written as text directly, the way the
// JSON library would write them, without building a value: the log screen
// asks for thousands of them at a time.
std::optional<std::string> log_entry(std::string_view line);

// The entries of the lines (given in file order) that parse, newest first;
// the log entries as the compact JSON text of the array.
Json threat_entries(const std::vector<std::string>& lines);
std::string log_entries(const std::vector<std::string>& lines);

// The entries of the last `count` lines of the file, newest first; [] when
// the file cannot be read.
Json recent_threats(const std::filesystem::path& threats_file, uint64_t count);
std::string recent_logs(const std::filesystem::path& logs_file, uint64_t count);

}  // namespace quorel
