#pragma once
// A window's _NET_WM_ICON as the X server holds it (what window lists and
// task bars show), read over GDK's own connection so it follows every
// request GDK has sent. Kept apart from the tests: Xlib's macros (None,
// Status, ...) clash with GoogleTest's names.
#include <gtk/gtk.h>

#include <vector>

namespace quorel::testing {

struct XWindowIcon {
  long width = 0;
  long height = 0;
  std::vector<unsigned long> argb;  // one 0xAARRGGBB value a pixel, row by row
};

// Empty when the window has no such property.
std::vector<XWindowIcon> x_window_icons(GtkWindow* window);

// A picture's pixels in the property's form (0xAARRGGBB).
std::vector<unsigned long> argb_pixels(GdkPixbuf* pixbuf);

}  // namespace quorel::testing
