// The Windows desktop: what a launch's outcome means, the launch's trip to
// its worker thread and back to the UI thread, the real ShellExecuteExW
// through the ORVAN_LANZADOR seam, the Run key of this user and the service
// queries against Wine's service manager (no OrvanServer service there).
#include <windows.h>
// After windows.h, which they need.
#include <gtest/gtest.h>
#include <shellapi.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "bombeo.h"
#include "platform/platform.h"
#include "support/entorno.h"
#include "support/temp_dir.h"
#include "window/escritorio.h"
#include "window/win32/lanzador.h"
#include "window/win32/texto_win32.h"

namespace orvan {

namespace {

using win32_prueba::Bombear;
using win32_prueba::EsperarQue;
using R = TLanzamiento::Resultado;

TEST(ClasificarLanzamientoTest, CadaResultadoDeShellExecuteExW) {
  struct TCaso {
    bool exito;
    intptr_t hInstApp;
    unsigned long error;
    R resultado;
    int codigo;
  };
  const TCaso casos[] = {
      {true, 42, 0, R::Lanzado, 0},
      {false, SE_ERR_ACCESSDENIED, ERROR_SUCCESS, R::Cancelado, 5},  // the prompt declined
      {false, 0, ERROR_CANCELLED, R::Cancelado, 5},
      {false, 0, ERROR_ACCESS_DENIED, R::Cancelado, 5},
      {false, SE_ERR_FNF, ERROR_FILE_NOT_FOUND, R::Fallo, 2},
      {false, SE_ERR_NOASSOC, ERROR_NO_ASSOCIATION, R::Fallo, 31},
      {false, 0, ERROR_BAD_EXE_FORMAT, R::Fallo, 193},  // no ShellExecute code: the Win32 error
      {false, 1000, ERROR_BAD_EXE_FORMAT, R::Fallo, 193},
  };
  for (const TCaso& c : casos) {
    SCOPED_TRACE(std::to_string(c.hInstApp) + "/" + std::to_string(c.error));
    const TLanzamiento l = win32::ClasificarLanzamiento(c.exito, c.hInstApp, c.error);
    EXPECT_EQ(l.resultado, c.resultado);
    if (c.resultado != R::Lanzado) EXPECT_EQ(l.codigo, c.codigo);
  }
}

// A plain window to own launches, as the main window does.
class EscritorioWindowsTest : public ::testing::Test {
 protected:
  EscritorioWindowsTest() {
    ventana_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 10, 10, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  }
  ~EscritorioWindowsTest() override {
    if (ventana_) DestroyWindow(ventana_);
    entorno::FijarVariable("ORVAN_LANZADOR", nullptr);
    entorno::FijarVariable("ORVAN_SONDA_REGISTRO", nullptr);
  }

  // Launches and waits for the outcome on this thread.
  std::optional<TLanzamiento> Ejecutar(TEscritorio& escritorio, const std::string& argumentos) {
    std::optional<TLanzamiento> resultado;
    escritorio.EjecutarServicio(argumentos, [&](const TLanzamiento& l) { resultado = l; });
    EsperarQue([&] { return resultado.has_value(); }, 60000);
    return resultado;
  }

  HWND ventana_ = nullptr;
};

TEST_F(EscritorioWindowsTest, ElLanzamientoCorreEnOtroHiloYVuelveAlHiloDeLaVentana) {
  std::atomic<DWORD> hiloLanzador{0};
  win32::TPedidoLanzamiento visto;
  auto escritorio =
      win32::CrearEscritorioWindows(ventana_, [&](const win32::TPedidoLanzamiento& p) {
        hiloLanzador = GetCurrentThreadId();
        visto = p;
        return TLanzamiento{R::Fallo, 1155, ""};
      });
  std::optional<TLanzamiento> resultado;
  DWORD hiloAviso = 0;
  escritorio->EjecutarServicio("--install", [&](const TLanzamiento& l) {
    resultado = l;
    hiloAviso = GetCurrentThreadId();
  });
  EXPECT_FALSE(resultado) << "delivered from the message loop, not at once";
  ASSERT_TRUE(EsperarQue([&] { return resultado.has_value(); }));
  EXPECT_EQ(resultado->resultado, R::Fallo);
  EXPECT_EQ(resultado->codigo, 1155);
  EXPECT_EQ(hiloAviso, GetCurrentThreadId());
  EXPECT_NE(hiloLanzador.load(), GetCurrentThreadId());
  EXPECT_EQ(visto.propietario, ventana_);
  EXPECT_EQ(win32::Estrecho(visto.programa), escritorio->RutaServicio());
  EXPECT_EQ(win32::Estrecho(visto.argumentos), "--install");
  EXPECT_EQ(win32::Estrecho(visto.carpeta), escritorio->CarpetaPrograma());
  EXPECT_EQ(escritorio->RutaServicio(),
            plataforma::ConSeparador(plataforma::CarpetaPrograma()) + "orvanservicio.exe");
}

TEST_F(EscritorioWindowsTest, UnLanzamientoQueAcabaTrasElEscritorioNoAvisaANadie) {
  HANDLE seguir = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> terminado{false};
  bool avisado = false;
  {
    auto escritorio =
        win32::CrearEscritorioWindows(ventana_, [&](const win32::TPedidoLanzamiento&) {
          WaitForSingleObject(seguir, 30000);  // the user leaves the prompt open
          terminado = true;
          return TLanzamiento{R::Lanzado, 0, ""};
        });
    escritorio->EjecutarServicio("--uninstall", [&](const TLanzamiento&) { avisado = true; });
  }
  SetEvent(seguir);
  ASSERT_TRUE(EsperarQue([&] { return terminado.load(); }));
  Bombear(300);
  EXPECT_FALSE(avisado);
  CloseHandle(seguir);
}

TEST_F(EscritorioWindowsTest, SinVentanaElLanzamientoAvisaAntesDeVolver) {
  auto escritorio = win32::CrearEscritorioWindows(nullptr, [](const win32::TPedidoLanzamiento&) {
    return TLanzamiento{R::Cancelado, 5, ""};
  });
  std::optional<TLanzamiento> resultado;
  escritorio->EjecutarServicio("--install", [&](const TLanzamiento& l) { resultado = l; });
  ASSERT_TRUE(resultado);
  EXPECT_EQ(resultado->resultado, R::Cancelado);
}

// ShellExecuteExW for real: the seam starts the probe program, which writes
// down its arguments and working folder.
TEST_F(EscritorioWindowsTest, ElLanzadorDelEntornoArrancaEseProgramaConLosArgumentos) {
  TempDir dir("orvan-lanzador");
  const std::string registro = dir.file("registro.txt");
  const std::string sonda =
      plataforma::ConSeparador(plataforma::CarpetaPrograma()) + "ventana_sonda.exe";
  ASSERT_TRUE(std::filesystem::exists(plataforma::Ruta(sonda)));
  entorno::FijarVariable("ORVAN_LANZADOR", sonda.c_str());
  entorno::FijarVariable("ORVAN_SONDA_REGISTRO", registro.c_str());
  auto escritorio = CrearEscritorio(ventana_);

  const std::optional<TLanzamiento> resultado = Ejecutar(*escritorio, "--install");
  ASSERT_TRUE(resultado);
  EXPECT_EQ(resultado->resultado, R::Lanzado);
  ASSERT_TRUE(EsperarQue([&] { return std::filesystem::exists(plataforma::Ruta(registro)); }));
  std::string carpeta, argumentos;
  EXPECT_TRUE(EsperarQue([&] {
    std::ifstream archivo(plataforma::Ruta(registro));
    std::getline(archivo, carpeta);
    std::getline(archivo, argumentos);
    return argumentos == "--install";
  })) << argumentos;
  EXPECT_EQ(win32::Estrecho(std::filesystem::path(plataforma::Ruta(carpeta)).wstring()),
            win32::Estrecho(
                std::filesystem::path(plataforma::Ruta(escritorio->CarpetaPrograma())).wstring()));

  entorno::FijarVariable("ORVAN_LANZADOR", dir.file("no_existe.exe").c_str());
  auto otro = CrearEscritorio(ventana_);
  const std::optional<TLanzamiento> fallido = Ejecutar(*otro, "--install");
  ASSERT_TRUE(fallido);
  EXPECT_EQ(fallido->resultado, R::Fallo);
  EXPECT_EQ(fallido->codigo, SE_ERR_FNF);
}

TEST_F(EscritorioWindowsTest, ElValorDeRunLlevaLaRutaEntreComillasYTray) {
  const wchar_t* clave = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  auto escritorio = CrearEscritorio(ventana_);
  escritorio->FijarInicio(false);
  EXPECT_FALSE(escritorio->EstaEnInicio());
  escritorio->FijarInicio(false);  // removing an absent value does nothing

  escritorio->FijarInicio(true);
  EXPECT_TRUE(escritorio->EstaEnInicio());
  wchar_t valor[1024] = {};
  DWORD largo = sizeof valor;
  DWORD tipo = 0;
  ASSERT_EQ(
      RegGetValueW(HKEY_CURRENT_USER, clave, L"OrvanServer", RRF_RT_ANY, &tipo, valor, &largo),
      ERROR_SUCCESS);
  EXPECT_EQ(tipo, static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(win32::Estrecho(valor), "\"" + entorno::ProgramaActual() + "\" --tray");

  // An older value is replaced.
  const std::wstring viejo = L"C:\\antes\\OrvanServer.exe";
  RegSetKeyValueW(HKEY_CURRENT_USER, clave, L"OrvanServer", REG_SZ, viejo.c_str(),
                  static_cast<DWORD>((viejo.size() + 1) * sizeof(wchar_t)));
  escritorio->FijarInicio(true);
  largo = sizeof valor;
  RegGetValueW(HKEY_CURRENT_USER, clave, L"OrvanServer", RRF_RT_REG_SZ, nullptr, valor, &largo);
  EXPECT_EQ(win32::Estrecho(valor), "\"" + entorno::ProgramaActual() + "\" --tray");

  escritorio->FijarInicio(false);
  EXPECT_FALSE(escritorio->EstaEnInicio());
}

TEST_F(EscritorioWindowsTest, SinElServicioLasConsultasDicenQueNo) {
  auto escritorio = CrearEscritorio(ventana_);
  EXPECT_FALSE(escritorio->ServicioInstalado());
  EXPECT_FALSE(escritorio->ServicioEnMarcha());
}

TEST(MensajeSistemaTest, TextoDelSistemaSinSaltoFinal) {
  const std::string texto = win32::MensajeSistema(ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(texto.empty());
  EXPECT_NE(texto.back(), '\n');
  EXPECT_NE(texto.back(), '\r');
  EXPECT_EQ(win32::MensajeSistema(0x7FFFFFF0), "Error 2147483632");
}

}  // namespace

}  // namespace orvan
