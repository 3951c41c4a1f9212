// Installing, updating and removing the Windows service OrvanServer through
// the Service Control Manager. Everything goes to the console, one line per
// message; nothing is logged. Error codes are Windows error codes.
#include "service/instalacion.h"

#include <windows.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "foundation/config.h"
#include "platform/platform.h"
#include "platform/servicio_identidad_windows.h"
#include "platform/texto_windows.h"
#include "service/consola.h"

namespace orvan {

namespace {

constexpr wchar_t kNombreVisible[] = L"OrvanServer (puente SQLite para KardexOrvan)";
constexpr wchar_t kDescripcion[] =
    L"Servidor HTTP local que emula proxy.php sobre kardex.db (KardexOrvan).";

constexpr DWORD kAccesoAdministrador = SC_MANAGER_ALL_ACCESS;                  // 0xF003F
constexpr DWORD kAccesoInstalar = SERVICE_ALL_ACCESS;                          // 0xF01FF
constexpr DWORD kAccesoQuitar = DELETE | SERVICE_STOP | SERVICE_QUERY_STATUS;  // 0x10024
static_assert(kAccesoAdministrador == 0xF003F && kAccesoInstalar == 0xF01FF &&
              kAccesoQuitar == 0x10024);

constexpr int kPausaInstalar = 2500;
constexpr int kPausaDesinstalar = 1500;
constexpr int kIntervaloSondeo = 250;
constexpr int kSondeosInstalar = 40;
constexpr int kSondeosQuitar = 20;

using plataforma::Ancho;
using plataforma::NombreServicioAncho;
using plataforma::TManejadorSc;

bool EsArchivo(const std::string& ruta) {
  const DWORD atributos = GetFileAttributesW(Ancho(ruta).c_str());
  return atributos != INVALID_FILE_ATTRIBUTES && !(atributos & FILE_ATTRIBUTE_DIRECTORY);
}

// The service's current state; false when it cannot be read.
bool LeerEstado(SC_HANDLE servicio, DWORD& estado) {
  SERVICE_STATUS s{};
  if (!QueryServiceStatus(servicio, &s)) return false;
  estado = s.dwCurrentState;
  return true;
}

void LineaSinAdministrador(DWORD error) {
  Linea("No se pudo abrir el Administrador de servicios (error " + std::to_string(error) +
        "). Ejecute como administrador.");
}

// An existing registration: new start type and command line, and a running
// service is stopped so the new path takes effect at its next start. The
// service handle (all access) goes back to the caller; null when the
// service could not be opened.
SC_HANDLE ActualizarServicio(SC_HANDLE scm, const std::string& comando) {
  SC_HANDLE servicio = OpenServiceW(scm, NombreServicioAncho(), kAccesoInstalar);
  if (!servicio) {
    Linea("El servicio ya existe pero no se pudo abrir (error " + std::to_string(GetLastError()) +
          ").");
    return nullptr;
  }
  const std::wstring comandoW = Ancho(comando);
  if (!ChangeServiceConfigW(servicio, SERVICE_NO_CHANGE, SERVICE_AUTO_START, SERVICE_NO_CHANGE,
                            comandoW.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr)) {
    Linea("El servicio ya estaba instalado, pero no se pudo actualizar la ruta (error " +
          std::to_string(GetLastError()) + ").");
    return servicio;
  }
  Linea("El servicio ya estaba instalado; ruta actualizada a " + comando);
  DWORD estado = 0;
  if (LeerEstado(servicio, estado) && estado != SERVICE_STOPPED) {
    SERVICE_STATUS s{};
    ControlService(servicio, SERVICE_CONTROL_STOP, &s);
    for (int i = 0; i < kSondeosInstalar; ++i) {
      if (!LeerEstado(servicio, estado) || estado == SERVICE_STOPPED) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(kIntervaloSondeo));
    }
    Linea("Se detuvo el servicio para aplicar la nueva ruta.");
  }
  return servicio;
}

void Arrancar(SC_HANDLE servicio) {
  if (StartServiceW(servicio, 0, nullptr)) {
    Linea("Servicio instalado y en ejecucion.");
    return;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_SERVICE_ALREADY_RUNNING) {  // 1056
    Linea("El servicio ya estaba en ejecucion.");
  } else {
    Linea("Servicio instalado, pero no arranco (error " + std::to_string(error) +
          "). Revise el log.");
  }
}

// A listener that fails for good stops the service with exit code 1: the
// SCM starts it again after 5 s, 10 s, then every minute, counting afresh
// after a day without failures. The flag makes a stop with an error count
// as a failure, not only a crash. Best effort, like the description.
void PonerReinicios(SC_HANDLE servicio) {
  SC_ACTION reinicios[] = {
      {SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 10000}, {SC_ACTION_RESTART, 60000}};
  SERVICE_FAILURE_ACTIONSW acciones{};
  acciones.dwResetPeriod = 24 * 60 * 60;
  acciones.cActions = sizeof reinicios / sizeof reinicios[0];
  acciones.lpsaActions = reinicios;
  ChangeServiceConfig2W(servicio, SERVICE_CONFIG_FAILURE_ACTIONS, &acciones);
  SERVICE_FAILURE_ACTIONS_FLAG tambienSinCaida{TRUE};
  ChangeServiceConfig2W(servicio, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &tambienSinCaida);
}

}  // namespace

bool InstalarServicio(bool arrancar) {
  const std::string ruta =
      plataforma::ConSeparador(plataforma::CarpetaPrograma()) + "orvanservicio.exe";
  if (!EsArchivo(ruta)) {
    Linea("No se encontro " + ruta);
    return false;
  }
  const std::string comando = "\"" + ruta + "\" --service";
  const std::wstring comandoW = Ancho(comando);

  TManejadorSc scm(OpenSCManagerW(nullptr, nullptr, kAccesoAdministrador));
  if (!scm) {
    LineaSinAdministrador(GetLastError());
    return false;
  }

  TManejadorSc servicio(CreateServiceW(scm.get(), NombreServicioAncho(), kNombreVisible,
                                       kAccesoInstalar, SERVICE_WIN32_OWN_PROCESS,
                                       SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, comandoW.c_str(),
                                       nullptr, nullptr, nullptr, nullptr, nullptr));
  if (!servicio) {
    const DWORD error = GetLastError();
    if (error != ERROR_SERVICE_EXISTS) {  // 1073
      Linea("No se pudo crear el servicio (error " + std::to_string(error) + ").");
      return false;
    }
    servicio.Tomar(ActualizarServicio(scm.get(), comando));
    if (!servicio) return false;
  }

  SERVICE_DESCRIPTIONW descripcion{const_cast<LPWSTR>(kDescripcion)};
  ChangeServiceConfig2W(servicio.get(), SERVICE_CONFIG_DESCRIPTION, &descripcion);
  PonerReinicios(servicio.get());

  if (arrancar) {
    Arrancar(servicio.get());
  } else {
    Linea("Servicio registrado con arranque automatico (sin iniciarlo).");
  }
  servicio.Cerrar();
  scm.Cerrar();
  Linea("Registro: " + RutaLog());
  PausaConsola(kPausaInstalar);
  return true;
}

bool DesinstalarServicio() {
  TManejadorSc scm(OpenSCManagerW(nullptr, nullptr, kAccesoAdministrador));
  if (!scm) {
    LineaSinAdministrador(GetLastError());
    return false;
  }
  TManejadorSc servicio(OpenServiceW(scm.get(), NombreServicioAncho(), kAccesoQuitar));
  if (!servicio) {
    const DWORD error = GetLastError();
    if (error == ERROR_SERVICE_DOES_NOT_EXIST) {  // 1060
      Linea("El servicio no esta instalado.");
      return true;
    }
    Linea("No se pudo abrir el servicio (error " + std::to_string(error) + ").");
    return false;
  }

  SERVICE_STATUS s{};
  if (ControlService(servicio.get(), SERVICE_CONTROL_STOP, &s)) {
    // A failed read does not end the wait: the stop may still complete.
    for (int i = 0; i < kSondeosQuitar; ++i) {
      DWORD estado = 0;
      if (LeerEstado(servicio.get(), estado) && estado == SERVICE_STOPPED) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(kIntervaloSondeo));
    }
  }

  bool resultado = true;
  if (DeleteService(servicio.get())) {
    Linea("Servicio detenido y eliminado.");
  } else {
    resultado = false;
    Linea("No se pudo eliminar el servicio (error " + std::to_string(GetLastError()) + ").");
  }
  servicio.Cerrar();
  scm.Cerrar();
  PausaConsola(kPausaDesinstalar);
  return resultado;
}

}  // namespace orvan
