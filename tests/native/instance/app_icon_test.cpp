/*
 * Checks that app_icon_png() returns bytes that gdk-pixbuf decodes as a 512 by 512 PNG with four
 * channels including alpha. It also checks that the image is not blank: the top-left corner is
 * fully transparent and the centre is fully opaque.
 */
#include "instance/app_icon.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

namespace sornel::instance {
namespace {

TEST(AppIcon, Is512SquareRgbaPng) {
  const auto png = app_icon_png();
  ASSERT_GT(png.size(), 8u);
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", &error);
  ASSERT_NE(loader, nullptr) << (error ? error->message : "");
  ASSERT_TRUE(gdk_pixbuf_loader_write(loader, png.data(), png.size(), &error)) << (error ? error->message : "");
  ASSERT_TRUE(gdk_pixbuf_loader_close(loader, &error)) << (error ? error->message : "");
  GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(image), 512);
  EXPECT_EQ(gdk_pixbuf_get_height(image), 512);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(image));
  EXPECT_EQ(gdk_pixbuf_get_n_channels(image), 4);
  // The corners are see-through and the middle is not: a real picture.
  const guchar* pixels = gdk_pixbuf_get_pixels(image);
  const int stride = gdk_pixbuf_get_rowstride(image);
  // Alpha of the top-left pixel, the fourth byte of the first row.
  EXPECT_EQ(pixels[3], 0);
  // Alpha byte of pixel (256, 256): row 256 times the row stride (which may be more than 512 × 4),
  // plus column 256 times four channels, plus 3.
  EXPECT_EQ(pixels[256 * stride + 256 * 4 + 3], 255);
  // The pixbuf from gdk_pixbuf_loader_get_pixbuf belongs to the loader, so this one unref releases
  // both.
  g_object_unref(loader);
}

}  // namespace
}  // namespace sornel::instance
