// The Windows desktop's launch of the service program, and its seam.
//
// The real desktop (CrearEscritorio) starts orvanservicio.exe with the verb
// "runas", so Windows asks the user for administrator consent. The prompt
// blocks the thread that asks until the user answers, so each launch runs
// on a worker thread of its own and its outcome comes back to the UI thread
// as a message (escritorio_windows.cpp). A TLanzador is what that worker
// thread calls; tests and the Wine checks give another one.
//
// The environment variable ORVAN_LANZADOR, when set, names a program the
// real desktop starts instead of the service program, with the same
// arguments and working folder and without elevation. It exists for
// systems without elevation (Wine): it can only start a program with the
// rights the user already has.
//
// Thread rule: a TLanzador runs on a launch's worker thread; the other
// functions may be called from any thread (CrearEscritorioWindows from the
// UI thread, which then owns the desktop).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "window/escritorio.h"

namespace orvan::win32 {

// One launch. `propietario` is the owner window (an HWND) of the prompt.
struct TPedidoLanzamiento {
  void* propietario = nullptr;
  std::wstring programa;
  std::wstring argumentos;
  std::wstring carpeta;  // working folder
};

using TLanzador = std::function<TLanzamiento(const TPedidoLanzamiento&)>;

// ShellExecuteExW of the request, hidden (SW_HIDE), without waiting for the
// program; `verbo` "runas" asks for administrator rights, null takes the
// file's default action.
TLanzamiento LanzarConShell(const TPedidoLanzamiento& pedido, const wchar_t* verbo);

// What a ShellExecuteExW outcome means: success is Lanzado; the user's "no"
// at the prompt (ERROR_CANCELLED) or access denied (ShellExecute's code 5 or
// ERROR_ACCESS_DENIED) is Cancelado; anything else is Fallo with
// ShellExecute's code when it gave one (1..32), else the Win32 error.
TLanzamiento ClasificarLanzamiento(bool exito, intptr_t hInstApp, unsigned long error);

// "runas" of the service program, or a plain launch of the program that
// ORVAN_LANZADOR names when that variable is set.
TLanzador LanzadorDelSistema();

// The real desktop with the given launcher. `ventana` is the owner window
// (an HWND; may be null: then a launch runs on the calling thread and its
// outcome is delivered before EjecutarServicio returns).
std::unique_ptr<TEscritorio> CrearEscritorioWindows(void* ventana, TLanzador lanzador);

}  // namespace orvan::win32
