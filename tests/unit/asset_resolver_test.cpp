// The embedded page files: lookup with its fallbacks, decoding and the
// answers of the page scheme.
#include "ui/shell/asset_resolver.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ui/shell/content_type.hpp"

namespace quorel {
namespace {

// Binary mode keeps line ends as they are on disk, which the byte comparison needs. A file that
// cannot be opened gives an empty string and no error, so the caller has to test for that.
std::string source_file(const std::string& relative) {
  std::ifstream in(std::string(QUOREL_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(ResolveAsset, FallbacksEndAtTheDocument) {
  struct Case {
    const char* path;
    const char* key;
    const char* type;
  } cases[] = {
      {"", "/index.html", "text/html"},
      {"/", "/index.html", "text/html"},
      {"/index.html", "/index.html", "text/html"},
      {"/index", "/index.html", "text/html"},   // the name with ".html"
      {"/app", "/index.html", "text/html"},     // not app.js: no extension guessing
      {"/APP.JS", "/index.html", "text/html"},  // keys are exact
      {"/app.js", "/app.js", "text/javascript"},
      {"/i18n.js", "/i18n.js", "text/javascript"},
      {"/style.css", "/style.css", "text/css"},
      {"/logo.webp", "/logo.webp", "image/webp"},  // from its signature
      {"/missing/deeper.png", "/index.html", "text/html"},
  };
  // The lookup and the full answer are run on the same path. An unknown path still answers 200,
  // because it ends at the document: "/missing/deeper.png" comes back as text/html.
  for (const auto& c : cases) {
    auto found = resolve_asset(c.path);
    // Stops the test here on a failed lookup, since the next line reads through the result.
    ASSERT_TRUE(found) << c.path << ": " << found.error();
    EXPECT_EQ(found->key, c.key) << c.path;
    const auto answer = answer_asset_request(FrontendAssets, c.path);
    EXPECT_EQ(answer.status, 200) << c.path;
    EXPECT_EQ(answer.content_type, c.type) << c.path;
    EXPECT_EQ(answer.allow_origin, "quorel://localhost") << c.path;
  }
}

TEST(ResolveAsset, EveryFileDecodesToItsSourceBytes) {
  // The count is fixed, so embedding another page file or dropping one means changing this number
  // as well.
  EXPECT_EQ(FrontendAssets.files.size(), 5u);
  for (const auto& file : FrontendAssets.files) {
    // The stored paths begin with a slash, so "/app.js" becomes "frontend/app.js".
    const std::string source = source_file("frontend" + std::string(file.path));
    // An empty source means the file was not read; the comparison below would then say nothing
    // useful.
    ASSERT_FALSE(source.empty()) << file.path;
    auto found = resolve_asset(file.path);
    ASSERT_TRUE(found) << file.path;
    EXPECT_EQ(found->key, file.path);
    // Compared inside EXPECT_TRUE so that a mismatch prints the path and not two whole files.
    EXPECT_TRUE(found->bytes == source) << file.path << " differs from its source";
    // Text files are stored compressed (the picture is compressed already).
    if (!file.path.ends_with(".webp")) {
      // A source of 10000 bytes must be stored in fewer than 5000.
      EXPECT_LT(file.brotli.size(), source.size() / 2) << file.path;
    }
  }
}

// The fallback looks for exactly "/index.html", so a document in a subfolder does not serve. The
// failure text drops the leading slash of the path, and an empty path is reported as index.html,
// the name it stands for.
TEST(ResolveAsset, TableWithoutDocumentAnswers500) {
  const EmbeddedFile only[] = {{"/a/index.html", ""}};
  const AssetTable table{only};
  const auto answer = answer_asset_request(table, "/b/c.js");
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.content_type, "text/plain");
  EXPECT_EQ(answer.allow_origin, "quorel://localhost");
  EXPECT_EQ(answer.body, "asset not found: b/c.js");
  EXPECT_EQ(resolve_asset(table, "").error(), "asset not found: index.html");
}

TEST(BrotliDecode, DamagedOrCutStreamsFail) {
  const EmbeddedFile& file = FrontendAssets.files.front();
  EXPECT_TRUE(brotli_decode(file.brotli));
  // Half a stream must fail as a whole and not hand back the part that was decoded.
  EXPECT_FALSE(brotli_decode(file.brotli.substr(0, file.brotli.size() / 2)));
  EXPECT_FALSE(brotli_decode("\xff\xff\xff\xff garbage"));
}

// The rows fix the order of the rules: .html and .svg decide at once, then the signature, then the
// extension, and last application/octet-stream. So "/x.js" holding PNG bytes is image/png. A dot
// in a folder name is no extension, and "RIFF" alone is too short to name a format.
TEST(ContentType, SignatureThenExtension) {
  using namespace std::string_view_literals;
  // The sv suffix takes the length from the literal. Built from a plain pointer, the RIFF rows
  // would end at their first zero byte, after five bytes.
  struct Case {
    std::string_view key;
    std::string_view bytes;
    std::string_view type;
  } cases[] = {
      {"/page.html", "\x89PNG\r\n\x1A\n"sv, "text/html"},  // .html wins over any signature
      {"/x.bin", "RIFF\x10\x00\x00\x00WEBPVP8 "sv, "image/webp"},
      {"/x.js", "\x89PNG\r\n\x1A\nrest"sv, "image/png"},
      {"/x.svg", "GIF89a..."sv, "image/svg+xml"},  // no sniffing for .svg
      {"/x.dat", "RIFF\x10\x00\x00\x00WAVEfmt "sv, "audio/x-wav"},
      {"/x.dat", "%PDF-1.7"sv, "application/pdf"},
      {"/x.dat", "wOF2...."sv, "font/woff2"},
      {"/x.mjs", "export {}"sv, "text/javascript"},
      {"/x.less", "a{}"sv, "text/css"},
      {"/x.sass", "a"sv, "text/css"},
      {"/x.styl", "a"sv, "text/css"},
      {"/x.json", "{}"sv, "application/json"},
      {"/x.jsonld", "{}"sv, "application/ld+json"},
      {"/x.csv", "a,b"sv, "text/csv"},
      {"/x.ico", "text"sv, "image/vnd.microsoft.icon"},
      {"/x.mp4", "text"sv, "video/mp4"},
      {"/x.rtf", "text"sv, "application/rtf"},
      {"/x.txt", "text"sv, "text/plain"},
      {"/x.webp", "not a picture"sv, "application/octet-stream"},  // no rule names webp
      {"/x", "plain"sv, "application/octet-stream"},
      {"/dir.d/file", "plain"sv, "application/octet-stream"},
      {"/RIFF.short", "RIFF"sv, "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.key, c.bytes), c.type) << c.key;
}

}  // namespace
}  // namespace quorel
