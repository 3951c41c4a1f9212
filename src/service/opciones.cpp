#include "service/opciones.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "bridge/server.h"
#include "foundation/config.h"
#include "foundation/direccion.h"
#include "foundation/log.h"
#include "platform/platform.h"
#include "service/instalacion.h"
#include "service/servicio.h"
#include "sqlite/sqlite_api.h"
#include "service/consola.h"

TConfiguracion* ConfiguracionActual = nullptr;
TKardexServer* ServidorActual = nullptr;

namespace {

std::string Minusculas(std::string s) {
  for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return s;
}

}  // namespace

void MostrarUso() {
  Linea("OrvanServer - servicio HTTP para kardex.db");
  Linea("");
  Linea("  --service     ejecuta como servicio de Windows");
  Linea("  --install     instala el servicio (requiere administrador)");
  Linea("  --uninstall   elimina el servicio (requiere administrador)");
  Linea("  --headless    corre el servidor sin ventana (pruebas)");
  Linea("  --ip          muestra la IP de red de este equipo");
  Linea("  --version     muestra la version");
}

bool EjecutarSinVentana() {
  EstablecerArchivoLog(RutaLog());
  auto config = std::make_unique<TConfiguracion>(RutaIni());
  config->Cargar();
  ConfiguracionActual = config.get();
  std::error_code ec;
  if (config->BaseDatos.empty() || !std::filesystem::exists(plataforma::Ruta(config->BaseDatos), ec)) {
    Linea("No existe la base de datos: " + config->BaseDatos);
    return false;
  }
  auto servidor = std::make_unique<TKardexServer>(*config);
  ServidorActual = servidor.get();
  if (!servidor->Iniciar()) {
    Linea("No se pudo iniciar: " + servidor->UltimoError());
    ServidorActual = nullptr;
    return false;
  }
  Linea("OrvanServer escuchando en http://localhost:" + std::to_string(config->Puerto) + "/");
  Linea("SQLite " + SqliteVersion() + "  BD: " + config->BaseDatos);
  Linea("Ctrl+C para terminar.");
  // Runs until the process is ended from outside, or until the listener
  // fails for good: then the run ends with an error, so that whoever
  // started it (a script, a service manager) can start it again.
  try {
    while (servidor->Activo()) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Linea("El servidor dejo de escuchar: " + servidor->UltimoError());
  } catch (...) {
  }
  servidor->Detener();
  ServidorActual = nullptr;
  ConfiguracionActual = nullptr;
  return false;
}

bool DespacharOpcion(const std::string& argumento, int& codigoSalida) {
  const std::string opcion = Minusculas(argumento);
  if (opcion == "--headless") {
    if (!EjecutarSinVentana()) codigoSalida = 1;
    return true;
  }
  if (opcion == "--ip") {
    Linea(DireccionLocal());
    return true;
  }
  if (opcion == "--version") {
    Linea("OrvanServer 1.0");
    return true;
  }
  if (opcion == "--service") {
    if (!ArrancarComoServicio()) codigoSalida = 1;
    return true;
  }
  if (opcion == "--install" || opcion == "--registrar") {
    if (!InstalarServicio(opcion == "--install")) codigoSalida = 1;
    return true;
  }
  if (opcion == "--uninstall") {
    if (!DesinstalarServicio()) codigoSalida = 1;
    return true;
  }
  return false;
}
