// TEscritorioLinux: the Linux half of TEscritorio (window/escritorio.h), in
// the Qt view's folder since it works through Qt's process and desktop
// services.
//
// - The system service is the systemd unit the platform layer names and
//   asks about (platform/servicio_identidad.h: `systemctl show`, systemctl
//   found on PATH, so tests put a fake one first). systemd that cannot be
//   reached counts as "not installed, not running".
// - The service program is <program folder>/orvanservicio, launched with
//   administrator rights through pkexec (also found on PATH). pkexec's own
//   exit codes 126 (prompt dismissed) and 127 (not authorised) mean the
//   user declined; a missing pkexec or systemctl is a failure that names
//   what is missing.
// - Start at login is the XDG autostart file OrvanServer.desktop in
//   $XDG_CONFIG_HOME/autostart (default ~/.config/autostart), whose Exec line
//   starts the window hidden in the tray: the quoted program path + " --tray".
//   Only the file's presence is ever read back.
// - Folders open through Qt's desktop services, then xdg-open.
//
// Thread rule: UI thread only (QProcess and the desktop services live on the
// event loop). The service queries wait for systemctl (a few seconds at
// most). Only FijarInicio throws (std::runtime_error, Spanish message).
#pragma once

#include <memory>
#include <string>

#include "window/escritorio.h"

class QObject;

namespace orvan {

// Full path of the autostart file.
std::string RutaInicio();

// The Exec value that starts `programa` hidden in the tray, quoted and
// escaped as desktop entries require.
std::string LineaExecInicio(const std::string& programa);

// The texts that name Linux's parts (start at login, the system service,
// the program without ".exe").
const TTextosSistema& TextosSistemaLinux();

class TEscritorioLinux : public TEscritorio {
 public:
  // `carpetaPrograma` holds the window program `rutaPrograma` (written into
  // the autostart entry) and orvanservicio. The defaults are this process's
  // own folder and file.
  TEscritorioLinux();
  TEscritorioLinux(std::string carpetaPrograma, std::string rutaPrograma);
  ~TEscritorioLinux() override;

  bool ServicioInstalado() override;
  bool ServicioEnMarcha() override;
  // The completion always comes later from the event loop, never inside
  // this call; it is dropped when this object is destroyed first.
  void EjecutarServicio(const std::string& argumentos,
                        std::function<void(const TLanzamiento&)> alTerminar) override;
  bool EstaEnInicio() override;
  void FijarInicio(bool activar) override;
  bool AbrirCarpeta(const std::string& carpeta) override;
  uint64_t Reloj() override;
  std::string CarpetaPrograma() const override { return carpetaPrograma_; }
  std::string RutaServicio() const override;
  const TTextosSistema& Textos() const override { return TextosSistemaLinux(); }

 private:
  const std::string carpetaPrograma_;
  const std::string rutaPrograma_;
  // Parent of the pkexec processes and context of queued completions.
  std::unique_ptr<QObject> contexto_;
};

}  // namespace orvan
