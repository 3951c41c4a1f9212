// The Linux half of the desktop: systemd's answer about the service through
// systemctl on PATH, launching orvanservicio through pkexec (each outcome,
// and what a missing tool reports), and the texts that name Linux's parts.
#include "window/qt/escritorio_linux.h"

#include <QCoreApplication>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "foundation/log.h"
#include "foundation/textos.h"
#include "platform/platform.h"
#include "ventana_prueba.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

TEST_F(VentanaTest, QueriesSystemctlOnPath) {
  auto escritorio = Escritorio();
  FijarServicio("active");
  EXPECT_TRUE(escritorio->ServicioInstalado());
  EXPECT_TRUE(escritorio->ServicioEnMarcha());
  FijarServicio("inactive");
  EXPECT_TRUE(escritorio->ServicioInstalado());
  EXPECT_FALSE(escritorio->ServicioEnMarcha());

  // systemd unreachable (an error exit, or no systemctl at all): not installed.
  EscribirGuion(bin_ + "/systemctl", "echo 'LoadState=loaded'; exit 1\n");
  EXPECT_FALSE(escritorio->ServicioInstalado());
  FijarVariable("PATH", dir_.path() + "/vacia");
  EXPECT_FALSE(escritorio->ServicioInstalado());
  EXPECT_FALSE(escritorio->ServicioEnMarcha());
}

TEST_F(VentanaTest, ProgramPathsAndTheRealDesktop) {
  EXPECT_EQ(Escritorio()->CarpetaPrograma(), programa_);
  EXPECT_EQ(Escritorio()->RutaServicio(), programa_ + "/orvanservicio");
  const std::unique_ptr<TEscritorio> real = CrearEscritorio(nullptr);
  ASSERT_NE(dynamic_cast<TEscritorioLinux*>(real.get()), nullptr);
  EXPECT_EQ(real->CarpetaPrograma(), plataforma::CarpetaPrograma());
  EXPECT_EQ(real->RutaServicio(), plataforma::CarpetaPrograma() + "/orvanservicio");
}

class LanzamientoTest : public VentanaTest {
 protected:
  // Launches orvanservicio with `argumentos` and waits (bounded) for the one
  // completion; it must never come inside the call itself.
  TLanzamiento Lanzar(TEscritorio& escritorio, const std::string& argumentos) {
    int veces = 0;
    TLanzamiento resultado;
    escritorio.EjecutarServicio(argumentos, [&](const TLanzamiento& l) {
      resultado = l;
      ++veces;
    });
    EXPECT_EQ(veces, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return veces > 0; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(veces, 1);
    return resultado;
  }
  // A PATH holding only the fakes named (and what they run).
  void SoloHerramientas(std::vector<const char*> herramientas) {
    const std::string bin = dir_.path() + "/bin-parcial";
    fs::remove_all(bin);
    fs::create_directories(bin);
    for (const char* herramienta : herramientas) {
      fs::copy_file(bin_ + "/" + herramienta, bin + "/" + herramienta);
    }
    FijarVariable("PATH", bin);
  }
};

TEST_F(LanzamientoTest, PkexecOutcomes) {
  using R = TLanzamiento::Resultado;
  const struct {
    int codigoPkexec;  // -1: pkexec runs orvanservicio
    R resultado;
    bool instalado;
  } casos[] = {
      {-1, R::Lanzado, true},
      {126, R::Cancelado, false},  // prompt dismissed
      {127, R::Cancelado, false},  // not authorised
      {3, R::Lanzado, false},      // orvanservicio's own failure: judged by asking systemd
  };
  auto escritorio = Escritorio();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.codigoPkexec);
    FijarServicio("");
    FijarCodigoPkexec(c.codigoPkexec);
    fs::remove(dir_.file("pkexec.txt"));
    const TLanzamiento l = Lanzar(*escritorio, "--install");
    EXPECT_EQ(l.resultado, c.resultado);
    EXPECT_EQ(LlamadasPkexec(), programa_ + "/orvanservicio --install\n");
    EXPECT_EQ(escritorio->ServicioInstalado(), c.instalado);
  }
}

TEST_F(LanzamientoTest, RunsFromTheProgramsFolder) {
  EscribirGuion(bin_ + "/pkexec", "pwd > '" + dir_.file("carpeta.txt") + "'\n");
  FijarVariable("PATH", bin_ + ":" + std::getenv("PATH"));
  auto escritorio = Escritorio();
  EXPECT_EQ(Lanzar(*escritorio, "--uninstall").resultado, TLanzamiento::Resultado::Lanzado);
  EXPECT_EQ(LeerArchivo(dir_.file("carpeta.txt")), programa_ + "\n");
}

TEST_F(LanzamientoTest, MissingOrBrokenToolsAreNamed) {
  const struct {
    std::vector<const char*> herramientas;
    int codigo;
    const char* detalle;
  } casos[] = {
      {{"systemctl"}, 2, "falta pkexec"},
      {{"pkexec"}, 2, "falta systemd (systemctl)"},
      {{}, 2, "falta systemd (systemctl)"},
  };
  auto escritorio = Escritorio();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.detalle);
    SoloHerramientas(c.herramientas);
    const TLanzamiento l = Lanzar(*escritorio, "--install");
    EXPECT_EQ(l.resultado, TLanzamiento::Resultado::Fallo);
    EXPECT_EQ(l.codigo, c.codigo);
    EXPECT_EQ(l.detalle, c.detalle);
  }
  EXPECT_EQ(LlamadasPkexec(), "");

  // A pkexec that cannot be started at all.
  SoloHerramientas({"systemctl", "pkexec"});
  const std::string roto = dir_.path() + "/bin-parcial/pkexec";
  fs::remove(roto);
  std::ofstream(roto) << "#!/no/existe/sh\n";
  fs::permissions(roto, fs::perms::owner_all, fs::perm_options::replace);
  const TLanzamiento l = Lanzar(*escritorio, "--install");
  EXPECT_EQ(l.resultado, TLanzamiento::Resultado::Fallo);
  EXPECT_EQ(l.detalle, "no se pudo arrancar pkexec");
}

TEST_F(LanzamientoTest, NoCompletionAfterTheDesktopIsGone) {
  SoloHerramientas({"systemctl"});
  int veces = 0;
  auto escritorio = Escritorio();
  escritorio->EjecutarServicio("--install", [&](const TLanzamiento&) { ++veces; });
  escritorio.reset();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(veces, 0);
}

// What the Linux desktop says names Linux's parts, and each text is shown
// in the window's language: the check box and the start-up note through the
// interface texts, the rest through the log's phrases (they are only logged).
TEST(TextosSistemaLinux, NameLinuxAndTranslate) {
  const TTextosSistema& t = TextosSistemaLinux();
  const struct {
    std::string texto;
    bool interfaz;
  } textos[] = {{t.casillaInicio, true},      {t.inicioPorServicio, true},
                {t.puertoPorServicio, false}, {t.inicioActivado, false},
                {t.inicioDesactivado, false}, {t.inicioFallo, false},
                {t.faltaServicio, false},     {t.noSeEjecuto, false},
                {t.servicioQuitado, false}};
  for (const auto& [texto, interfaz] : textos) {
    SCOPED_TRACE(texto);
    EXPECT_EQ(texto.find("Windows"), std::string::npos);
    EXPECT_EQ(texto.find(".exe"), std::string::npos);
    for (int32_t idioma : {1, 2}) {
      FijarIdioma(idioma);
      EXPECT_NE(interfaz ? Traducir(texto) : TraducirLog(texto), texto) << idioma;
    }
    FijarIdioma(0);
  }
  EXPECT_EQ(t.casillaInicio, "Arrancar al iniciar sesión (minimizado)");
  EXPECT_EQ(t.noSeEjecuto, "No se pudo ejecutar orvanservicio (código ");
}

}  // namespace

}  // namespace orvan
