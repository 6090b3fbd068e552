// The window's icons: the program's icon picture at every installed size
// (platform/icon_images.h), decoded from its PNG files.
#include "platform/gtk_parts.h"
#include "platform/icon_images.h"

namespace wendle_finance_lib::platform {
namespace {

// Decodes one embedded PNG through a loader fixed to the png type, discarding any error. The
// caller owns the returned reference; the result is null when the loader can't be made, the bytes
// fail to decode, or no pixbuf results.
GdkPixbuf* decode(const IconImage& image) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
  if (loader == nullptr) return nullptr;
  GdkPixbuf* pixbuf = nullptr;
  if (gdk_pixbuf_loader_write(loader, image.png, image.length, nullptr) &&
      gdk_pixbuf_loader_close(loader, nullptr)) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the pixbuf it hands out, so this extra reference keeps it alive after the
    // loader is released below.
    if (pixbuf != nullptr) g_object_ref(pixbuf);
  }
  g_object_unref(loader);
  return pixbuf;
}

}  // namespace

// Images that fail to decode are skipped, so the list can be shorter than kIconImageCount, or null
// when none decode.
GList* make_window_icons() {
  GList* icons = nullptr;
  for (std::size_t i = 0; i < kIconImageCount; ++i) {
    if (GdkPixbuf* pixbuf = decode(kIconImages[i])) icons = g_list_append(icons, pixbuf);
  }
  return icons;
}

// Takes the first image whose size matches exactly, with no nearest fit; null when no size
// matches.
GdkPixbuf* make_window_icon(int size) {
  for (std::size_t i = 0; i < kIconImageCount; ++i) {
    if (kIconImages[i].size == size) return decode(kIconImages[i]);
  }
  return nullptr;
}

}  // namespace wendle_finance_lib::platform
