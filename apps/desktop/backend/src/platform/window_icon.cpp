// The default window icon, drawn at start-up: a 32 x 32 RGBA image (a light
// "W" on a dark rounded square).
#include <algorithm>
#include <cmath>

#include "platform/gtk_parts.h"

namespace wendle_finance_lib::platform {
namespace {

constexpr int kSize = 32;

double distance_to_segment(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

}  // namespace

GdkPixbuf* make_window_icon() {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, kSize, kSize);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const double w[][2] = {{7, 9}, {11.5, 23}, {16, 13}, {20.5, 23}, {25, 9}};
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      guchar* p = pixels + y * stride + x * 4;
      const double cx = x + 0.5, cy = y + 0.5;
      // Rounded square with a corner radius of 6.
      const double qx = std::max(std::abs(cx - 16) - 10.0, 0.0), qy = std::max(std::abs(cy - 16) - 10.0, 0.0);
      const double outside = std::hypot(qx, qy) - 6.0;
      const double cover = std::clamp(0.5 - outside, 0.0, 1.0);
      double stroke = 1e9;
      for (int i = 0; i < 4; ++i)
        stroke = std::min(stroke, distance_to_segment(cx, cy, w[i][0], w[i][1], w[i + 1][0], w[i + 1][1]));
      const double ink = std::clamp(2.0 - stroke, 0.0, 1.0);
      p[0] = static_cast<guchar>(16 + ink * (245 - 16));
      p[1] = static_cast<guchar>(20 + ink * (166 - 20));
      p[2] = static_cast<guchar>(24 + ink * (35 - 24));
      p[3] = static_cast<guchar>(cover * 255);
    }
  }
  return pixbuf;
}

}  // namespace wendle_finance_lib::platform
