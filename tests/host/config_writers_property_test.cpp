// Random valid configuration files and random accepted values through the
// three configuration writers, every result read back by a real TOML reader
// (Python's tomllib, as its own process): the file still reads, each written
// key holds exactly the value given, every other value is what it was, and
// every line the writer does not rewrite is byte for byte the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>

#include "common/config/config_fields.hpp"
#include "common/config/config_line.hpp"
#include "common/host/process.hpp"
#include "common/text/sha256_hex.hpp"
#include "tests/host/command_call.hpp"
#include "tests/support/temp_root.hpp"

namespace quorel {
namespace {

using testing::call_command;
using testing::TempRoot;
using Doc = nlohmann::json;  // sorted members: documents compare whatever their key order

constexpr const char* kTomlToJson = R"py(
import json, sys, tomllib
for path in sys.argv[1:]:
    try:
        with open(path, "rb") as f:
            print(json.dumps({"doc": tomllib.load(f)}, sort_keys=True, default=str))
    except Exception as e:
        print(json.dumps({"error": type(e).__name__ + ": " + str(e)}))
)py";

// One line of a generated file, with what a writer may do with it.
struct GenLine {
  std::string text;   // without its line end
  std::string table;  // the TOML table it belongs to ("" at the top)
  std::string key;    // a bare key the line sets, when it is a key line of an exactly written header
  bool crlf = false;
};

class Generator {
 public:
  explicit Generator(uint64_t seed) : rng_(seed) {}

  size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
  bool chance(int percent) { return below(100) < static_cast<size_t>(percent); }

  // A text any writer accepts: no double quote, backslash, or control
  // character but the tab; "#", "=", quotes, blanks and non-ASCII included.
  std::string text() {
    static const char* const pieces[] = {"a",
                                         "Z",
                                         "0",
                                         " ",
                                         "\t",
                                         "#",
                                         "=",
                                         "'",
                                         "[x]",
                                         "/",
                                         ":",
                                         "-",
                                         "_",
                                         ".",
                                         "{",
                                         "}",
                                         ",",
                                         "\xC3\xA9",
                                         "\xE4\xB8\xAD",
                                         "\xF0\x9F\x94\x92",
                                         "\xC2\x85",
                                         "\xE2\x80\xA8",
                                         "https://h:8443/p?q=1&r=2"};
    std::string out;
    for (size_t n = below(12); n > 0; --n) out += pieces[below(std::size(pieces))];
    return out;
  }

  uint64_t count() {
    switch (below(4)) {
      case 0:
        return below(3);
      case 1:
        return below(100000);
      case 2:
        return 9223372036854775807ull - below(3);
      default:
        return std::uniform_int_distribution<uint64_t>(0, 9223372036854775807ull)(rng_);
    }
  }

  // Any single-line TOML value, as written in a file.
  std::string any_value() {
    switch (below(9)) {
      case 0:
        return "\"" + text() + "\"";
      case 1:
        return "\"esc \\t \\\" \\\\ \\u00e9\"";
      case 2:
        return "'C:\\literal \"x\"'";
      case 3:
        return std::to_string(below(1000));
      case 4:
        return "-17";
      case 5:
        return "1.5e3";
      case 6:
        return chance(50) ? "true" : "false";
      case 7:
        return "[1, \"two\", [3]]";
      default:
        return "{ a = 1, b = \"#\" }";
    }
  }

  std::string blanks() { return std::string(below(3), chance(50) ? ' ' : '\t'); }
  std::string comment() { return chance(40) ? "  # " + text() : ""; }

  std::string key_line(const std::string& key, const std::string& value) {
    return blanks() + key + blanks() + "=" + blanks() + value + blanks() + comment();
  }

  std::mt19937_64& rng() { return rng_; }

 private:
  std::mt19937_64 rng_;
};

// The keys the writers know, by table (the value type shown by an example).
const std::vector<std::pair<std::string, std::vector<std::string>>>& known_tables() {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> tables = {
      {"agent", {"admin_password_hash", "data_dir"}},
      {"sender",
       {"server_url", "api_key", "verify_tls", "interval_seconds", "batch_size",
        "rules_sync_interval_seconds"}},
      {"logging", {"level"}},
      {"collecte_logs", {"enabled", "interval_seconds", "max_events_per_pull"}},
      {"collecte_threats", {"sigma_enabled", "yara_enabled", "sigma_rules_path"}},
      {"collecte_threats.response", {"enabled", "prevention_enabled", "min_severity"}},
  };
  return tables;
}

// Keys no writer touches in any table (none begins like a rewritten key).
const char* const kOtherKeys[] = {"note", "extra_key", "retries", "labels", "path", "mode-2"};

struct GeneratedFile {
  std::vector<GenLine> lines;
  std::string text() const {
    std::string out;
    for (const auto& l : lines) out += l.text + (l.crlf ? "\r\n" : "\n");
    return out;
  }
};

GeneratedFile generate(Generator& g, const std::string& hash) {
  GeneratedFile file;
  const auto push = [&](std::string text, std::string table, std::string key = {}) {
    file.lines.push_back({std::move(text), std::move(table), std::move(key), g.chance(20)});
  };
  const auto filler = [&](const std::string& table) {
    for (size_t n = g.below(3); n > 0; --n) {
      if (g.chance(50)) {
        push(g.blanks(), table);
      } else {
        push(g.blanks() + "# " + g.text(), table);
      }
    }
  };
  filler("");
  if (g.chance(50)) push(g.key_line("title", g.any_value()), "");
  auto tables = known_tables();
  tables.push_back({"extra", {}});
  tables.push_back({"extra.deep", {}});
  std::shuffle(tables.begin(), tables.end(), g.rng());
  for (const auto& [table, keys] : tables) {
    // [agent] is always opened as itself; another table is sometimes
    // absent, or opened by a header the console's readers do not take for it.
    if (table != "agent" && g.chance(15)) continue;
    const bool exact = table == "agent" || g.chance(85);
    push(exact ? "[" + table + "]" + (g.chance(10) ? g.blanks() : "")
               : "[ " + table + " ]" + (g.chance(50) ? "  # variant" : ""),
         table);
    filler(table);
    std::vector<std::string> names(keys.begin(), keys.end());
    for (const char* other : kOtherKeys)
      if (g.chance(30)) names.push_back(other);
    std::shuffle(names.begin(), names.end(), g.rng());
    for (const auto& key : names) {
      if (g.chance(25)) continue;
      const std::string value = key == "admin_password_hash" ? "\"" + hash + "\"" : g.any_value();
      push(g.key_line(key, value), table, exact ? key : "");
      filler(table);
    }
  }
  return file;
}

// The form's (table, key) for each member that has a line.
std::string table_of(const ConfigFieldRow& row) {
  return std::string(row.section.substr(1, row.section.size() - 2));
}

Doc toml_value(const ConfigFieldsInput& f, const ConfigFieldRow& row) {
  return std::visit([&](auto member) { return Doc(f.*member); }, row.member);
}

// The written line a writer gives a key, or nothing when it keeps the line.
std::optional<Doc> fields_value(const ConfigFieldsInput& f, const std::string& table,
                                const std::string& key) {
  if (table == "agent" && key == "admin_password_hash") {
    if (f.admin_password.empty()) return std::nullopt;
    return Doc(sha256_hex(f.admin_password));
  }
  for (const auto& row : config_field_rows()) {
    if (!row.key.empty() && table_of(row) == table && row.key == key) return toml_value(f, row);
  }
  return std::nullopt;
}

struct ActiveResponse {
  bool enabled = false, prevention = false;
  std::string severity;
};

std::optional<Doc> response_value(const ActiveResponse& a, const std::string& table, const std::string& key) {
  if (table != "collecte_threats.response") return std::nullopt;
  if (key == "enabled") return Doc(a.enabled);
  if (key == "prevention_enabled") return Doc(a.prevention);
  if (key == "min_severity") return Doc(a.severity);
  return std::nullopt;
}

// The document a writer must give: the original one with each rewritten key
// set to its new value.
template <class NewValue>
Doc expected_doc(Doc doc, const GeneratedFile& file, NewValue new_value) {
  for (const auto& l : file.lines) {
    if (l.key.empty()) continue;
    if (auto v = new_value(l.table, l.key)) {
      Doc* t = &doc;
      size_t start = 0;
      for (size_t dot; (dot = l.table.find('.', start)) != std::string::npos; start = dot + 1)
        t = &(*t)[l.table.substr(start, dot - start)];
      (*t)[l.table.substr(start)][l.key] = *v;
    }
  }
  return doc;
}

// Each line of `out` is the generated line (its carriage return dropped)
// unless the writer rewrites it; `inserted` is an index of `out` holding a
// line the writer added, skipped here.
template <class NewValue>
void expect_untouched_lines(const GeneratedFile& in, const std::string& out, NewValue new_value,
                            std::optional<size_t> inserted, const std::string& trace) {
  const auto lines = split_config_lines(out);
  size_t o = 0;
  for (const auto& l : in.lines) {
    if (inserted && o == *inserted) ++o;
    ASSERT_LT(o, lines.size()) << trace;
    if (l.key.empty() || !new_value(l.table, l.key)) {
      EXPECT_EQ(lines[o], l.text) << trace << " line " << o;
    } else {
      EXPECT_TRUE(lines[o].starts_with(l.key + " = ")) << trace << " line " << o << ": " << lines[o];
    }
    ++o;
  }
}

TEST(ConfigWritersProperty, RandomFilesStayValidTomlWithOnlyTheirKeysChanged) {
  TempRoot root;
  CommandContext context;
  context.paths = root.host();
  std::filesystem::create_directories(context.paths.tmp_dir);
  root.stand_in("pkexec", "exit 0\n");  // the collector's restart
  const std::string password = "s3cret";
  const std::string hash = sha256_hex(password);
  // The gate opens for the password also where [agent] holds no hash line.
  root.write("opt/quorel/quorel-edr-gui.settings", "default_admin_password_hash = " + hash + "\n");
  const auto out_dir = root.path() / "results";
  std::filesystem::create_directories(out_dir);

  struct Case {
    uint64_t seed;
    GeneratedFile file;
    ConfigFieldsInput fields;
    ActiveResponse response;
    std::string saved, fields_out, response_out;
  };
  std::vector<Case> cases;
  constexpr int kCases = 150;
  for (int i = 0; i < kCases; ++i) {
    Case c;
    c.seed = 0x5eed0000u + static_cast<uint64_t>(i);
    Generator g(c.seed);
    c.file = generate(g, hash);
    // Random accepted values for the whole form.
    ConfigFieldsInput& f = c.fields;
    for (const auto& row : config_field_rows()) {
      std::visit(
          [&](auto member) {
            using T = std::remove_reference_t<decltype(f.*member)>;
            if constexpr (std::is_same_v<T, bool>) f.*member = g.chance(50);
            if constexpr (std::is_same_v<T, uint64_t>) f.*member = g.count();
            if constexpr (std::is_same_v<T, std::string>) f.*member = g.text();
          },
          row.member);
    }
    if (g.chance(50)) f.admin_password.clear();
    c.response = {g.chance(50), g.chance(50), g.text()};

    const std::string text = c.file.text();
    const auto run = [&](const char* name, const Json& args) {
      root.write(context.paths.config_file, text);
      Json with_password = args;
      with_password["password"] = password;
      const auto r = call_command(name, with_password, context);
      EXPECT_TRUE(r.success) << name << " seed " << c.seed << ": " << r.text();
      return TempRoot::read(context.paths.config_file);
    };
    c.saved = run("save_config", {{"content", text}});
    c.fields_out = run("save_config_fields", {{"fields", config_fields_json(f)}});
    c.response_out = run("set_active_response", {{"enabled", c.response.enabled},
                                                 {"prevention", c.response.prevention},
                                                 {"minSeverity", c.response.severity}});
    cases.push_back(std::move(c));
  }

  // One reader process for every file: the generated one and the three results.
  std::vector<std::string> files;
  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const std::pair<const char*, const std::string*> texts[] = {
        {"in", nullptr}, {"saved", &c.saved}, {"fields", &c.fields_out}, {"response", &c.response_out}};
    for (const auto& [name, content] : texts) {
      const auto path = out_dir / (std::to_string(i) + "." + name + ".toml");
      root.write(path, content ? *content : c.file.text());
      files.push_back(path.string());
    }
  }
  std::vector<std::string> args{"-c", kTomlToJson};
  args.insert(args.end(), files.begin(), files.end());
  const auto read = run_capture("python3", args);
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_TRUE(read->success()) << read->stderr_bytes;
  std::vector<Doc> docs;
  for (const auto line : split_config_lines(read->stdout_bytes)) docs.push_back(Doc::parse(line));
  ASSERT_EQ(docs.size(), files.size());

  for (size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const std::string trace = "seed " + std::to_string(c.seed);
    const Doc& in = docs[4 * i];
    ASSERT_TRUE(in.contains("doc")) << trace << " generated an invalid file: " << in.dump() << "\n"
                                    << c.file.text();
    for (size_t k = 1; k < 4; ++k) {
      ASSERT_TRUE(docs[4 * i + k].contains("doc"))
          << trace << " result " << files[4 * i + k] << ": " << docs[4 * i + k].dump();
    }
    EXPECT_EQ(c.saved, c.file.text()) << trace;

    const auto fields_new = [&](const std::string& t, const std::string& k) {
      return fields_value(c.fields, t, k);
    };
    Doc want = expected_doc(in["doc"], c.file, fields_new);
    // Where [agent] holds no hash line, a new password gets one under its header.
    std::optional<size_t> inserted;
    const bool has_hash_line = std::any_of(c.file.lines.begin(), c.file.lines.end(), [](const GenLine& l) {
      return l.table == "agent" && l.key == "admin_password_hash";
    });
    if (!c.fields.admin_password.empty() && !has_hash_line) {
      want["agent"]["admin_password_hash"] = sha256_hex(c.fields.admin_password);
      for (size_t n = 0; n < c.file.lines.size(); ++n) {
        if (c.file.lines[n].text.starts_with("[agent]")) inserted = n + 1;
      }
    }
    EXPECT_EQ(docs[4 * i + 2]["doc"], want) << trace << "\n" << c.fields_out;
    expect_untouched_lines(c.file, c.fields_out, fields_new, inserted, trace + " fields");

    const auto response_new = [&](const std::string& t, const std::string& k) {
      return response_value(c.response, t, k);
    };
    EXPECT_EQ(docs[4 * i + 3]["doc"], expected_doc(in["doc"], c.file, response_new)) << trace << "\n"
                                                                                     << c.response_out;
    expect_untouched_lines(c.file, c.response_out, response_new, std::nullopt, trace + " response");
  }
}

}  // namespace
}  // namespace quorel
