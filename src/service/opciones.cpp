#include "service/opciones.h"

#include <string>

#include "bridge/server.h"
#include "foundation/cadenas.h"
#include "foundation/config.h"
#include "foundation/direccion.h"
#include "service/arranque.h"
#include "service/consola.h"
#include "service/instalacion.h"
#include "service/parada.h"
#include "service/servicio.h"
#include "sqlite/sqlite_api.h"

namespace orvan {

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
  // Before the server's threads exist, so that they leave the stop to this one.
  TParada parada;
  TArranque arranque;
  const TConfiguracion& config = arranque.Config();
  if (!arranque.BaseExiste()) {
    Linea("No existe la base de datos: " + config.BaseDatos);
    return false;
  }
  if (!arranque.Iniciar()) {
    Linea("No se pudo iniciar: " + arranque.Servidor().UltimoError());
    return false;
  }
  TKardexServer& servidor = arranque.Servidor();
  Linea("OrvanServer escuchando en http://localhost:" + std::to_string(config.Puerto) + "/");
  Linea("SQLite " + SqliteVersion() + "  BD: " + config.BaseDatos);
  Linea("Ctrl+C para terminar.");
  // Runs until a stop is asked, or until the listener fails for good: then
  // the run ends with an error, so that whoever started it (a script, a
  // service manager) can start it again.
  if (parada.Esperar(servidor)) {
    servidor.Detener();
    return true;
  }
  Linea("El servidor dejo de escuchar: " + servidor.UltimoError());
  servidor.Detener();
  return false;
}

bool DespacharOpcion(const std::string& argumento, int& codigoSalida) {
  const std::string opcion = MinusculasAscii(argumento);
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

}  // namespace orvan
