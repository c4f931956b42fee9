#include "common/server/body_text.hpp"

#include <iconv.h>

#include <array>
#include <cerrno>

#include "common/text/ascii.hpp"
#include "common/text/utf8.hpp"

namespace quorel {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::string_view trim_http_space(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The iconv name for a charset label; empty for UTF-8 and for labels that
// name no other encoding we can decode.
std::string iconv_name(std::string_view label) {
  const std::string l = ascii_lowercase(label);
  if (l.empty() || l == "utf-8" || l == "utf8" || l == "unicode-1-1-utf-8") return "";
  // Browsers and HTTP clients read these Latin labels as Windows-1252.
  static constexpr std::array<std::string_view, 9> kWindows1252{
      "iso-8859-1", "iso8859-1", "latin1", "l1", "us-ascii", "ascii", "cp1252", "windows-1252", "x-cp1252"};
  for (auto name : kWindows1252) {
    if (l == name) return "WINDOWS-1252";
  }
  if (l == "utf-16" || l == "utf-16le") return "UTF-16LE";
  if (l == "utf-16be") return "UTF-16BE";
  return l;
}

// Decodes with iconv; false when iconv does not know the encoding.
bool decode_with_iconv(std::string_view body, const std::string& encoding, std::string& out) {
  iconv_t cd = iconv_open("UTF-8", encoding.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  const size_t unit = encoding.rfind("UTF-16", 0) == 0 ? 2 : 1;
  std::string result;
  result.reserve(body.size());
  char* in = const_cast<char*>(body.data());
  size_t in_left = body.size();
  std::array<char, 16384> buf;
  while (in_left > 0) {
    char* o = buf.data();
    size_t o_left = buf.size();
    const size_t rc = iconv(cd, &in, &in_left, &o, &o_left);
    result.append(buf.data(), buf.size() - o_left);
    if (rc != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // An invalid or cut sequence: one replacement character, then go on.
    result += kReplacement;
    const size_t skip = std::min(unit, in_left);
    in += skip;
    in_left -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  iconv_close(cd);
  out = std::move(result);
  return true;
}

}  // namespace

std::string charset_of(std::string_view content_type) {
  size_t pos = content_type.find(';');
  while (pos != std::string_view::npos) {
    std::string_view rest = content_type.substr(pos + 1);
    const size_t next = rest.find(';');
    std::string_view param = trim_http_space(rest.substr(0, next));
    const size_t eq = param.find('=');
    if (eq != std::string_view::npos && ascii_lowercase(trim_http_space(param.substr(0, eq))) == "charset") {
      std::string_view value = trim_http_space(param.substr(eq + 1));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      return std::string(value);
    }
    pos = next == std::string_view::npos ? next : pos + 1 + next;
  }
  return "";
}

std::string decode_body_text(std::string bytes, std::string_view content_type) {
  std::string_view body = bytes;
  std::string encoding;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") {
    body.remove_prefix(3);
  } else if (body.substr(0, 2) == "\xFF\xFE") {
    body.remove_prefix(2);
    encoding = "UTF-16LE";
  } else if (body.substr(0, 2) == "\xFE\xFF") {
    body.remove_prefix(2);
    encoding = "UTF-16BE";
  } else {
    encoding = iconv_name(charset_of(content_type));
  }
  std::string out;
  if (!encoding.empty() && decode_with_iconv(body, encoding, out)) return out;
  // The usual case, valid UTF-8 without a mark, keeps its bytes without a copy.
  if (body.size() == bytes.size() && is_valid_utf8(body)) return bytes;
  return repair_utf8(body);
}

}  // namespace quorel
