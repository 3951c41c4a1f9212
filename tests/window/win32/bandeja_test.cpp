// The tray icon's artwork, read back pixel by pixel.
#include "window/win32/bandeja.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvan {

namespace {

struct TPixel {
  int r, g, b;
};

std::vector<TPixel> Leer(HBITMAP imagen, int lado) {
  std::vector<RGBQUAD> crudos(static_cast<size_t>(lado) * lado);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = lado;
  info.bmiHeader.biHeight = -lado;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC dc = GetDC(nullptr);
  GetDIBits(dc, imagen, 0, static_cast<UINT>(lado), crudos.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  std::vector<TPixel> pixeles;
  for (const RGBQUAD& p : crudos) pixeles.push_back({p.rgbRed, p.rgbGreen, p.rgbBlue});
  return pixeles;
}

TEST(IconoBandejaTest, FondoBarraYLetraEnSusSitios) {
  HBITMAP imagen = win32::DibujarIcono(32);
  ASSERT_NE(imagen, nullptr);
  BITMAP datos{};
  GetObjectW(imagen, sizeof datos, &datos);
  EXPECT_EQ(datos.bmWidth, 32);
  EXPECT_EQ(datos.bmBitsPixel, 24);
  const std::vector<TPixel> p = Leer(imagen, 32);
  DeleteObject(imagen);
  auto en = [&p](int x, int y) { return p[static_cast<size_t>(y) * 32 + x]; };
  auto es = [](TPixel a, int r, int g, int b) { return a.r == r && a.g == g && a.b == b; };

  // The bar covers (2,2) to (30,8), right and bottom edges excluded.
  struct TCaso {
    int x, y;
    bool barra;
  };
  const TCaso casos[] = {{2, 2, true},    {29, 7, true},  {15, 5, true},  {1, 2, false},
                         {2, 1, false},   {30, 7, false}, {29, 8, false}, {0, 0, false},
                         {31, 31, false}, {3, 20, false}};
  for (const TCaso& c : casos) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    if (c.barra) {
      EXPECT_TRUE(es(en(c.x, c.y), 0, 128, 192));
    } else {
      EXPECT_TRUE(es(en(c.x, c.y), 48, 48, 48));
    }
  }
  // The white letter starts at (8,8): light pixels only there, and enough of
  // them to be a letter.
  int claros = 0;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const TPixel c = en(x, y);
      if (c.r > 160 && c.g > 160 && c.b > 160) {
        ++claros;
        EXPECT_TRUE(x >= 8 && y >= 8) << x << "," << y;
      }
    }
  }
  EXPECT_GT(claros, 25);
}

TEST(IconoBandejaTest, ElIconoEsDe32YOpaco) {
  HICON icono = win32::CrearIconoBandeja();
  ASSERT_NE(icono, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icono, &info));
  BITMAP color{};
  GetObjectW(info.hbmColor, sizeof color, &color);
  EXPECT_EQ(color.bmWidth, 32);
  EXPECT_EQ(color.bmHeight, 32);
  // An all-zero mask: nothing of the drawing is see-through.
  BITMAP mascara{};
  GetObjectW(info.hbmMask, sizeof mascara, &mascara);
  std::vector<unsigned char> bits(static_cast<size_t>(mascara.bmWidthBytes) * mascara.bmHeight);
  GetBitmapBits(info.hbmMask, static_cast<LONG>(bits.size()), bits.data());
  for (unsigned char b : bits) EXPECT_EQ(b, 0);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  DestroyIcon(icono);
}

}  // namespace

}  // namespace orvan
