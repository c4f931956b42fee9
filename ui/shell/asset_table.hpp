#pragma once
// The page files compiled into the program: each file of frontend/, keyed by
// its path with a leading "/", its bytes Brotli-compressed at build time.
#include <span>
#include <string_view>

namespace quorel {

struct EmbeddedFile {
  std::string_view path;    // "/index.html"
  std::string_view brotli;  // the compressed bytes
};

struct AssetTable {
  std::span<const EmbeddedFile> files;

  // Exact, case-sensitive lookup; nullptr when the key is absent.
  const EmbeddedFile* find(std::string_view key) const {
    for (const auto& f : files) {
      if (f.path == key) return &f;
    }
    return nullptr;
  }
};

// The table of the program's own page, generated from frontend/ at build time.
extern const AssetTable FrontendAssets;

}  // namespace quorel
