// --install, --registrar and --uninstall against a temporary unit folder and
// a stand-in systemctl that records its calls and plays one unit's state.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "service/proceso.h"
#include "support/temp_dir.h"

namespace orvan {

namespace fs = std::filesystem;

using prueba::TEjecucion;
using prueba::TEntorno;

namespace {

// State lives in $FAKE_SYSTEMCTL_DIR: "estado" is the unit's active state;
// lines of "cola" answer is-active first (an empty line: nothing printed,
// exit 1, so the state cannot be read); "falla-<verb>" holds the exit code
// with which that verb fails, after an access-denied message on stderr.
constexpr const char* kFalsoSystemctl = R"sh(#!/bin/sh
d="$FAKE_SYSTEMCTL_DIR"
echo "$*" >> "$d/llamadas"
verbo=""
for a in "$@"; do case "$a" in --*) ;; *) verbo="$a"; break;; esac; done
if [ -f "$d/falla-$verbo" ]; then
  echo "Failed to $verbo OrvanServer.service: Access denied" >&2
  exit "$(cat "$d/falla-$verbo")"
fi
estado=$(cat "$d/estado" 2>/dev/null || echo inactive)
case "$verbo" in
  is-active)
    if [ -s "$d/cola" ]; then
      estado=$(head -n 1 "$d/cola"); sed -i 1d "$d/cola"
      [ -z "$estado" ] && exit 1
    fi
    echo "$estado"; [ "$estado" = active ] && exit 0; exit 3;;
  start) echo active > "$d/estado";;
  stop) echo inactive > "$d/estado";;
esac
exit 0
)sh";

const std::string kManager = "No se pudo abrir el Administrador de servicios (error ";
const std::string kComoAdmin = "). Ejecute como administrador.\n";

std::string Unidad(const std::string& programa, const std::string& usuario,
                   const std::string& grupo, const std::string& home,
                   const std::string& programData) {
  return "# Servidor HTTP local que emula proxy.php sobre kardex.db (KardexOrvan).\n"
         "[Unit]\n"
         "Description=OrvanServer (puente SQLite para KardexOrvan)\n"
         "\n"
         "[Service]\n"
         "Type=notify\n"
         "ExecStart=\"" +
         programa +
         "\" --service\n"
         "Restart=on-failure\n"
         "RestartSec=5\n"
         "LimitNOFILE=16384\n"
         "User=" +
         usuario +
         "\n"
         "Group=" +
         grupo +
         "\n"
         "Environment=\"HOME=" +
         home +
         "\"\n"
         "Environment=\"ProgramData=" +
         programData +
         "\"\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

class InstalacionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* c : {"bin", "unidades", "datos", "falso", "vacio"}) {
      fs::create_directories(dir_.file(c));
    }
    std::ofstream(dir_.file("bin/systemctl")) << kFalsoSystemctl;
    fs::permissions(dir_.file("bin/systemctl"), fs::perms::owner_all);
    entorno_.Poner("PATH", dir_.file("bin") + ":" + entorno_.Valor("PATH"))
        .Poner("FAKE_SYSTEMCTL_DIR", dir_.file("falso"))
        .Poner("ORVAN_SYSTEMD_DIR", dir_.file("unidades"))
        .Poner("ProgramData", dir_.file("datos"))
        .Poner("ORVAN_PAUSA_MS", "0");
  }

  TEjecucion Correr(const std::string& opcion, const std::string& programa = prueba::Programa()) {
    return Correr({programa, opcion});
  }
  TEjecucion Correr(const std::vector<std::string>& argv) {
    return prueba::Ejecutar(argv, entorno_, dir_.path());
  }

  // The recorded systemctl calls since the last look, then forgets them.
  std::vector<std::string> Llamadas() {
    std::vector<std::string> lineas;
    std::istringstream texto(LeerArchivo(dir_.file("falso/llamadas")));
    for (std::string l; std::getline(texto, l);) lineas.push_back(l);
    fs::remove(dir_.file("falso/llamadas"));
    return lineas;
  }
  void Fallar(const std::string& verbo, int codigo) {
    std::ofstream(dir_.file("falso/falla-" + verbo)) << codigo << "\n";
  }
  void Cola(const std::string& lineas) { std::ofstream(dir_.file("falso/cola")) << lineas; }
  std::string Estado() { return LeerArchivo(dir_.file("falso/estado")); }
  void FijarEstado(const std::string& e) { std::ofstream(dir_.file("falso/estado")) << e << "\n"; }

  std::string RutaUnidad() { return dir_.file("unidades/OrvanServer.service"); }
  std::string Registro() {
    return "Registro: " + dir_.file("datos/OrvanServer/orvanserver.log") + "\n";
  }
  // The unit as this test's user would get it for `programa`.
  std::string UnidadEsperada(const std::string& programa = prueba::Programa()) {
    const passwd* pw = getpwuid(geteuid());
    const group* gr = getgrgid(pw->pw_gid);
    return Unidad(programa, pw->pw_name, gr->gr_name, pw->pw_dir, dir_.file("datos"));
  }
  // A hard link (or copy) of the program as `nombre` in a folder of its own.
  std::string CopiaPrograma(const std::string& carpeta, const std::string& nombre) {
    fs::create_directories(dir_.file(carpeta));
    const std::string destino = dir_.file(carpeta) + "/" + nombre;
    std::error_code ec;
    fs::create_hard_link(prueba::Programa(), destino, ec);
    if (ec) fs::copy_file(prueba::Programa(), destino);
    return destino;
  }

  TempDir dir_{"orvan-instalacion"};
  TEntorno entorno_;
};

TEST_F(InstalacionTest, FirstInstallWritesEnablesAndStarts) {
  const auto r = Correr("--install");
  EXPECT_EQ(r.salida, "Servicio instalado y en ejecucion.\n" + Registro());
  EXPECT_EQ(r.codigo, 0);
  EXPECT_EQ(LeerArchivo(RutaUnidad()), UnidadEsperada());
  EXPECT_EQ(fs::status(RutaUnidad()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  // Written through a temporary file that is gone now.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_.file("unidades")), {}), 1);
  EXPECT_EQ(Llamadas(), (std::vector<std::string>{
                            "daemon-reload", "--quiet enable OrvanServer.service",
                            "is-active OrvanServer.service", "start OrvanServer.service"}));
  EXPECT_TRUE(fs::is_directory(dir_.file("datos/OrvanServer")));
}

TEST_F(InstalacionTest, InstallTwiceUpdatesThePathAndRestarts) {
  const std::string viejo = CopiaPrograma("viejo", "orvanservicio");
  ASSERT_EQ(Correr("--install", viejo).codigo, 0);
  EXPECT_EQ(LeerArchivo(RutaUnidad()), UnidadEsperada(viejo));
  Llamadas();

  // The stop takes two more looks before the service reports it stopped.
  Cola("active\ndeactivating\ndeactivating\n");
  const auto r = Correr("--install");
  EXPECT_EQ(r.salida, "El servicio ya estaba instalado; ruta actualizada a \"" +
                          prueba::Programa() + "\" --service\n" +
                          "Se detuvo el servicio para aplicar la nueva ruta.\n"
                          "Servicio instalado y en ejecucion.\n" +
                          Registro());
  EXPECT_EQ(r.codigo, 0);
  EXPECT_EQ(LeerArchivo(RutaUnidad()), UnidadEsperada());
  EXPECT_EQ(Llamadas(), (std::vector<std::string>{
                            "daemon-reload", "--quiet enable OrvanServer.service",
                            "is-active OrvanServer.service", "--no-block stop OrvanServer.service",
                            "is-active OrvanServer.service", "is-active OrvanServer.service",
                            "is-active OrvanServer.service", "is-active OrvanServer.service",
                            "start OrvanServer.service"}));
  EXPECT_EQ(Estado(), "active\n");
}

TEST_F(InstalacionTest, RegistrarLeavesTheServiceStopped) {
  auto r = Correr("--REGISTRAR");
  EXPECT_EQ(r.salida,
            "Servicio registrado con arranque automatico (sin iniciarlo).\n" + Registro());
  EXPECT_EQ(r.codigo, 0);
  EXPECT_EQ(LeerArchivo(RutaUnidad()), UnidadEsperada());
  EXPECT_EQ(Llamadas(),
            (std::vector<std::string>{"daemon-reload", "--quiet enable OrvanServer.service"}));

  // Over a running service: the path update stops it and it stays stopped.
  FijarEstado("active");
  r = Correr("--registrar");
  EXPECT_EQ(r.salida, "El servicio ya estaba instalado; ruta actualizada a \"" +
                          prueba::Programa() + "\" --service\n" +
                          "Se detuvo el servicio para aplicar la nueva ruta.\n"
                          "Servicio registrado con arranque automatico (sin iniciarlo).\n" +
                          Registro());
  EXPECT_EQ(r.codigo, 0);
  EXPECT_EQ(Estado(), "inactive\n");
  for (const auto& llamada : Llamadas()) EXPECT_NE(llamada, "start OrvanServer.service");
}

// Outcomes that still end the installation with exit code 0.
TEST_F(InstalacionTest, StartAndUpdateProblemsStillSucceed) {
  struct Caso {
    const char* nombre;
    bool instalada;        // a unit exists before the run
    const char* falla;     // systemctl verb that fails with code 4
    const char* cola;      // is-active answers
    std::string primeras;  // expected lines before "Registro: "
  } casos[] = {
      {"start fails", false, "start", "",
       "Servicio instalado, pero no arranco (error 4). Revise el log.\n"},
      {"update fails, service running", true, "daemon-reload", "active\n",
       "El servicio ya estaba instalado, pero no se pudo actualizar la ruta (error 4).\n"
       "El servicio ya estaba en ejecucion.\n"},
      // The stop is asked for, the state becomes unreadable, the service
      // still runs when it is to be started.
      {"stop not finished", true, "", "active\n\nactive\n",
       "El servicio ya estaba instalado; ruta actualizada a \"" + prueba::Programa() +
           "\" --service\nSe detuvo el servicio para aplicar la nueva ruta.\n"
           "El servicio ya estaba en ejecucion.\n"},
  };
  for (const auto& c : casos) {
    fs::remove_all(dir_.file("falso"));
    fs::create_directories(dir_.file("falso"));
    fs::remove(RutaUnidad());
    if (c.instalada) std::ofstream(RutaUnidad()) << "[Service]\n";
    if (*c.falla) Fallar(c.falla, 4);
    Cola(c.cola);
    const auto r = Correr("--install");
    EXPECT_EQ(r.salida, c.primeras + Registro()) << c.nombre;
    EXPECT_EQ(r.codigo, 0) << c.nombre;
  }
}

TEST_F(InstalacionTest, InstallFailures) {
  // A copy of the program under another name looks for orvanservicio beside it.
  const std::string copia = CopiaPrograma("otro", "copia");
  auto r = Correr("--install", copia);
  EXPECT_EQ(r.salida, "No se encontro " + dir_.file("otro/orvanservicio") + "\n");
  EXPECT_EQ(r.codigo, 1);

  // The unit cannot be enabled: nothing stays behind.
  Fallar("enable", 1);
  r = Correr("--install");
  EXPECT_EQ(r.salida, "No se pudo crear el servicio (error 1).\n");
  EXPECT_EQ(r.codigo, 1);
  EXPECT_NE(r.errores.find("Access denied"), std::string::npos);
  EXPECT_FALSE(fs::exists(RutaUnidad()));

  // systemd refuses to run a program whose path holds a quote.
  fs::remove(dir_.file("falso/falla-enable"));
  Llamadas();
  r = Correr("--install", CopiaPrograma("q\"x", "orvanservicio"));
  EXPECT_EQ(r.salida, "No se pudo crear el servicio (error 22).\n");
  EXPECT_EQ(r.codigo, 1);
  EXPECT_FALSE(fs::exists(RutaUnidad()));
  EXPECT_TRUE(Llamadas().empty());

  fs::create_directories(RutaUnidad());
  r = Correr("--install");
  EXPECT_EQ(r.salida, "El servicio ya existe pero no se pudo abrir (error 21).\n");
  EXPECT_EQ(r.codigo, 1);
}

// Without a usable unit folder or systemctl the manager "cannot be opened",
// for installing and removing alike.
TEST_F(InstalacionTest, ManagerUnreachable) {
  std::ofstream(dir_.file("archivo")) << "x";
  struct Caso {
    const char* nombre;
    const char* variable;
    std::string valor;
    int error;
  } casos[] = {
      {"unit folder missing", "ORVAN_SYSTEMD_DIR", dir_.file("nada"), ENOENT},
      {"unit folder under a file", "ORVAN_SYSTEMD_DIR", dir_.file("archivo/unidades"), ENOTDIR},
      {"unit folder is a file", "ORVAN_SYSTEMD_DIR", dir_.file("archivo"), ENOTDIR},
      {"no systemctl", "PATH", dir_.file("vacio"), ENOENT},
  };
  const TEntorno original = entorno_;
  for (const auto& c : casos) {
    entorno_ = original;
    entorno_.Poner(c.variable, c.valor);
    for (const char* opcion : {"--install", "--registrar", "--uninstall"}) {
      const auto r = Correr(opcion);
      EXPECT_EQ(r.salida, kManager + std::to_string(c.error) + kComoAdmin) << c.nombre << opcion;
      EXPECT_EQ(r.codigo, 1) << c.nombre << opcion;
    }
  }
  EXPECT_FALSE(fs::exists(dir_.file("falso/llamadas")));
}

// A user without rights to the unit folder: the access-denied line. Root
// passes every permission check, so as root the program runs as nobody.
TEST_F(InstalacionTest, PermissionRefused) {
  std::vector<std::string> prefijo;
  if (geteuid() == 0) {
    ASSERT_TRUE(fs::exists("/usr/bin/setpriv")) << "setpriv (util-linux) is needed as root";
    prefijo = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
  } else {
    fs::permissions(dir_.file("unidades"), fs::perms::owner_read | fs::perms::owner_exec);
  }
  for (const char* opcion : {"--install", "--uninstall"}) {
    auto argv = prefijo;
    argv.push_back(prueba::Programa());
    argv.push_back(opcion);
    const auto r = Correr(argv);
    EXPECT_EQ(r.salida, kManager + std::to_string(EACCES) + kComoAdmin) << opcion;
    EXPECT_EQ(r.codigo, 1) << opcion;
  }
  EXPECT_FALSE(fs::exists(RutaUnidad()));
}

TEST_F(InstalacionTest, Uninstall) {
  auto r = Correr("--uninstall");
  EXPECT_EQ(r.salida, "El servicio no esta instalado.\n");
  EXPECT_EQ(r.codigo, 0);
  EXPECT_TRUE(Llamadas().empty());

  ASSERT_EQ(Correr("--install").codigo, 0);
  std::ofstream(dir_.file("datos/OrvanServer/orvanserver.ini")) << "[servidor]\n";
  Llamadas();
  Cola("deactivating\n");
  r = Correr("--UNINSTALL");
  EXPECT_EQ(r.salida, "Servicio detenido y eliminado.\n");
  EXPECT_EQ(r.codigo, 0);
  EXPECT_FALSE(fs::exists(RutaUnidad()));
  EXPECT_TRUE(fs::exists(dir_.file("datos/OrvanServer/orvanserver.ini")));
  EXPECT_EQ(Llamadas(), (std::vector<std::string>{
                            "--no-block stop OrvanServer.service", "is-active OrvanServer.service",
                            "is-active OrvanServer.service", "--quiet disable OrvanServer.service",
                            "daemon-reload"}));
  EXPECT_EQ(Estado(), "inactive\n");
}

TEST_F(InstalacionTest, UninstallFailures) {
  // A refused stop is not waited for; a refused disable keeps the unit.
  std::ofstream(RutaUnidad()) << "[Service]\n";
  Fallar("stop", 5);
  Fallar("disable", 1);
  auto r = Correr("--uninstall");
  EXPECT_EQ(r.salida, "No se pudo eliminar el servicio (error 1).\n");
  EXPECT_EQ(r.codigo, 1);
  EXPECT_TRUE(fs::exists(RutaUnidad()));
  EXPECT_EQ(Llamadas(), (std::vector<std::string>{"--no-block stop OrvanServer.service",
                                                  "--quiet disable OrvanServer.service"}));

  fs::remove(RutaUnidad());
  fs::create_directories(RutaUnidad());
  r = Correr("--uninstall");
  EXPECT_EQ(r.salida, "No se pudo abrir el servicio (error 21).\n");
  EXPECT_EQ(r.codigo, 1);
}

// Under sudo or pkexec the unit runs as the calling user, and the data
// folder the installation reports is created as that user.
TEST_F(InstalacionTest, RunsAsTheCallingUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: SUDO_UID/PKEXEC_UID only count for root";
  fs::permissions(dir_.path(), fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
  fs::permissions(dir_.file("datos"), fs::perms::all);
  const passwd* nobody = getpwuid(65534);
  ASSERT_NE(nobody, nullptr);
  const std::string grupo = getgrgid(nobody->pw_gid)->gr_name;
  struct Caso {
    const char* variable;
    const char* valor;
    bool otro;
  } casos[] = {
      {"SUDO_UID", "65534", true},
      {"PKEXEC_UID", "65534", true},
      {"SUDO_UID", "65534x", false},
      {"SUDO_UID", "0", false},
  };
  const TEntorno original = entorno_;
  for (const auto& c : casos) {
    fs::remove_all(dir_.file("datos/OrvanServer"));
    fs::remove(RutaUnidad());
    entorno_ = original;
    entorno_.Poner(c.variable, c.valor);
    const auto r = Correr("--registrar");
    EXPECT_EQ(r.codigo, 0) << c.variable << c.valor;
    EXPECT_EQ(r.salida,
              "Servicio registrado con arranque automatico (sin iniciarlo).\n" + Registro());
    const std::string esperada = c.otro ? Unidad(prueba::Programa(), nobody->pw_name, grupo,
                                                 nobody->pw_dir, dir_.file("datos"))
                                        : UnidadEsperada();
    EXPECT_EQ(LeerArchivo(RutaUnidad()), esperada) << c.variable << c.valor;
    struct stat st {};
    ASSERT_EQ(stat(dir_.file("datos/OrvanServer").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, c.otro ? 65534u : 0u) << c.variable << c.valor;
  }
}

// systemd reads the unit back: quoting of awkward paths included.
TEST_F(InstalacionTest, SystemdAcceptsTheUnit) {
  const std::string raro = CopiaPrograma("a b%c$d", "orvanservicio");
  entorno_.Poner("ProgramData", dir_.file("d\"a\\t%s"));
  ASSERT_EQ(Correr("--registrar", raro).codigo, 0);
  const std::string unidad = LeerArchivo(RutaUnidad());
  EXPECT_NE(unidad.find("ExecStart=\"" + dir_.path() + "/a b%%c$d/orvanservicio\" --service\n"),
            std::string::npos)
      << unidad;
  EXPECT_NE(unidad.find("Environment=\"ProgramData=" + dir_.path() + "/d\\\"a\\\\t%%s\"\n"),
            std::string::npos)
      << unidad;

  std::string analizador;
  for (const char* c : {"/usr/bin/systemd-analyze", "/bin/systemd-analyze"}) {
    if (analizador.empty() && access(c, X_OK) == 0) analizador = c;
  }
  if (analizador.empty()) {
    GTEST_SKIP() << "systemd-analyze not installed: the generated unit was not verified";
  }
  for (const std::string& programa : {raro, prueba::Programa()}) {
    ASSERT_EQ(Correr("--registrar", programa).codigo, 0);
    const auto v = prueba::Ejecutar({analizador, "verify", RutaUnidad()}, entorno_, dir_.path());
    EXPECT_EQ(v.codigo, 0) << programa << "\n" << v.salida << v.errores;
    EXPECT_EQ(v.errores.find("OrvanServer.service"), std::string::npos) << v.errores;
  }
}

}  // namespace

}  // namespace orvan
