/*
 * Picks the content type for a page file from its key and its bytes. HTML and SVG are decided by
 * name; other files are matched against known signatures first, and the extension counts only when
 * nothing matches. Containers that share one signature are split by a brand or sub-type field
 * before the plain table is searched. The results are views of string literals, so they stay valid
 * after the file's bytes are gone.
 */
#include "ui/shell/content_type.hpp"

#include <array>

namespace quorel {
namespace {

bool has_at(std::string_view bytes, size_t offset, std::string_view magic) {
  // The length is tested first, since substr throws when the offset lies past the end. For "ustar"
  // at 257, at least 262 bytes are needed.
  return bytes.size() >= offset + magic.size() && bytes.substr(offset, magic.size()) == magic;
}

using namespace std::string_view_literals;

struct Signature {
  size_t offset;
  // Filled from literals with the sv suffix, because several signatures contain zero bytes, at
  // which a plain C string would end.
  std::string_view magic;
  std::string_view type;
};

// Fixed signatures at fixed offsets; the containers with sub-types (RIFF, ISO
// base media, EBML, bitmap) are told apart in sniff_signature.
constexpr std::array kSignatures = {
    Signature{0, "\xFF\xD8\xFF"sv, "image/jpeg"},
    Signature{0, "\x89PNG\r\n\x1A\n"sv, "image/png"},
    Signature{0, "GIF87a"sv, "image/gif"},
    Signature{0, "GIF89a"sv, "image/gif"},
    Signature{0, "\x00\x00\x01\x00"sv, "image/vnd.microsoft.icon"},
    Signature{0, "II*\x00"sv, "image/tiff"},
    Signature{0, "MM\x00*"sv, "image/tiff"},
    Signature{0, "\xFF\x0A"sv, "image/jxl"},
    Signature{0, "8BPS"sv, "image/vnd.adobe.photoshop"},
    Signature{0, "ID3"sv, "audio/mpeg"},
    Signature{0, "\xFF\xFB"sv, "audio/mpeg"},
    Signature{0, "\xFF\xF3"sv, "audio/mpeg"},
    Signature{0, "\xFF\xF2"sv, "audio/mpeg"},
    Signature{0, "OggS"sv, "audio/ogg"},
    Signature{0, "fLaC"sv, "audio/x-flac"},
    Signature{0, "MThd"sv, "audio/midi"},
    Signature{0, "#!AMR"sv, "audio/amr"},
    Signature{0, "FLV\x01"sv, "video/x-flv"},
    Signature{0, "PK\x03\x04"sv, "application/zip"},
    Signature{0, "\x1F\x8B"sv, "application/gzip"},
    Signature{0, "BZh"sv, "application/x-bzip2"},
    Signature{0, "7z\xBC\xAF\x27\x1C"sv, "application/x-7z-compressed"},
    Signature{0,
              "\xFD"
              "7zXZ\x00"sv,
              "application/x-xz"},
    Signature{0, "Rar!\x1A\x07"sv, "application/vnd.rar"},
    Signature{0, "\x28\xB5\x2F\xFD"sv, "application/zstd"},
    Signature{257, "ustar"sv, "application/x-tar"},
    Signature{0, "MSCF"sv, "application/vnd.ms-cab-compressed"},
    Signature{0,
              "\x00"
              "asm"sv,
              "application/wasm"},
    Signature{0,
              "\x7F"
              "ELF"sv,
              "application/x-executable"},
    Signature{0, "SQLite format 3\x00"sv, "application/vnd.sqlite3"},
    Signature{0, "wOFF"sv, "font/woff"},
    Signature{0, "wOF2"sv, "font/woff2"},
    Signature{0, "\x00\x01\x00\x00\x00"sv, "font/ttf"},
    Signature{0, "OTTO"sv, "font/otf"},
    Signature{0, "%PDF"sv, "application/pdf"},
    Signature{0, "{\\rtf"sv, "application/rtf"},
    Signature{0, "%!PS"sv, "application/postscript"},
    Signature{0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, "application/x-ole-storage"},
};

// Brands are four characters padded with spaces, so "qt  " needs both of its spaces. A brand not
// listed here counts as MP4.
std::string_view iso_media_type(std::string_view brand) {
  if (brand == "avif" || brand == "avis") return "image/avif";
  if (brand == "heic" || brand == "heix" || brand == "mif1" || brand == "msf1") return "image/heif";
  if (brand == "qt  ") return "video/quicktime";
  if (brand == "M4A ") return "audio/mp4";
  if (brand == "M4V ") return "video/x-m4v";
  if (brand.starts_with("3g")) return "video/3gpp";
  return "video/mp4";
}

std::string_view extension_of(std::string_view key) {
  const auto slash = key.rfind('/');
  const auto dot = key.rfind('.');
  // A dot before the last slash belongs to a directory: "/a.b/c" has no extension, while
  // "/js/app.min.js" gives "js".
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return key.substr(dot + 1);
}

}  // namespace

std::string_view sniff_signature(std::string_view bytes) {
  // The sub-type sits at bytes 8 to 11, hence the 12-byte minimum. An unlisted kind falls through
  // to the checks below.
  if (has_at(bytes, 0, "RIFF") && bytes.size() >= 12) {
    const auto kind = bytes.substr(8, 4);
    if (kind == "WEBP") return "image/webp";
    if (kind == "WAVE") return "audio/x-wav";
    if (kind == "AVI ") return "video/x-msvideo";
  }
  if (has_at(bytes, 4, "ftyp") && bytes.size() >= 12) return iso_media_type(bytes.substr(8, 4));
  if (has_at(bytes, 0, "\x1A\x45\xDF\xA3")) {
    // Both formats open with the same EBML mark; the document type name near the start tells them
    // apart, so only 64 bytes are searched.
    return bytes.substr(0, 64).find("webm") != std::string_view::npos ? "video/webm" : "video/x-matroska";
  }
  if (has_at(bytes, 0, "FORM") && has_at(bytes, 8, "AIFF")) return "audio/aiff";
  // "BM" alone starts too many texts: also ask for a known bitmap header size.
  if (has_at(bytes, 0, "BM") && bytes.size() >= 18) {
    // The header size is little-endian in bytes 14 to 17: 40 is stored as 28 00 00 00 in hex, so
    // the low byte is compared and the other three must be zero.
    const auto size = static_cast<uint8_t>(bytes[14]);
    if ((size == 12 || size == 40 || size == 56 || size == 64 || size == 108 || size == 124) &&
        bytes[15] == 0 && bytes[16] == 0 && bytes[17] == 0) {
      return "image/bmp";
    }
  }
  for (const auto& s : kSignatures) {
    if (has_at(bytes, s.offset, s.magic)) return s.type;
  }
  return {};
}

std::string_view content_type_for(std::string_view key, std::string_view bytes) {
  if (key.ends_with(".html")) return "text/html";
  // Content outranks the extension, so a PNG named "x.ico" is sent as image/png. SVG skips this
  // step and relies on its name.
  if (!key.ends_with(".svg")) {
    if (auto sniffed = sniff_signature(bytes); !sniffed.empty()) return sniffed;
  }
  const auto ext = extension_of(key);
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "css" || ext == "less" || ext == "sass" || ext == "styl") return "text/css";
  if (ext == "html") return "text/html";
  if (ext == "json") return "application/json";
  if (ext == "jsonld") return "application/ld+json";
  if (ext == "csv") return "text/csv";
  if (ext == "ico") return "image/vnd.microsoft.icon";
  if (ext == "mp4") return "video/mp4";
  if (ext == "rtf") return "application/rtf";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "txt") return "text/plain";
  // Extensions are compared case-sensitively, so "APP.JS" with no known signature ends here, as
  // does an unrecognised file without an extension.
  return "application/octet-stream";
}

}  // namespace quorel
