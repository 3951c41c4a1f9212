// Writes the program icon file (OrvanServer.ico) from the tray icon's own
// drawing code, so the program icon and the tray icon are the same artwork:
//
//   wine icono_ico.exe <file.ico>
//
// Sizes 16, 24, 32, 48 (32-bit bitmaps) and 256 (PNG, as icon files hold
// large images). Run once when the artwork changes; the file is committed.
#include <windows.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "window/win32/bandeja.h"

namespace orvan {

namespace {

using TBytes = std::vector<unsigned char>;

void Poner16(TBytes& b, uint32_t v) {
  b.push_back(static_cast<unsigned char>(v));
  b.push_back(static_cast<unsigned char>(v >> 8));
}
void Poner32(TBytes& b, uint32_t v) {
  Poner16(b, v & 0xFFFF);
  Poner16(b, v >> 16);
}
void Poner32Be(TBytes& b, uint32_t v) {
  for (int d = 24; d >= 0; d -= 8) b.push_back(static_cast<unsigned char>(v >> d));
}

// The drawn artwork as top-down BGRA rows.
std::vector<RGBQUAD> Pixeles(int lado) {
  HBITMAP imagen = win32::DibujarIcono(lado);
  std::vector<RGBQUAD> pixeles(static_cast<size_t>(lado) * lado);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = lado;
  info.bmiHeader.biHeight = -lado;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC dc = GetDC(nullptr);
  GetDIBits(dc, imagen, 0, static_cast<UINT>(lado), pixeles.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  DeleteObject(imagen);
  for (RGBQUAD& p : pixeles) p.rgbReserved = 255;  // opaque
  return pixeles;
}

// An icon-file image: BITMAPINFOHEADER (double height), bottom-up BGRA rows,
// then an all-zero AND mask.
TBytes Bitmap(int lado) {
  const std::vector<RGBQUAD> pixeles = Pixeles(lado);
  TBytes b;
  Poner32(b, 40);
  Poner32(b, static_cast<uint32_t>(lado));
  Poner32(b, static_cast<uint32_t>(lado * 2));
  Poner16(b, 1);
  Poner16(b, 32);
  for (int i = 0; i < 6; ++i) Poner32(b, 0);
  for (int y = lado - 1; y >= 0; --y) {
    for (int x = 0; x < lado; ++x) {
      const RGBQUAD& p = pixeles[static_cast<size_t>(y) * lado + x];
      b.insert(b.end(), {p.rgbBlue, p.rgbGreen, p.rgbRed, p.rgbReserved});
    }
  }
  const size_t filaMascara = static_cast<size_t>((lado + 31) / 32) * 4;
  b.insert(b.end(), filaMascara * lado, 0);
  return b;
}

void Trozo(TBytes& png, const char* tipo, const TBytes& datos) {
  Poner32Be(png, static_cast<uint32_t>(datos.size()));
  TBytes conTipo(tipo, tipo + 4);
  conTipo.insert(conTipo.end(), datos.begin(), datos.end());
  png.insert(png.end(), conTipo.begin(), conTipo.end());
  Poner32Be(png,
            static_cast<uint32_t>(crc32(0, conTipo.data(), static_cast<uInt>(conTipo.size()))));
}

// A PNG of the artwork (8-bit RGBA, no filter).
TBytes Png(int lado) {
  const std::vector<RGBQUAD> pixeles = Pixeles(lado);
  TBytes crudo;
  for (int y = 0; y < lado; ++y) {
    crudo.push_back(0);
    for (int x = 0; x < lado; ++x) {
      const RGBQUAD& p = pixeles[static_cast<size_t>(y) * lado + x];
      crudo.insert(crudo.end(), {p.rgbRed, p.rgbGreen, p.rgbBlue, p.rgbReserved});
    }
  }
  uLongf largo = compressBound(static_cast<uLong>(crudo.size()));
  TBytes comprimido(largo);
  compress2(comprimido.data(), &largo, crudo.data(), static_cast<uLong>(crudo.size()), 9);
  comprimido.resize(largo);

  TBytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  TBytes cabecera;
  Poner32Be(cabecera, static_cast<uint32_t>(lado));
  Poner32Be(cabecera, static_cast<uint32_t>(lado));
  cabecera.insert(cabecera.end(), {8, 6, 0, 0, 0});
  Trozo(png, "IHDR", cabecera);
  Trozo(png, "IDAT", comprimido);
  Trozo(png, "IEND", {});
  return png;
}

int Principal(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Uso: icono_ico <archivo.ico>\n");
    return 2;
  }
  const int lados[] = {16, 24, 32, 48, 256};
  std::vector<TBytes> imagenes;
  for (int lado : lados) imagenes.push_back(lado == 256 ? Png(lado) : Bitmap(lado));

  TBytes ico;
  Poner16(ico, 0);
  Poner16(ico, 1);  // icon
  Poner16(ico, static_cast<uint32_t>(imagenes.size()));
  uint32_t desplazamiento = static_cast<uint32_t>(6 + 16 * imagenes.size());
  for (size_t i = 0; i < imagenes.size(); ++i) {
    ico.push_back(static_cast<unsigned char>(lados[i] % 256));  // 0 means 256
    ico.push_back(static_cast<unsigned char>(lados[i] % 256));
    ico.push_back(0);
    ico.push_back(0);
    Poner16(ico, 1);
    Poner16(ico, 32);
    Poner32(ico, static_cast<uint32_t>(imagenes[i].size()));
    Poner32(ico, desplazamiento);
    desplazamiento += static_cast<uint32_t>(imagenes[i].size());
  }
  for (const TBytes& imagen : imagenes) ico.insert(ico.end(), imagen.begin(), imagen.end());

  std::FILE* archivo = std::fopen(argv[1], "wb");
  if (!archivo) {
    std::fprintf(stderr, "No se pudo escribir %s\n", argv[1]);
    return 1;
  }
  const bool escrito = std::fwrite(ico.data(), 1, ico.size(), archivo) == ico.size();
  return std::fclose(archivo) == 0 && escrito ? 0 : 1;
}

}  // namespace

}  // namespace orvan

int main(int argc, char** argv) { return orvan::Principal(argc, argv); }
