// TEscritorio on Windows, in the Win32 view's folder: the service's state
// from the platform layer (the Service Control Manager), the Run key of the
// current user, the shell for folders, and the elevated launch of
// orvanservicio.exe on a worker thread whose outcome comes back to the UI
// thread through a message-only window.
#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shellapi.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/platform.h"
#include "platform/servicio_identidad.h"
#include "window/escritorio.h"
#include "window/win32/lanzador.h"
#include "window/win32/texto_win32.h"

namespace orvan {

namespace win32 {

namespace {

constexpr wchar_t kClaveInicio[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kValorInicio[] = L"OrvanServer";
constexpr wchar_t kClaseBuzon[] = L"OrvanServer_Lanzamientos";
constexpr UINT kMensajeLanzamiento = WM_APP + 0x60;

const TTextosSistema kTextosWindows{
    "Arrancar con Windows (minimizado)",
    "El arranque automático lo hace el servicio de Windows.",
    "El puerto lo atiende el servicio de Windows (OrvanServer).",
    "Arranque con Windows activado",
    "Arranque con Windows desactivado",
    "No se pudo cambiar el arranque con Windows",
    "Falta orvanservicio.exe en la carpeta del programa.",
    "No se pudo ejecutar orvanservicio.exe (código ",
    "Servicio de Windows quitado.",
};

// Owns one open registry key.
class TClave {
 public:
  TClave() = default;
  ~TClave() {
    if (h_) RegCloseKey(h_);
  }
  TClave(const TClave&) = delete;
  TClave& operator=(const TClave&) = delete;
  HKEY* Destino() { return &h_; }
  HKEY get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

// Full path of the running program.
std::wstring ProgramaActual() {
  std::wstring ruta(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, ruta.data(), static_cast<DWORD>(ruta.size()));
    if (n == 0) return {};
    if (n < ruta.size()) {
      ruta.resize(n);
      return ruta;
    }
    ruta.resize(ruta.size() * 2);
  }
}

void ErrorRegistro(LSTATUS codigo) {
  throw std::runtime_error(MensajeSistema(static_cast<unsigned long>(codigo)));
}

// What the UI side and the launch threads share. A launch thread may outlive
// the desktop (the user leaves the prompt open): it then finds no mailbox
// and drops its outcome.
struct TCanal {
  std::mutex cerrojo;
  HWND buzon = nullptr;                     // guarded by cerrojo; null once the desktop is gone
  std::map<uint64_t, TLanzamiento> hechos;  // guarded by cerrojo
};

class TEscritorioWindows final : public TEscritorio {
 public:
  TEscritorioWindows(HWND ventana, TLanzador lanzador)
      : ventana_(ventana), lanzador_(std::move(lanzador)), canal_(std::make_shared<TCanal>()) {
    if (ventana_) CrearBuzon();
  }

  ~TEscritorioWindows() override {
    HWND buzon = nullptr;
    {
      std::scoped_lock cerrojo(canal_->cerrojo);
      buzon = canal_->buzon;
      canal_->buzon = nullptr;
      canal_->hechos.clear();
    }
    if (buzon) DestroyWindow(buzon);
  }

  bool ServicioInstalado() override { return plataforma::EstadoServicio().instalado; }

  bool ServicioEnMarcha() override { return plataforma::EstadoServicio().enMarcha; }

  void EjecutarServicio(const std::string& argumentos,
                        std::function<void(const TLanzamiento&)> alTerminar) override {
    TPedidoLanzamiento pedido;
    pedido.propietario = ventana_;
    pedido.programa = Ancho(RutaServicio());
    pedido.argumentos = Ancho(argumentos);
    pedido.carpeta = Ancho(CarpetaPrograma());
    HWND buzon = nullptr;
    {
      std::scoped_lock cerrojo(canal_->cerrojo);
      buzon = canal_->buzon;
    }
    if (!buzon) {
      alTerminar(Lanzar(lanzador_, pedido));
      return;
    }
    const uint64_t id = ++ultimoId_;
    pendientes_[id] = std::move(alTerminar);
    try {
      std::thread([canal = canal_, lanzador = lanzador_, pedido, id] {
        const TLanzamiento resultado = Lanzar(lanzador, pedido);
        std::scoped_lock cerrojo(canal->cerrojo);
        if (!canal->buzon) return;
        canal->hechos[id] = resultado;
        if (!PostMessageW(canal->buzon, kMensajeLanzamiento, static_cast<WPARAM>(id), 0)) {
          canal->hechos.erase(id);
        }
      }).detach();
    } catch (const std::exception&) {
      // No thread to be had: report the failure at once.
      auto alTerminarYa = std::move(pendientes_[id]);
      pendientes_.erase(id);
      alTerminarYa(ClasificarLanzamiento(false, 0, ERROR_NOT_ENOUGH_MEMORY));
    }
  }

  bool EstaEnInicio() override {
    TClave clave;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kClaveInicio, 0, KEY_READ, clave.Destino()) !=
        ERROR_SUCCESS) {
      return false;
    }
    return RegQueryValueExW(clave.get(), kValorInicio, nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
  }

  void FijarInicio(bool activar) override {
    TClave clave;
    LSTATUS r =
        RegCreateKeyExW(HKEY_CURRENT_USER, kClaveInicio, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE, nullptr, clave.Destino(), nullptr);
    if (r != ERROR_SUCCESS) ErrorRegistro(r);
    if (activar) {
      const std::wstring valor = L"\"" + ProgramaActual() + L"\" --tray";
      r = RegSetValueExW(clave.get(), kValorInicio, 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(valor.c_str()),
                         static_cast<DWORD>((valor.size() + 1) * sizeof(wchar_t)));
    } else {
      r = RegDeleteValueW(clave.get(), kValorInicio);
      if (r == ERROR_FILE_NOT_FOUND) r = ERROR_SUCCESS;  // nothing to remove
    }
    if (r != ERROR_SUCCESS) ErrorRegistro(r);
  }

  bool AbrirCarpeta(const std::string& carpeta) override {
    const std::wstring ruta = Ancho(carpeta);
    auto abrir = [&ruta](const wchar_t* verbo) {
      return reinterpret_cast<intptr_t>(
                 ShellExecuteW(nullptr, verbo, ruta.c_str(), nullptr, nullptr, SW_SHOWNORMAL)) > 32;
    };
    return abrir(nullptr) || abrir(L"explore");
  }

  uint64_t Reloj() override { return GetTickCount64(); }

  std::string CarpetaPrograma() const override { return plataforma::CarpetaPrograma(); }

  std::string RutaServicio() const override {
    return plataforma::ConSeparador(CarpetaPrograma()) + "orvanservicio.exe";
  }

  const TTextosSistema& Textos() const override { return kTextosWindows; }

 private:
  static TLanzamiento Lanzar(const TLanzador& lanzador, const TPedidoLanzamiento& pedido) {
    try {
      return lanzador(pedido);
    } catch (...) {
      return ClasificarLanzamiento(false, 0, ERROR_NOT_ENOUGH_MEMORY);
    }
  }

  static LRESULT CALLBACK ProcBuzon(HWND buzon, UINT mensaje, WPARAM w, LPARAM l) {
    if (mensaje == WM_NCCREATE) {
      const auto* datos = reinterpret_cast<const CREATESTRUCTW*>(l);
      SetWindowLongPtrW(buzon, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(datos->lpCreateParams));
    } else if (mensaje == kMensajeLanzamiento) {
      auto* escritorio =
          reinterpret_cast<TEscritorioWindows*>(GetWindowLongPtrW(buzon, GWLP_USERDATA));
      if (escritorio) escritorio->Entregar(static_cast<uint64_t>(w));
      return 0;
    }
    return DefWindowProcW(buzon, mensaje, w, l);
  }

  void CrearBuzon() {
    static std::once_flag registrada;
    const HINSTANCE instancia = GetModuleHandleW(nullptr);
    std::call_once(registrada, [instancia] {
      WNDCLASSEXW clase{};
      clase.cbSize = sizeof clase;
      clase.lpfnWndProc = ProcBuzon;
      clase.hInstance = instancia;
      clase.lpszClassName = kClaseBuzon;
      RegisterClassExW(&clase);
    });
    // A message-only window on the UI thread: its messages run in the UI
    // thread's loop, whatever view owns that loop.
    HWND buzon =
        CreateWindowExW(0, kClaseBuzon, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instancia, this);
    std::scoped_lock cerrojo(canal_->cerrojo);
    canal_->buzon = buzon;
  }

  // A launch thread has finished: hand its outcome to the waiting callback.
  void Entregar(uint64_t id) {
    TLanzamiento resultado;
    {
      std::scoped_lock cerrojo(canal_->cerrojo);
      auto hecho = canal_->hechos.find(id);
      if (hecho == canal_->hechos.end()) return;
      resultado = hecho->second;
      canal_->hechos.erase(hecho);
    }
    auto pendiente = pendientes_.find(id);
    if (pendiente == pendientes_.end()) return;
    auto alTerminar = std::move(pendiente->second);
    pendientes_.erase(pendiente);
    if (alTerminar) alTerminar(resultado);
  }

  const HWND ventana_;
  const TLanzador lanzador_;
  const std::shared_ptr<TCanal> canal_;
  uint64_t ultimoId_ = 0;                                                    // UI thread only
  std::map<uint64_t, std::function<void(const TLanzamiento&)>> pendientes_;  // UI thread only
};

}  // namespace

TLanzamiento ClasificarLanzamiento(bool exito, intptr_t hInstApp, unsigned long error) {
  TLanzamiento r;
  if (exito) {
    r.resultado = TLanzamiento::Resultado::Lanzado;
  } else if (error == ERROR_CANCELLED || error == ERROR_ACCESS_DENIED ||
             hInstApp == SE_ERR_ACCESSDENIED) {
    r.resultado = TLanzamiento::Resultado::Cancelado;
    r.codigo = SE_ERR_ACCESSDENIED;
  } else {
    r.resultado = TLanzamiento::Resultado::Fallo;
    r.codigo =
        hInstApp > 0 && hInstApp <= 32 ? static_cast<int>(hInstApp) : static_cast<int>(error);
  }
  return r;
}

TLanzamiento LanzarConShell(const TPedidoLanzamiento& pedido, const wchar_t* verbo) {
  // The shell may hand the work to COM objects: this thread needs COM.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // Wait until the shell has done its part (this thread may end right after),
  // and let the caller report errors instead of the shell's own dialogs.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.hwnd = static_cast<HWND>(pedido.propietario);
  info.lpVerb = verbo;
  info.lpFile = pedido.programa.c_str();
  info.lpParameters = pedido.argumentos.empty() ? nullptr : pedido.argumentos.c_str();
  info.lpDirectory = pedido.carpeta.empty() ? nullptr : pedido.carpeta.c_str();
  info.nShow = SW_HIDE;
  const bool exito = ShellExecuteExW(&info) != FALSE;
  const DWORD error = exito ? ERROR_SUCCESS : GetLastError();
  if (SUCCEEDED(com)) CoUninitialize();
  return ClasificarLanzamiento(exito, reinterpret_cast<intptr_t>(info.hInstApp), error);
}

TLanzador LanzadorDelSistema() {
  const std::string otro = plataforma::VariableEntorno("ORVAN_LANZADOR");
  if (!otro.empty()) {
    return [programa = Ancho(otro)](const TPedidoLanzamiento& pedido) {
      TPedidoLanzamiento directo = pedido;
      directo.programa = programa;
      return LanzarConShell(directo, nullptr);
    };
  }
  return [](const TPedidoLanzamiento& pedido) { return LanzarConShell(pedido, L"runas"); };
}

std::unique_ptr<TEscritorio> CrearEscritorioWindows(void* ventana, TLanzador lanzador) {
  return std::make_unique<TEscritorioWindows>(static_cast<HWND>(ventana), std::move(lanzador));
}

}  // namespace win32

std::unique_ptr<TEscritorio> CrearEscritorio(void* ventana) {
  return win32::CrearEscritorioWindows(ventana, win32::LanzadorDelSistema());
}

}  // namespace orvan
