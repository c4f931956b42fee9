#pragma once
// Finding a page file for a request path and building the answer the page
// scheme sends for it. No GTK: the scheme handler only copies the answer out.
#include <string>
#include <string_view>

#include "common/core/result.hpp"
#include "ui/shell/asset_table.hpp"

namespace quorel {

struct ResolvedAsset {
  std::string key;    // the table key that was found, "/index.html"
  std::string bytes;  // the decoded file
};

// Tries "/name", "/name.html", "/name/index.html", then "/index.html" (name is
// the path without one leading "/", "index.html" when empty) and decodes the
// first that exists. Fails with "asset not found: {name}".
Result<ResolvedAsset> resolve_asset(const AssetTable& table, std::string_view path);
Result<ResolvedAsset> resolve_asset(std::string_view path);

// The whole Brotli stream decoded; nothing when it is damaged or cut short.
Result<std::string> brotli_decode(std::string_view compressed);

struct AssetAnswer {
  int status = 200;
  std::string content_type;
  std::string allow_origin;  // Access-Control-Allow-Origin
  std::string body;
};

// 200 with the file and its content type, or 500 "text/plain" with the
// failure text; both name the page's own origin as the allowed origin.
AssetAnswer answer_asset_request(const AssetTable& table, std::string_view path);

}  // namespace quorel
