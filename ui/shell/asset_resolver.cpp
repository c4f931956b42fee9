/*
 * Maps a request path to an embedded page file, unpacks it in memory and wraps the result as a
 * reply. The lookup tries several keys in order and stops at the first one present. Lookup and
 * decoding failures travel up as error text and end as the body of a status 500 answer.
 */
#include "ui/shell/asset_resolver.hpp"

#include <brotli/decode.h>

#include <array>
#include <memory>

#include "ui/shell/channel_protocol.hpp"
#include "ui/shell/content_type.hpp"

namespace quorel {

Result<std::string> brotli_decode(std::string_view compressed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!state) return fail("brotli decoder unavailable");
  std::string out;
  std::array<uint8_t, 65536> buffer;
  size_t in_left = compressed.size();
  auto in = reinterpret_cast<const uint8_t*>(compressed.data());
  for (;;) {
    size_t out_left = buffer.size();
    uint8_t* next_out = buffer.data();
    const auto rc = BrotliDecoderDecompressStream(state.get(), &in_left, &in, &out_left, &next_out, nullptr);
    // Each round appends only the filled part of the buffer: 150000 decoded bytes arrive as 65536,
    // 65536 and 18928. The decoder advances in and in_left itself, so they must live outside the
    // loop.
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - out_left);
    if (rc == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // An error, or input that ends before the stream does.
    return fail("damaged brotli stream");
  }
}

Result<ResolvedAsset> resolve_asset(const AssetTable& table, std::string_view path) {
  std::string name(path.empty() ? "index.html" : path.starts_with('/') ? path.substr(1) : path);
  const std::string candidates[] = {"/" + name, "/" + name + ".html", "/" + name + "/index.html",
                                    "/index.html"};
  for (const auto& key : candidates) {
    const EmbeddedFile* file = table.find(key);
    if (file == nullptr) continue;
    auto bytes = brotli_decode(file->brotli);
    // A damaged file ends the search; later candidates are not tried in its place.
    if (!bytes) return fail("asset " + key + " cannot be decoded: " + bytes.error());
    return ResolvedAsset{key, std::move(*bytes)};
  }
  // Reached only when the table lacks "/index.html" too; otherwise an unknown path gets the start
  // page with status 200.
  return fail("asset not found: " + name);
}

Result<ResolvedAsset> resolve_asset(std::string_view path) { return resolve_asset(FrontendAssets, path); }

AssetAnswer answer_asset_request(const AssetTable& table, std::string_view path) {
  auto found = resolve_asset(table, path);
  if (!found) return AssetAnswer{500, "text/plain", std::string(kPageOrigin), found.error()};
  std::string type(content_type_for(found->key, found->bytes));
  return AssetAnswer{200, std::move(type), std::string(kPageOrigin), std::move(found->bytes)};
}

}  // namespace quorel
