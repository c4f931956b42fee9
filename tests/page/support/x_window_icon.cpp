/*
 * Reads the icons an X server holds for a window and converts pixbufs to the same pixel form, so
 * that the two can be compared value by value. The property is one flat run of numbers: width,
 * height, then width times height pixels, repeated for each icon.
 */
#include "tests/page/support/x_window_icon.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace quorel::testing {

std::vector<XWindowIcon> x_window_icons(GtkWindow* window) {
  std::vector<XWindowIcon> icons;
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  // A widget that is not realized has no GdkWindow yet.
  if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window)) return icons;
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk_window));
  const Atom property = XInternAtom(display, "_NET_WM_ICON", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, left = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, so this asks for up to 64 MiB in one read. A missing property
  // also returns Success, but with format 0, which the check below turns into an empty list.
  if (XGetWindowProperty(display, GDK_WINDOW_XID(gdk_window), property, 0, 1L << 24, False, XA_CARDINAL,
                         &type, &format, &count, &left, &data) != Success) {
    return icons;
  }
  if (format == 32) {
    // Xlib hands 32-bit values back as one long each, sign-extended.
    std::vector<unsigned long> values(count);
    const auto* longs = reinterpret_cast<const long*>(data);
    for (unsigned long i = 0; i < count; ++i) values[i] = static_cast<unsigned long>(longs[i]) & 0xffffffffUL;
    for (unsigned long at = 0; at + 2 <= count;) {
      XWindowIcon icon{static_cast<long>(values[at]), static_cast<long>(values[at + 1]), {}};
      const auto pixels = static_cast<unsigned long>(icon.width * icon.height);
      // An icon that claims more pixels than remain ends the parse and keeps the earlier ones. A
      // 1x2 icon takes 4 values, so the next starts 4 further on.
      if (at + 2 + pixels > count) break;
      icon.argb.assign(values.begin() + long(at + 2), values.begin() + long(at + 2 + pixels));
      icons.push_back(std::move(icon));
      at += 2 + pixels;
    }
  }
  if (data != nullptr) XFree(data);
  return icons;
}

std::vector<unsigned long> argb_pixels(GdkPixbuf* pixbuf) {
  std::vector<unsigned long> out;
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Rows may be padded, so the offset uses the stride, not width times channels.
      const guchar* p = pixels + y * stride + x * channels;
      const unsigned long alpha = channels == 4 ? p[3] : 0xff;
      out.push_back(alpha << 24 | static_cast<unsigned long>(p[0]) << 16 |
                    static_cast<unsigned long>(p[1]) << 8 | p[2]);
    }
  }
  return out;
}

}  // namespace quorel::testing
