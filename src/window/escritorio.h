// TEscritorio: the desktop's operating-system work that the window program
// needs, behind one interface: the system service (is it installed, does it
// run, launching the service program with administrator rights), the
// per-user start-at-login entry, opening a folder in the shell, the clock,
// and the texts that name this system's own parts.
//
// Only the window program links this (never orvanservicio). Each system has
// one half, in the folder of that system's view and picked by the build:
// qt/escritorio_linux.cpp (pkexec, an XDG autostart file, Qt's desktop
// services) and win32/escritorio_windows.cpp (ShellExecuteExW "runas" and
// "explore", the Run key of the current user); both ask the platform layer
// about the system service (platform/servicio_identidad.h: systemd, the
// Service Control Manager). Tests give the window core a fake.
//
// Thread rule: UI thread only. The completion of EjecutarServicio is
// delivered on the UI thread too (at once or later, from the event loop).
// Only FijarInicio throws (std::runtime_error with the system's message);
// every query answers false when the system cannot be asked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orvan {

// The Spanish texts that name this system's parts. They are keys of the
// interface and log translation tables, so each is shown in the window's
// language. On Windows they are the product's historic texts byte for byte;
// on Linux they say what is true there (start at login, the system service,
// the program without ".exe").
struct TTextosSistema {
  std::string casillaInicio;      // chkInicio's caption
  std::string inicioPorServicio;  // logged when the service takes over start-up
  std::string puertoPorServicio;  // logged when the running service owns the port
  std::string inicioActivado;     // chkInicio checked
  std::string inicioDesactivado;  // chkInicio unchecked
  std::string inicioFallo;        // prefix of a failed change, then ": " + message
  std::string faltaServicio;      // the service program is missing
  std::string noSeEjecuto;        // prefix of a failed launch, then the code + ")"
  std::string servicioQuitado;    // the removal really happened
};

// How a launch of the service program went.
struct TLanzamiento {
  enum class Resultado { Lanzado, Cancelado, Fallo };
  Resultado resultado = Resultado::Fallo;
  int codigo = 0;       // the system's code for a failure (ShellExecute's, or an exit code)
  std::string detalle;  // what is missing or what failed, in Spanish; may be empty
};

class TEscritorio {
 public:
  virtual ~TEscritorio() = default;

  // The service (named in platform/servicio_identidad.h) is registered with
  // the system's service manager. False when the manager cannot be reached.
  virtual bool ServicioInstalado() = 0;
  // ... and it is running now.
  virtual bool ServicioEnMarcha() = 0;

  // Starts the service program with administrator rights and `argumentos`
  // ("--install" or "--uninstall"), hidden, from its own folder. Returns at
  // once; `alTerminar` is called once on the UI thread when the launch has
  // been accepted, declined by the user or has failed (the window judges the
  // service's state by asking the service manager afterwards, never by this).
  virtual void EjecutarServicio(const std::string& argumentos,
                                std::function<void(const TLanzamiento&)> alTerminar) = 0;

  // The start-at-login entry (quoted program path + " --tray") exists.
  virtual bool EstaEnInicio() = 0;
  // Writes or removes that entry; removing an absent entry does nothing.
  // Throws std::runtime_error with the system's message on failure.
  virtual void FijarInicio(bool activar) = 0;

  // Opens `carpeta` in the shell (default action, then "explore"); true when
  // either worked.
  virtual bool AbrirCarpeta(const std::string& carpeta) = 0;

  // Milliseconds of a monotonic clock.
  virtual uint64_t Reloj() = 0;

  // Folder of the window program (no trailing separator), and the service
  // program beside it.
  virtual std::string CarpetaPrograma() const = 0;
  virtual std::string RutaServicio() const = 0;

  virtual const TTextosSistema& Textos() const = 0;
};

// This system's real desktop. `ventana` is the native handle of the owner
// window for elevation prompts (an HWND on Windows; unused on Linux, may be
// null).
std::unique_ptr<TEscritorio> CrearEscritorio(void* ventana);

}  // namespace orvan
