#include "ventana_prueba.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/config.h"
#include "foundation/log.h"
#include "support/demo_db.h"

namespace orvan {

namespace fs = std::filesystem;

void EscribirGuion(const std::string& ruta, const std::string& texto) {
  std::ofstream(ruta, std::ios::binary | std::ios::trunc) << "#!/bin/sh\n" << texto;
  fs::permissions(ruta, fs::perms::owner_all, fs::perm_options::replace);
}

VentanaTest::VentanaTest() {
  const std::string raiz = dir_.path();
  datos_ = raiz + "/datos";
  config_ = raiz + "/config";
  runtime_ = raiz + "/run";
  bin_ = raiz + "/bin";
  programa_ = raiz + "/programa";
  for (const auto& carpeta : {datos_, config_, runtime_, bin_, programa_}) {
    fs::create_directories(carpeta);
  }
  fs::permissions(runtime_, fs::perms::owner_all, fs::perm_options::replace);

  const std::string estado = raiz + "/estado";
  EscribirGuion(bin_ + "/systemctl",
                "estado=$(cat '" + estado +
                    "' 2>/dev/null)\n"
                    "if [ -z \"$estado\" ]; then\n"
                    "  printf 'LoadState=not-found\\nActiveState=inactive\\n'\n"
                    "elif [ \"$estado\" = una-vez ]; then\n"
                    "  printf 'LoadState=loaded\\nActiveState=active\\n'\n"
                    "  echo inactive > '" +
                    estado +
                    "'\n"
                    "else\n"
                    "  printf 'LoadState=loaded\\nActiveState=%s\\n' \"$estado\"\n"
                    "fi\n");
  EscribirGuion(bin_ + "/pkexec", "echo \"$@\" >> '" + raiz +
                                      "/pkexec.txt'\n"
                                      "codigo=$(cat '" +
                                      raiz +
                                      "/pkexec_codigo' 2>/dev/null)\n"
                                      "[ -n \"$codigo\" ] && exit \"$codigo\"\n"
                                      "exec \"$@\"\n");
  EscribirGuion(programa_ + "/orvanservicio",
                "case \"$1\" in\n"
                "  --install) echo active > '" +
                    estado +
                    "' ;;\n"
                    "  --uninstall) rm -f '" +
                    estado +
                    "' ;;\n"
                    "esac\n");
  EscribirGuion(bin_ + "/xdg-open", "echo \"$@\" >> '" + raiz + "/xdg-open.txt'\n");

  FijarVariable("ProgramData", datos_);
  FijarVariable("XDG_CONFIG_HOME", config_);
  FijarVariable("XDG_RUNTIME_DIR", runtime_);
  const char* path = std::getenv("PATH");
  FijarVariable("PATH", bin_ + ":" + (path ? path : "/usr/bin:/bin"));
  TomarLogPendiente();  // lines of earlier tests
}

VentanaTest::~VentanaTest() {
  FijarIdioma(0);
  EstablecerArchivoLog("");
  TomarLogPendiente();
  for (auto it = entornoPrevio_.rbegin(); it != entornoPrevio_.rend(); ++it) {
    setenv(it->first.c_str(), it->second.c_str(), 1);
  }
}

void VentanaTest::FijarVariable(const char* nombre, const std::string& valor) {
  const char* previo = std::getenv(nombre);
  entornoPrevio_.emplace_back(nombre, previo ? previo : "");
  setenv(nombre, valor.c_str(), 1);
}

namespace {

class EscritorioPrueba : public TEscritorioLinux {
 public:
  EscritorioPrueba(const std::string& programa, uint64_t& reloj, std::vector<std::string>& abiertas,
                   bool& abrirFunciona)
      : TEscritorioLinux(programa, programa + "/OrvanServer"),
        reloj_(reloj),
        abiertas_(abiertas),
        abrirFunciona_(abrirFunciona) {}
  bool AbrirCarpeta(const std::string& carpeta) override {
    abiertas_.push_back(carpeta);
    return abrirFunciona_;
  }
  uint64_t Reloj() override { return reloj_; }

 private:
  uint64_t& reloj_;
  std::vector<std::string>& abiertas_;
  bool& abrirFunciona_;
};

}  // namespace

std::unique_ptr<TEscritorioLinux> VentanaTest::Escritorio() {
  return std::make_unique<EscritorioPrueba>(programa_, reloj_, carpetasAbiertas_, abrirFunciona_);
}

std::unique_ptr<TfrmPrincipal> VentanaTest::Crear(const std::string& argumento) {
  TCosturasVentana costuras;
  costuras.bandejaDisponible = [this] { return bandeja_; };
  costuras.confirmar = [this](const std::string& pregunta) {
    preguntas_.push_back(pregunta);
    return respuesta_;
  };
  return std::make_unique<TfrmPrincipal>(argumento, Escritorio(), costuras);
}

void VentanaTest::FijarServicio(const std::string& actividad) {
  const std::string estado = dir_.file("estado");
  if (actividad.empty()) {
    fs::remove(estado);
  } else {
    std::ofstream(estado, std::ios::trunc) << actividad << "\n";
  }
}

void VentanaTest::FijarCodigoPkexec(int codigo) {
  const std::string archivo = dir_.file("pkexec_codigo");
  if (codigo < 0) {
    fs::remove(archivo);
  } else {
    std::ofstream(archivo, std::ios::trunc) << codigo << "\n";
  }
}

std::string VentanaTest::LlamadasPkexec() const { return LeerArchivo(dir_.file("pkexec.txt")); }

std::string VentanaTest::RutaIniPrueba() const { return datos_ + "/OrvanServer/orvanserver.ini"; }

std::string VentanaTest::TextoIni() const { return LeerArchivo(RutaIniPrueba()); }

std::string VentanaTest::TextoLog() const {
  return LeerArchivo(datos_ + "/OrvanServer/orvanserver.log");
}

int VentanaTest::VecesEnLog(const std::string& frase) const {
  const std::string texto = TextoLog();
  int veces = 0;
  for (size_t pos = texto.find(frase); pos != std::string::npos; pos = texto.find(frase, pos + 1)) {
    ++veces;
  }
  return veces;
}

bool VentanaTest::EsperarEnLog(const std::string& frase, int esperaMs) const {
  return QTest::qWaitFor([&] { return VecesEnLog(frase) > 0; }, esperaMs);
}

std::string VentanaTest::CrearBase() {
  const std::string ruta = dir_.file("kardex.db");
  if (!fs::exists(ruta)) CrearBaseDemo(ruta, false);
  return ruta;
}

}  // namespace orvan
