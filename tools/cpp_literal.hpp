#pragma once
// Writes bytes as C++ string literal lines, for the build-time embedders.
#include <cstdio>
#include <string_view>

namespace quorel::tools {

// One literal split over lines of `per_line` bytes; every byte that is not
// plain printable ASCII becomes a three-digit octal escape, which a following
// digit can never extend.
inline void write_literal(std::FILE* out, std::string_view bytes, size_t per_line = 96) {
  if (bytes.empty()) {
    std::fputs("    \"\"", out);
    return;
  }
  for (size_t i = 0; i < bytes.size(); i += per_line) {
    std::fputs(i == 0 ? "    \"" : "\n    \"", out);
    for (size_t k = i; k < i + per_line && k < bytes.size(); ++k) {
      const auto c = static_cast<unsigned char>(bytes[k]);
      if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"' && c != '?') {
        std::fputc(c, out);
      } else {
        std::fprintf(out, "\\%03o", c);
      }
    }
    std::fputc('"', out);
  }
}

}  // namespace quorel::tools
