#pragma once
// The running version: one constant for the window settings, the version
// command, the diagnostic report, the update check and the support message.
#include <string_view>

namespace quorel {

inline constexpr std::string_view kProductName = "Quorel EDR";
inline constexpr std::string_view kVersion = "2.3.5";
inline constexpr int kVersionMajor = 2;
inline constexpr int kVersionMinor = 3;
inline constexpr int kVersionPatch = 5;
inline constexpr std::string_view kBuildTimestamp = "2026-09-22 19:07 UTC";

}  // namespace quorel
