#include "foundation/config.h"

// The ini text is UTF-8 end to end: no wide-character conversion is needed.
#define SI_NO_CONVERSION
#include <SimpleIni.h>

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "foundation/log.h"
#include "platform/platform.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNombreIni = "orvanserver.ini";
constexpr int32_t kPuertoPorDefecto = 8080;
constexpr const char* kPassPorDefecto = "mi_clave_de_prueba";
constexpr int32_t kLimiteMcpPorDefecto = 30;

bool ExisteCarpeta(const std::string& ruta) {
  std::error_code ec;
  return fs::is_directory(plataforma::Ruta(ruta), ec);
}

// A folder we can keep our files in: created when missing (for its owner
// only: it holds the password and the log), and writable (a shared folder
// another user created is no use to us).
bool CrearCarpeta(const std::string& ruta) {
  plataforma::CrearCarpetaPrivada(ruta);
  return ExisteCarpeta(ruta) && plataforma::CarpetaEscribible(ruta);
}

// A decimal integer (optional sign) spanning the whole value; false for an
// absent value, anything else in it, or a number out of range.
bool LeerEntero(const char* valor, int32_t& resultado) {
  if (!valor) return false;
  const std::string texto = Recortar(valor);
  const char* inicio = texto.data();
  const char* fin = inicio + texto.size();
  if (inicio != fin && *inicio == '+') {
    ++inicio;
    if (inicio != fin && *inicio == '-') return false;
  }
  int32_t n = 0;
  auto [ptr, ec] = std::from_chars(inicio, fin, n, 10);
  if (ec != std::errc() || ptr != fin) return false;
  resultado = n;
  return true;
}

bool LeerBooleano(const CSimpleIniA& ini, const char* seccion, const char* clave, bool porDefecto) {
  const char* valor = ini.GetValue(seccion, clave, nullptr);
  if (!valor || !*valor) return porDefecto;
  return valor[0] == '1';
}

// The ini reader drops blanks around a value, so a text value that begins or
// ends with one is written in double quotes, and so is one already wrapped
// in them (else reading would strip its own pair). One pair is removed on
// reading: the usual ini convention, which other ini readers share.
bool EntreComillas(std::string_view texto) {
  return texto.size() >= 2 && texto.front() == '"' && texto.back() == '"';
}

std::string TextoParaIni(const std::string& texto) {
  const auto blanco = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  if (texto.empty()) return texto;
  if (blanco(texto.front()) || blanco(texto.back()) || EntreComillas(texto)) {
    return '"' + texto + '"';
  }
  return texto;
}

// A text value with its one pair of quotes removed; `porDefecto` when the
// key is absent.
std::string LeerTextoIni(const CSimpleIniA& ini, const char* seccion, const char* clave,
                         const std::string& porDefecto) {
  const char* valor = ini.GetValue(seccion, clave, nullptr);
  if (!valor) return porDefecto;
  const std::string_view texto(valor);
  return std::string(EntreComillas(texto) ? texto.substr(1, texto.size() - 2) : texto);
}

// Loads an existing file into `ini`; a missing file leaves it empty. The file
// is read here rather than by SimpleIni, which misjudges the size of anything
// but a regular file.
void CargarSiExiste(CSimpleIniA& ini, const std::string& ruta) {
  const fs::path archivo = plataforma::Ruta(ruta);
  std::error_code ec;
  if (!fs::exists(archivo, ec)) return;
  const std::string error = "No se pudo leer el archivo de configuración " + ruta;
  if (!fs::is_regular_file(archivo, ec)) throw std::runtime_error(error);
  std::ifstream entrada(archivo, std::ios::binary);
  if (!entrada) throw std::runtime_error(error);
  const std::string datos{std::istreambuf_iterator<char>(entrada), {}};
  if (entrada.bad() || ini.LoadData(datos) < 0) throw std::runtime_error(error);
}

std::string SufijoAleatorio() {
  std::random_device rd;
  std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
  char buf[17];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, gen(), 16);
  (void)ec;
  return std::string(buf, ptr);
}

// Writes `texto` to a temporary file beside `ruta`, restricted to its owner
// before any byte is written, then renames it over `ruta`: a reader never
// sees half a file and the password is never world-readable.
void EscribirAtomico(const std::string& ruta, const std::string& texto) {
  const fs::path temporal = plataforma::Ruta(ruta + "." + SufijoAleatorio() + ".tmp");
  const std::string error = "No se pudo escribir el archivo de configuración " + ruta;
  {
    // Created new (never through a link), owner-only before any byte.
    std::FILE* salida = plataforma::CrearArchivoPrivado(plataforma::TextoRuta(temporal));
    if (salida == nullptr) throw std::runtime_error(error);
    plataforma::SoloPropietario(plataforma::TextoRuta(temporal));
    const bool escrito =
        texto.empty() || std::fwrite(texto.data(), 1, texto.size(), salida) == texto.size();
    const bool cerrado = std::fclose(salida) == 0;
    if (!escrito || !cerrado) {
      std::error_code ec;
      fs::remove(temporal, ec);
      throw std::runtime_error(error);
    }
  }
  if (plataforma::ReemplazarArchivo(plataforma::TextoRuta(temporal), ruta) != 0) {
    std::error_code ignorado;
    fs::remove(temporal, ignorado);
    throw std::runtime_error(error);
  }
}

}  // namespace

bool ClaveDebil(const std::string& pass) { return pass.empty() || pass == kPassPorDefecto; }

std::string CarpetaDatos() {
  const std::string programa = plataforma::CarpetaPrograma();
  std::error_code ec;
  if (fs::exists(plataforma::Ruta(plataforma::ConSeparador(programa) + kNombreIni), ec)) {
    return programa;
  }

  std::string base = plataforma::VariableEntorno("ProgramData");
  if (Recortar(base).empty()) base = plataforma::ProgramDataPorDefecto();
  const std::string compartida = plataforma::ConSeparador(base) + "OrvanServer";
  if (CrearCarpeta(compartida)) return compartida;

  // The program's folder of an installed program is not writable here, so a
  // per-user folder comes before it.
  const std::string usuario = plataforma::CarpetaDatosUsuario();
  if (CrearCarpeta(usuario)) return usuario;
  return programa;
}

std::string RutaIni() { return plataforma::ConSeparador(CarpetaDatos()) + kNombreIni; }

std::string RutaLog() { return plataforma::ConSeparador(CarpetaDatos()) + "orvanserver.log"; }

std::string CarpetaBackupsPorDefecto() {
  return plataforma::ConSeparador(CarpetaDatos()) + "backs";
}

TConfiguracion::TConfiguracion(std::string rutaIni) : ArchivoIni(std::move(rutaIni)) {}

void TConfiguracion::Cargar() {
  std::error_code ec;
  if (!fs::exists(plataforma::Ruta(ArchivoIni), ec)) return;
  // Written by hand under the usual umask (0644), the file would show the
  // password and the MCP token to every local user.
  if (plataforma::AbiertoAOtros(ArchivoIni)) {
    plataforma::SoloPropietario(ArchivoIni);
    if (!plataforma::AbiertoAOtros(ArchivoIni)) {
      EscribirLog("Permisos corregidos: el archivo de configuración era accesible para otros "
                  "usuarios y ahora solo lo es para su propietario (" +
                  ArchivoIni + ")");
    }
  }

  CSimpleIniA ini;
  ini.SetUnicode(true);
  CargarSiExiste(ini, ArchivoIni);

  BaseDatos = LeerTextoIni(ini, "servidor", "BaseDatos", BaseDatos);
  int32_t puerto = kPuertoPorDefecto;
  if (!LeerEntero(ini.GetValue("servidor", "Puerto", nullptr), puerto)) {
    puerto = kPuertoPorDefecto;
  }
  Puerto = (puerto < 1 || puerto > 65535) ? kPuertoPorDefecto : puerto;
  Pass = LeerTextoIni(ini, "seguridad", "Pass", kPassPorDefecto);
  Backups = LeerTextoIni(ini, "servidor", "Backups", "");
  AutoIniciar = LeerBooleano(ini, "servidor", "AutoIniciar", true);
  BackupsActivo = LeerBooleano(ini, "servidor", "BackupsActivo", true);
  McpActivo = LeerBooleano(ini, "mcp", "Activo", false);
  McpToken = LeerTextoIni(ini, "mcp", "Token", "");
  Idioma = LeerTextoIni(ini, "ui", "Idioma", "es");
  int32_t maximo = 0;
  const bool leido = LeerEntero(ini.GetValue("servidor", "MaxConexiones", nullptr), maximo);
  MaxConexiones = leido && maximo > 0 ? maximo : 0;
  HostsPermitidos = LeerTextoIni(ini, "seguridad", "HostsPermitidos", "");
  int32_t segundos = kLimiteMcpPorDefecto;
  if (!LeerEntero(ini.GetValue("mcp", "LimiteSegundos", nullptr), segundos) || segundos < 1 ||
      segundos > 86400) {
    segundos = kLimiteMcpPorDefecto;
  }
  McpLimiteSegundos = segundos;
}

void TConfiguracion::Guardar() const {
  CSimpleIniA ini;
  ini.SetUnicode(true);
  ini.SetSpaces(false);
  CargarSiExiste(ini, ArchivoIni);

  ini.SetValue("servidor", "BaseDatos", TextoParaIni(BaseDatos).c_str());
  ini.SetValue("servidor", "Puerto", std::to_string(Puerto).c_str());
  ini.SetValue("servidor", "Backups", TextoParaIni(Backups).c_str());
  ini.SetValue("servidor", "AutoIniciar", AutoIniciar ? "1" : "0");
  ini.SetValue("servidor", "BackupsActivo", BackupsActivo ? "1" : "0");
  ini.SetValue("mcp", "Activo", McpActivo ? "1" : "0");
  ini.SetValue("mcp", "Token", TextoParaIni(McpToken).c_str());
  ini.SetValue("ui", "Idioma", TextoParaIni(Idioma).c_str());
  ini.SetValue("seguridad", "Pass", TextoParaIni(Pass).c_str());

  std::string texto;
  if (ini.Save(texto, false) < 0) {
    throw std::runtime_error("No se pudo escribir el archivo de configuración " + ArchivoIni);
  }
  EscribirAtomico(ArchivoIni, texto);
}

std::string TConfiguracion::CarpetaBackupsEfectiva() const {
  return Recortar(Backups).empty() ? CarpetaBackupsPorDefecto() : Backups;
}

}  // namespace orvan
