#pragma once
// Owning handles for GLib, GTK and WebKit objects: each holds one reference
// and gives it back when it goes, so no path of a function (early returns
// included) needs a manual unref.
#include <glib-object.h>

#include <memory>

namespace quorel {

template <auto Release>
struct Releaser {
  template <typename T>
  void operator()(T* object) const {
    Release(object);
  }
};

// A reference to a GObject (released with g_object_unref).
template <typename T>
using Owned = std::unique_ptr<T, Releaser<&g_object_unref>>;

// A reference to a value with its own release function (boxed types, GError, ...).
template <typename T, auto Release>
using OwnedWith = std::unique_ptr<T, Releaser<Release>>;

using OwnedError = OwnedWith<GError, &g_error_free>;
using OwnedBytes = OwnedWith<GBytes, &g_bytes_unref>;
using OwnedText = OwnedWith<char, &g_free>;

// Takes an extra reference to a GObject and owns it.
template <typename T>
Owned<T> share(T* object) {
  return Owned<T>(static_cast<T*>(g_object_ref(object)));
}

}  // namespace quorel
