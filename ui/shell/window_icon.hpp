#pragma once
// The window icon compiled in as raw pixels (generated from icons/icon.png at
// build time): 512 by 512, four bytes a pixel (red, green, blue, alpha).
#include <cstddef>
#include <cstdint>
#include <span>

namespace quorel {

inline constexpr int kWindowIconWidth = 512;
inline constexpr int kWindowIconHeight = 512;
inline constexpr size_t kWindowIconBytes = size_t{kWindowIconWidth} * kWindowIconHeight * 4;

std::span<const uint8_t> window_icon_rgba();

}  // namespace quorel
