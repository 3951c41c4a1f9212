// One window program per session, checked across real processes: a second
// start of OrvanServer asks the first window to show itself and ends; the
// first start with "--carpeta" opens the data folder without a window;
// "--salir" ends a running copy the way "Salir" does.
#include "window/qt/instancia_unica.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "support/cliente_http.h"
#include "ventana_prueba.h"

namespace orvan {

namespace fs = std::filesystem;

namespace {

class InstanciaTest : public VentanaTest {
 protected:
  // Runs the real window program with the test's environment; its exit code.
  int Ejecutar(const QString& argumento) {
    QProcess programa;
    programa.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    programa.start(QStringLiteral(ORVAN_VENTANA_EXE), {argumento});
    // The event loop keeps running meanwhile, so our own socket can answer.
    EXPECT_TRUE(programa.waitForStarted(10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return programa.state() == QProcess::NotRunning; }, 20000));
    if (programa.state() != QProcess::NotRunning) {
      programa.kill();
      programa.waitForFinished(5000);
      return -1;
    }
    return programa.exitStatus() == QProcess::NormalExit ? programa.exitCode() : -1;
  }
  std::string Aperturas() const { return LeerArchivo(dir_.file("xdg-open.txt")); }
};

TEST_F(InstanciaTest, SecondStartShowsTheFirstWindowAndEnds) {
  fs::create_directories(datos_ + "/OrvanServer");
  std::ofstream(RutaIniPrueba()) << "[servidor]\nPuerto=8080\n";
  auto frm = Crear();
  ASSERT_TRUE(frm->Nucleo().IniciarOculto());  // in the tray, as a later start
  TInstanciaUnica instancia(QString::fromStdString(runtime_));
  ASSERT_TRUE(instancia.Adquirir());
  QObject::connect(&instancia, &TInstanciaUnica::MostrarPedido, frm.get(),
                   &TfrmPrincipal::MostrarPedido);
  EXPECT_FALSE(TInstanciaUnica(QString::fromStdString(runtime_)).Adquirir());

  const std::string logAntes = TextoLog();
  // "--carpeta" too: the single-instance check comes first.
  for (const char* argumento : {"--ventana", "--carpeta"}) {
    frm->hide();
    EXPECT_EQ(Ejecutar(QString::fromLatin1(argumento)), 0) << argumento;
    EXPECT_TRUE(QTest::qWaitFor([&] { return frm->isVisible(); }, 5000)) << argumento;
  }
  EXPECT_EQ(TextoLog(), logAntes);  // the second copy never logs
  EXPECT_EQ(Aperturas(), "");
}

TEST_F(InstanciaTest, CarpetaCreatesAndOpensTheDataFolder) {
  const std::string carpeta = datos_ + "/OrvanServer";
  ASSERT_FALSE(fs::exists(carpeta));
  EXPECT_EQ(Ejecutar(QStringLiteral("--CARPETA")), 0);
  EXPECT_TRUE(fs::is_directory(carpeta));
  EXPECT_FALSE(fs::exists(RutaIniPrueba()));  // no setting is read or written
  const std::string log = TextoLog();
  EXPECT_NE(log.find("] --carpeta: abierta " + carpeta + "\r\n"), std::string::npos) << log;
  // The lock is free again once that copy ended.
  EXPECT_TRUE(TInstanciaUnica(QString::fromStdString(runtime_)).Adquirir());
}

TEST_F(InstanciaTest, SalirEndsTheRunningCopyAndWaitsForIt) {
  const uint16_t puerto = PuertoEfimero();
  fs::create_directories(datos_ + "/OrvanServer");
  std::ofstream(RutaIniPrueba()) << "[servidor]\nBaseDatos=" << CrearBase() << "\nPuerto=" << puerto
                                 << "\n";
  QProcess primera;
  primera.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
  primera.start(QStringLiteral(ORVAN_VENTANA_EXE), {QStringLiteral("--ventana")});
  ASSERT_TRUE(primera.waitForStarted(10000));
  // It serves once its start-up has run (the lock is taken before that).
  ASSERT_TRUE(EsperarEnLog("Servidor escuchando en el puerto", 20000)) << TextoLog();
  ASSERT_EQ(VecesEnLog("Servidor detenido"), 0);

  EXPECT_EQ(Ejecutar(QStringLiteral("--SALIR")), 0);
  // "--salir" returns once the first copy has let go of the lock.
  EXPECT_TRUE(TInstanciaUnica(QString::fromStdString(runtime_)).Adquirir());
  EXPECT_TRUE(QTest::qWaitFor([&] { return primera.state() == QProcess::NotRunning; }, 10000));
  if (primera.state() != QProcess::NotRunning) {
    primera.kill();
    primera.waitForFinished(5000);
  }
  EXPECT_EQ(primera.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(primera.exitCode(), 0);
  EXPECT_EQ(VecesEnLog("Servidor detenido"), 1);  // the "Salir" path stopped it

  // With no copy running there is nothing to do: no window, no log line.
  const std::string logAntes = TextoLog();
  EXPECT_EQ(Ejecutar(QStringLiteral("--salir")), 0);
  EXPECT_EQ(TextoLog(), logAntes);
  EXPECT_TRUE(TInstanciaUnica(QString::fromStdString(runtime_)).Adquirir());
}

}  // namespace

}  // namespace orvan
