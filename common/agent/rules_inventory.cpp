/*
 * Lists the rule files of two directories by extension and reports their counts and names as one
 * JSON object. A directory that cannot be opened counts as empty, so the report always has all
 * four members.
 */
#include "common/agent/rules_inventory.hpp"

#include <dirent.h>

#include <algorithm>
#include <memory>

#include "common/text/utf8.hpp"

namespace quorel {
std::vector<std::string> list_files_with_extensions(const std::filesystem::path& directory,
                                                    std::string_view first, std::string_view second) {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(directory.c_str()), closedir);
  if (!dir) return names;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const size_t dot = name.rfind('.');
    // A dot in first place starts a hidden name, not an extension: ".yml" is skipped, while
    // "a.b.yml" counts as yml.
    if (dot == std::string_view::npos || dot == 0) continue;  // no extension
    const std::string_view ext = name.substr(dot + 1);
    if (ext == first || ext == second) names.push_back(repair_utf8(name));
  }
  // readdir promises no order, so sorting keeps the answer the same from call to call.
  std::sort(names.begin(), names.end());  // std::string orders by unsigned bytes
  return names;
}

Json rules_info(const std::filesystem::path& sigma_dir, const std::filesystem::path& yara_dir) {
  const auto sigma = list_files_with_extensions(sigma_dir, "yml", "yaml");
  const auto yara = list_files_with_extensions(yara_dir, "yar", "yara");
  Json info = Json::object();
  info["sigma_count"] = sigma.size();
  info["yara_count"] = yara.size();
  info["sigma_files"] = sigma;
  info["yara_files"] = yara;
  return info;
}

}  // namespace quorel
