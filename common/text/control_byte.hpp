#pragma once
// The ASCII control bytes: the C0 controls 0x00-0x1F and DEL 0x7F.

namespace quorel {

// Every control byte, the tab included (file names, script words).
constexpr bool is_control_byte(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Every control byte but the tab, which HTTP header values and quoted TOML
// strings may hold.
constexpr bool is_control_byte_but_tab(unsigned char c) { return is_control_byte(c) && c != '\t'; }

}  // namespace quorel
