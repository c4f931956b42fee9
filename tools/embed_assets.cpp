// Build-time embedder of the page files: compresses every file given on the
// command line with Brotli and writes the C++ source of the FrontendAssets
// table, keyed by each file's path below the base directory with a leading "/".
//
//   embed_assets <output.cpp> <base directory> <file>...
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/cpp_literal.hpp"

namespace fs = std::filesystem;

namespace {

bool compress(const std::string& in, std::string& out) {
  size_t size = BrotliEncoderMaxCompressedSize(in.size());
  if (size == 0) size = in.size() + 1024;
  out.resize(size);
  const bool ok = BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                                        in.size(), reinterpret_cast<const uint8_t*>(in.data()), &size,
                                        reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return ok;
}

struct Entry {
  std::string key;
  std::string compressed;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: embed_assets <output.cpp> <base directory> <file>...\n");
    return 2;
  }
  const fs::path output = argv[1];
  const fs::path base = fs::canonical(argv[2]);
  std::vector<Entry> entries;
  for (int i = 3; i < argc; ++i) {
    const fs::path file = fs::canonical(argv[i]);
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "embed_assets: cannot read %s\n", file.c_str());
      return 1;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    Entry e;
    e.key = "/";
    e.key += file.lexically_relative(base).generic_string();
    if (!compress(bytes.str(), e.compressed)) {
      std::fprintf(stderr, "embed_assets: cannot compress %s\n", file.c_str());
      return 1;
    }
    entries.push_back(std::move(e));
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });

  const fs::path temp = output.string() + ".tmp";
  std::FILE* out = std::fopen(temp.c_str(), "wb");
  if (out == nullptr) {
    std::fprintf(stderr, "embed_assets: cannot write %s\n", temp.c_str());
    return 1;
  }
  std::fputs("// Generated at build time by tools/embed_assets from frontend/. Do not edit.\n", out);
  std::fputs("#include \"ui/shell/asset_table.hpp\"\n\nnamespace quorel {\nnamespace {\n\n", out);
  for (size_t i = 0; i < entries.size(); ++i) {
    std::fprintf(out, "// %s\nconstexpr char kFile%zu[] =\n", entries[i].key.c_str(), i);
    quorel::tools::write_literal(out, entries[i].compressed);
    std::fputs(";\n\n", out);
  }
  std::fputs("constexpr EmbeddedFile kFiles[] = {\n", out);
  for (size_t i = 0; i < entries.size(); ++i) {
    std::fprintf(out, "    {\"%s\", {kFile%zu, %zu}},\n", entries[i].key.c_str(), i,
                 entries[i].compressed.size());
  }
  if (entries.empty()) std::fputs("    {\"\", {}},\n", out);
  std::fputs("};\n\n}  // namespace\n\n", out);
  std::fprintf(out, "const AssetTable FrontendAssets{std::span<const EmbeddedFile>(kFiles, %zu)};\n\n",
               entries.size());
  std::fputs("}  // namespace quorel\n", out);
  if (std::fclose(out) != 0) return 1;
  fs::rename(temp, output);
  return 0;
}
