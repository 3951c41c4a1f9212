// The service on Windows: the Service Control Manager's answer about the
// service named kNombreServicio.
#include "platform/servicio_identidad_windows.h"

#include <string>

#include "platform/servicio_identidad.h"
#include "platform/texto_windows.h"

namespace orvan::plataforma {

const wchar_t* NombreServicioAncho() {
  static const std::wstring nombre = Ancho(std::string(kNombreServicio));
  return nombre.c_str();
}

TEstadoServicio EstadoServicio() {
  TManejadorSc gestor(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!gestor) return {};
  TManejadorSc servicio(OpenServiceW(gestor.get(), NombreServicioAncho(), SERVICE_QUERY_STATUS));
  if (!servicio) return {};
  TEstadoServicio estado;
  estado.instalado = true;
  SERVICE_STATUS informe{};
  estado.enMarcha =
      QueryServiceStatus(servicio.get(), &informe) && informe.dwCurrentState == SERVICE_RUNNING;
  return estado;
}

}  // namespace orvan::plataforma
