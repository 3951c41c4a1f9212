#include "window/servicio_sistema.h"

#include <QProcess>
#include <QStringList>
#include <sstream>

#include "platform/platform.h"

namespace {

constexpr int kEsperaSystemctlMs = 5000;

std::string Valor(const std::string& linea, const std::string& clave) {
  if (linea.compare(0, clave.size(), clave) != 0) return {};
  std::string valor = linea.substr(clave.size());
  while (!valor.empty() && (valor.back() == '\r' || valor.back() == ' ')) valor.pop_back();
  return valor;
}

}  // namespace

TEstadoServicio LeerEstadoServicio(const std::string& salida) {
  std::string carga;
  std::string actividad;
  std::istringstream lineas(salida);
  std::string linea;
  while (std::getline(lineas, linea)) {
    if (carga.empty()) carga = Valor(linea, "LoadState=");
    if (actividad.empty()) actividad = Valor(linea, "ActiveState=");
  }
  TEstadoServicio estado;
  estado.instalado = !carga.empty() && carga != "not-found";
  estado.enMarcha = estado.instalado && (actividad == "active" || actividad == "reloading");
  return estado;
}

TEstadoServicio ConsultarServicio() {
  QProcess systemctl;
  systemctl.setProcessChannelMode(QProcess::SeparateChannels);
  systemctl.start(QStringLiteral("systemctl"),
                  {QStringLiteral("show"), QStringLiteral("OrvanServer.service"),
                   QStringLiteral("--property=LoadState"), QStringLiteral("--property=ActiveState"),
                   QStringLiteral("--no-pager")});
  if (!systemctl.waitForStarted(kEsperaSystemctlMs)) return {};
  if (!systemctl.waitForFinished(kEsperaSystemctlMs)) {
    systemctl.kill();
    systemctl.waitForFinished(kEsperaSystemctlMs);
    return {};
  }
  if (systemctl.exitStatus() != QProcess::NormalExit || systemctl.exitCode() != 0) return {};
  return LeerEstadoServicio(systemctl.readAllStandardOutput().toStdString());
}

bool ServicioInstalado() { return ConsultarServicio().instalado; }

bool ServicioEnMarcha() { return ConsultarServicio().enMarcha; }

std::string RutaServicio() {
  return plataforma::ConSeparador(plataforma::CarpetaPrograma()) + "orvanservicio";
}
