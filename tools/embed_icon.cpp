// Build-time converter of the window icon: decodes a 512 by 512 PNG with an
// alpha channel and writes its raw RGBA pixels as C++ source.
//
//   embed_icon <output.cpp> <icon.png>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/cpp_literal.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: embed_icon <output.cpp> <icon.png>\n");
    return 2;
  }
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(argv[2], &error);
  if (pixbuf == nullptr) {
    std::fprintf(stderr, "embed_icon: %s: %s\n", argv[2], error->message);
    g_error_free(error);
    return 1;
  }
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  if (width != 512 || height != 512 || !gdk_pixbuf_get_has_alpha(pixbuf) ||
      gdk_pixbuf_get_n_channels(pixbuf) != 4 || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
    std::fprintf(stderr, "embed_icon: %s must be 512x512 RGBA with 8 bits a channel\n", argv[2]);
    g_object_unref(pixbuf);
    return 1;
  }
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const auto* pixels = reinterpret_cast<const char*>(gdk_pixbuf_read_pixels(pixbuf));
  std::string rgba;
  rgba.reserve(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    rgba.append(pixels + static_cast<size_t>(y) * stride, static_cast<size_t>(width) * 4);
  g_object_unref(pixbuf);

  const std::string temp = std::string(argv[1]) + ".tmp";
  std::FILE* out = std::fopen(temp.c_str(), "wb");
  if (out == nullptr) return 1;
  std::fputs("// Generated at build time by tools/embed_icon from icons/icon.png. Do not edit.\n", out);
  std::fputs("#include \"ui/shell/window_icon.hpp\"\n\nnamespace quorel {\nnamespace {\n\n", out);
  std::fputs("alignas(16) constexpr char kPixels[] =\n", out);
  quorel::tools::write_literal(out, rgba, 128);
  std::fputs(";\nstatic_assert(sizeof kPixels - 1 == kWindowIconBytes);\n\n}  // namespace\n\n", out);
  std::fputs("std::span<const uint8_t> window_icon_rgba() {\n", out);
  std::fputs("  return {reinterpret_cast<const uint8_t*>(kPixels), kWindowIconBytes};\n}\n\n", out);
  std::fputs("}  // namespace quorel\n", out);
  if (std::fclose(out) != 0) return 1;
  std::filesystem::rename(temp, argv[1]);
  return 0;
}
