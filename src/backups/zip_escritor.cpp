#include "backups/zip_escritor.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/platform.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kFirmaLocal = 0x04034b50;
constexpr uint32_t kFirmaCentral = 0x02014b50;
constexpr uint32_t kFirmaFinZip64 = 0x06064b50;
constexpr uint32_t kFirmaLocalizadorZip64 = 0x07064b50;
constexpr uint32_t kFirmaFin = 0x06054b50;
constexpr uint16_t kVersionDeflate = 20;
constexpr uint16_t kVersionZip64 = 45;
constexpr uint16_t kMetodoDeflate = 8;
constexpr uint16_t kBitUtf8 = 1 << 11;
constexpr uint16_t kIdExtraZip64 = 0x0001;
constexpr uint32_t kCentinela32 = 0xFFFFFFFF;
constexpr int kNivel = 6;
constexpr size_t kBloque = 1 << 20;

std::string MensajeSistema(int codigo) {
  return std::error_code(codigo, std::generic_category()).message();
}

// Little-endian record fields.
class TRegistro {
 public:
  void U16(uint16_t v) {
    for (int i = 0; i < 2; ++i) bytes_.push_back(static_cast<char>(v >> (8 * i)));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<char>(v >> (8 * i)));
  }
  void U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<char>(v >> (8 * i)));
  }
  void Texto(const std::string& t) { bytes_ += t; }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

struct TEntrada {
  std::string nombre;
  uint16_t hora = 0;
  uint16_t fecha = 0;
  uint32_t crc = 0;
  uint64_t original = 0;
  uint64_t comprimido = 0;
  uint64_t desplazamiento = 0;  // of the local header
  bool zip64Local = false;      // decided before the data, fixed with the header's length
};

// DOS date and time of a file's last write, in local time, clamped to the
// years the format can hold (1980-2107).
void FechaDos(const fs::path& ruta, TEntrada& entrada) {
  std::error_code ec;
  const fs::file_time_type escrito = fs::last_write_time(ruta, ec);
  if (ec) {
    throw std::runtime_error("No se pudo leer la fecha del archivo " + plataforma::TextoRuta(ruta) +
                             ": " + ec.message());
  }
  const auto sistema = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(escrito));
  const std::time_t t = std::chrono::system_clock::to_time_t(sistema);
  std::tm local{};
  if (!plataforma::HoraLocal(t, local) || local.tm_year < 80) {
    local = std::tm{};
    local.tm_year = 80;
    local.tm_mday = 1;
  } else if (local.tm_year > 207) {
    local = std::tm{};
    local.tm_year = 207;
    local.tm_mon = 11;
    local.tm_mday = 31;
    local.tm_hour = 23;
    local.tm_min = 59;
    local.tm_sec = 58;
  }
  entrada.hora = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) |
                                       (std::min(local.tm_sec, 59) / 2));
  entrada.fecha = static_cast<uint16_t>(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) |
                                        local.tm_mday);
}

bool EsAscii(const std::string& texto) {
  for (char c : texto) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Deflate's worst case for `n` input bytes (zlib's deflateBound, with room
// to spare; computed here because uLong is 32 bits on Windows).
uint64_t CotaDeflate(uint64_t n) { return n + (n >> 12) + (n >> 14) + (n >> 25) + 64; }

std::string CabeceraLocal(const TEntrada& e) {
  TRegistro r;
  r.U32(kFirmaLocal);
  r.U16(e.zip64Local ? kVersionZip64 : kVersionDeflate);
  r.U16(EsAscii(e.nombre) ? 0 : kBitUtf8);
  r.U16(kMetodoDeflate);
  r.U16(e.hora);
  r.U16(e.fecha);
  r.U32(e.crc);
  // With the ZIP64 field present both sizes live there only.
  r.U32(e.zip64Local ? kCentinela32 : static_cast<uint32_t>(e.comprimido));
  r.U32(e.zip64Local ? kCentinela32 : static_cast<uint32_t>(e.original));
  r.U16(static_cast<uint16_t>(e.nombre.size()));
  r.U16(e.zip64Local ? 20 : 0);
  r.Texto(e.nombre);
  if (e.zip64Local) {
    r.U16(kIdExtraZip64);
    r.U16(16);
    r.U64(e.original);
    r.U64(e.comprimido);
  }
  return r.Bytes();
}

std::string CabeceraCentral(const TEntrada& e, uint64_t limite) {
  // Only the fields that overflow go into the ZIP64 field, in this order.
  TRegistro extra;
  const bool originalGrande = e.original >= limite;
  const bool comprimidoGrande = e.comprimido >= limite;
  const bool desplazamientoGrande = e.desplazamiento >= limite;
  if (originalGrande) extra.U64(e.original);
  if (comprimidoGrande) extra.U64(e.comprimido);
  if (desplazamientoGrande) extra.U64(e.desplazamiento);
  const uint16_t largoExtra = static_cast<uint16_t>(extra.Bytes().size());
  const bool zip64 = e.zip64Local || largoExtra > 0;

  TRegistro r;
  r.U32(kFirmaCentral);
  r.U16(kVersionZip64);  // made by: MS-DOS attributes, the ZIP64 level of the format
  r.U16(zip64 ? kVersionZip64 : kVersionDeflate);
  r.U16(EsAscii(e.nombre) ? 0 : kBitUtf8);
  r.U16(kMetodoDeflate);
  r.U16(e.hora);
  r.U16(e.fecha);
  r.U32(e.crc);
  r.U32(comprimidoGrande ? kCentinela32 : static_cast<uint32_t>(e.comprimido));
  r.U32(originalGrande ? kCentinela32 : static_cast<uint32_t>(e.original));
  r.U16(static_cast<uint16_t>(e.nombre.size()));
  r.U16(largoExtra > 0 ? static_cast<uint16_t>(largoExtra + 4) : 0);
  r.U16(0);  // comment
  r.U16(0);  // disk
  r.U16(0);  // internal attributes
  r.U32(0);  // external attributes
  r.U32(desplazamientoGrande ? kCentinela32 : static_cast<uint32_t>(e.desplazamiento));
  r.Texto(e.nombre);
  if (largoExtra > 0) {
    r.U16(kIdExtraZip64);
    r.U16(largoExtra);
    r.Texto(extra.Bytes());
  }
  return r.Bytes();
}

// End of central directory, preceded by the ZIP64 end record and its locator
// when the directory's size or offset overflow.
std::string Fin(uint64_t entradas, uint64_t tamanoDirectorio, uint64_t inicioDirectorio,
                uint64_t limite) {
  TRegistro r;
  const bool tamanoGrande = tamanoDirectorio >= limite;
  const bool inicioGrande = inicioDirectorio >= limite;
  if (tamanoGrande || inicioGrande) {
    const uint64_t inicioFin64 = inicioDirectorio + tamanoDirectorio;
    r.U32(kFirmaFinZip64);
    r.U64(44);  // size of the rest of this record
    r.U16(kVersionZip64);
    r.U16(kVersionZip64);
    r.U32(0);  // this disk
    r.U32(0);  // disk of the directory
    r.U64(entradas);
    r.U64(entradas);
    r.U64(tamanoDirectorio);
    r.U64(inicioDirectorio);
    r.U32(kFirmaLocalizadorZip64);
    r.U32(0);  // disk of the ZIP64 end record
    r.U64(inicioFin64);
    r.U32(1);  // disks
  }
  r.U32(kFirmaFin);
  r.U16(0);
  r.U16(0);
  r.U16(static_cast<uint16_t>(entradas));
  r.U16(static_cast<uint16_t>(entradas));
  r.U32(tamanoGrande ? kCentinela32 : static_cast<uint32_t>(tamanoDirectorio));
  r.U32(inicioGrande ? kCentinela32 : static_cast<uint32_t>(inicioDirectorio));
  r.U16(0);  // comment
  return r.Bytes();
}

struct TCerrar {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using TArchivo = std::unique_ptr<std::FILE, TCerrar>;

// The archive being written. It counts its own offset (no ftell: long is 32
// bits on Windows) and removes the file unless Terminar succeeds.
class TSalida {
 public:
  explicit TSalida(const std::string& ruta) : ruta_(ruta) {
    // A file or link already at that name goes first (a folder is not ours
    // to remove: creating over it fails instead); the archive is then
    // created new and owner-only, so nothing is written through a link.
    std::error_code ec;
    const fs::path destino = plataforma::Ruta(ruta);
    const fs::file_status estado = fs::symlink_status(destino, ec);
    if (!ec && fs::exists(estado) && !fs::is_directory(estado)) fs::remove(destino, ec);
    archivo_.reset(plataforma::CrearArchivoPrivado(ruta));
    if (!archivo_) {
      throw std::runtime_error("No se pudo crear el archivo " + ruta + ": " +
                               MensajeSistema(errno));
    }
  }
  ~TSalida() {
    if (terminado_) return;
    archivo_.reset();
    std::error_code ec;
    fs::remove(plataforma::Ruta(ruta_), ec);
  }
  TSalida(const TSalida&) = delete;
  TSalida& operator=(const TSalida&) = delete;

  uint64_t Posicion() const { return posicion_; }

  void Escribir(const void* datos, size_t n) {
    if (n > 0 && std::fwrite(datos, 1, n, archivo_.get()) != n) Fallo(errno);
    posicion_ += n;
  }
  void Escribir(const std::string& bytes) { Escribir(bytes.data(), bytes.size()); }

  std::fpos_t Marca() {
    std::fpos_t marca;
    if (std::fgetpos(archivo_.get(), &marca) != 0) Fallo(errno);
    return marca;
  }

  // Overwrites bytes written earlier at `marca`, then goes on at the end.
  void Reescribir(const std::fpos_t& marca, const std::string& bytes) {
    const std::fpos_t fin = Marca();
    if (std::fsetpos(archivo_.get(), &marca) != 0) Fallo(errno);
    if (std::fwrite(bytes.data(), 1, bytes.size(), archivo_.get()) != bytes.size()) Fallo(errno);
    if (std::fsetpos(archivo_.get(), &fin) != 0) Fallo(errno);
  }

  void Terminar() {
    if (std::fflush(archivo_.get()) != 0) Fallo(errno);
    const int cerrado = std::fclose(archivo_.release());
    if (cerrado != 0) Fallo(errno);
    terminado_ = true;
  }

 private:
  [[noreturn]] void Fallo(int codigo) {
    throw std::runtime_error("No se pudo escribir el archivo " + ruta_ + ": " +
                             MensajeSistema(codigo));
  }

  std::string ruta_;
  TArchivo archivo_;
  uint64_t posicion_ = 0;
  bool terminado_ = false;
};

struct TFinDeflate {
  void operator()(z_stream* z) const { deflateEnd(z); }
};

// Streams `origen` through raw deflate into `salida`, filling in the CRC and
// both sizes of `e`.
void Comprimir(std::FILE* origen, const std::string& rutaOrigen, TSalida& salida, TEntrada& e) {
  z_stream z{};
  if (deflateInit2(&z, kNivel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("No se pudo iniciar la compresión: memoria insuficiente");
  }
  std::unique_ptr<z_stream, TFinDeflate> fin(&z);
  std::vector<unsigned char> entrada(kBloque), comprimido(kBloque);
  uLong crc = crc32(0L, Z_NULL, 0);
  int estado = Z_OK;
  while (estado != Z_STREAM_END) {
    const size_t leidos = std::fread(entrada.data(), 1, kBloque, origen);
    if (std::ferror(origen)) {
      throw std::runtime_error("No se pudo leer el archivo " + rutaOrigen + ": " +
                               MensajeSistema(errno));
    }
    const int modo = std::feof(origen) ? Z_FINISH : Z_NO_FLUSH;
    crc = crc32(crc, entrada.data(), static_cast<uInt>(leidos));
    e.original += leidos;
    z.next_in = entrada.data();
    z.avail_in = static_cast<uInt>(leidos);
    do {
      z.next_out = comprimido.data();
      z.avail_out = static_cast<uInt>(kBloque);
      estado = deflate(&z, modo);
      if (estado == Z_STREAM_ERROR) {
        throw std::runtime_error(std::string("Error de compresión: ") +
                                 (z.msg != nullptr ? z.msg : "zlib"));
      }
      const size_t producidos = kBloque - z.avail_out;
      salida.Escribir(comprimido.data(), producidos);
      e.comprimido += producidos;
    } while (z.avail_out == 0);
  }
  e.crc = static_cast<uint32_t>(crc);
}

}  // namespace

void ComprimirEnZip(const std::string& archivo, const std::string& origen,
                    const std::string& entrada, uint64_t limiteZip64) {
  if (entrada.empty() || entrada.size() > 0xFFFF) {
    throw std::runtime_error("Nombre de entrada ZIP no válido: " + entrada.substr(0, 100));
  }
  TArchivo fuente(plataforma::AbrirArchivo(origen, "rb"));
  if (!fuente) {
    throw std::runtime_error("No se pudo abrir el archivo " + origen + ": " +
                             MensajeSistema(errno));
  }
  const fs::path rutaOrigen = plataforma::Ruta(origen);
  std::error_code ec;
  const uint64_t tamano = fs::file_size(rutaOrigen, ec);
  if (ec) {
    throw std::runtime_error("No se pudo leer el archivo " + origen + ": " + ec.message());
  }

  TEntrada e;
  e.nombre = entrada;
  FechaDos(rutaOrigen, e);
  e.zip64Local = CotaDeflate(tamano) >= limiteZip64;

  TSalida salida(archivo);
  e.desplazamiento = salida.Posicion();
  const std::fpos_t marcaCabecera = salida.Marca();
  salida.Escribir(CabeceraLocal(e));
  Comprimir(fuente.get(), origen, salida, e);
  if (!e.zip64Local && (e.original >= limiteZip64 || e.comprimido >= limiteZip64)) {
    // The header has no room for the sizes: the file grew while being read.
    throw std::runtime_error("El archivo " + origen + " cambió de tamaño durante la compresión");
  }
  salida.Reescribir(marcaCabecera, CabeceraLocal(e));

  const uint64_t inicioDirectorio = salida.Posicion();
  salida.Escribir(CabeceraCentral(e, limiteZip64));
  const uint64_t tamanoDirectorio = salida.Posicion() - inicioDirectorio;
  salida.Escribir(Fin(1, tamanoDirectorio, inicioDirectorio, limiteZip64));
  salida.Terminar();
}

}  // namespace orvan
