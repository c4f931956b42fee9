#pragma once
// One screenshot handed to the support message; the base64 text is passed on
// unchanged and never decoded.
#include <string>

namespace quorel {

struct Capture {
  std::string nom;
  std::string type_mime;
  std::string donnees_b64;
};

}  // namespace quorel
