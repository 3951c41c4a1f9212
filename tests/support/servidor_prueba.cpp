#include "servidor_prueba.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "demo_db.h"
#include "foundation/log.h"
#include "platform/platform.h"

namespace orvan {

TServidorPrueba::TServidorPrueba(bool conDatos) : dir_("orvan-srv") {
  base_ = dir_.file("kardex.db");
  CrearBaseDemo(base_, conDatos);
  log_ = dir_.file("orvanserver.log");
  EstablecerArchivoLog(log_);
  config_ = std::make_unique<TConfiguracion>(dir_.file("orvanserver.ini"));
  config_->BaseDatos = base_;
  config_->Backups = dir_.file("backs");
  for (int intento = 0; intento < 5; ++intento) {
    puerto_ = PuertoEfimero();
    config_->Puerto = puerto_;
    config_->Guardar();
    servidor_ = std::make_unique<TKardexServer>(
        *config_, [this] { return plataforma::TickMs() + adelanto_.load(); });
    if (servidor_->Iniciar()) return;
  }
  ADD_FAILURE() << "el servidor no arrancó: " << servidor_->UltimoError();
}

TServidorPrueba::~TServidorPrueba() {
  servidor_.reset();
  EstablecerArchivoLog("");
}

std::string TServidorPrueba::TextoLog() const {
  std::ifstream f(log_, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string TServidorPrueba::Token() {
  auto r = Proxy("{\"action\":\"login\",\"pass\":\"" + config_->Pass + "\"}");
  EXPECT_EQ(r.status, 200) << r.crudo;
  auto j = nlohmann::json::parse(r.cuerpo, nullptr, false);
  if (!j.is_object() || !j.contains("token")) return {};
  return j["token"].get<std::string>();
}

TRespuestaHttp TServidorPrueba::Proxy(const std::string& cuerpo) {
  return Post(puerto_, "/proxy", cuerpo);
}

}  // namespace orvan
