#include "service/arranque.h"

#include <filesystem>
#include <system_error>

#include "bridge/server.h"
#include "foundation/config.h"
#include "foundation/log.h"
#include "platform/platform.h"

namespace orvan {

TArranque::TArranque() {
  EstablecerArchivoLog(RutaLog());
  config_ = std::make_unique<TConfiguracion>(RutaIni());
  config_->Cargar();
}

TArranque::~TArranque() = default;

bool TArranque::BaseExiste() const {
  std::error_code ec;
  return !config_->BaseDatos.empty() &&
         std::filesystem::exists(plataforma::Ruta(config_->BaseDatos), ec);
}

bool TArranque::Iniciar() {
  servidor_ = std::make_unique<TKardexServer>(*config_);
  return servidor_->Iniciar();
}

}  // namespace orvan
