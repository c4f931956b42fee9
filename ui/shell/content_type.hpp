#pragma once
// The content type of a page file, from its key and its leading bytes.
#include <string_view>

namespace quorel {

// ".html" keys are "text/html"; otherwise (except for ".svg") a known file
// signature decides; otherwise the extension; "application/octet-stream" last.
std::string_view content_type_for(std::string_view key, std::string_view bytes);

// The type of a known file signature at the start of `bytes`; empty if none.
std::string_view sniff_signature(std::string_view bytes);

}  // namespace quorel
