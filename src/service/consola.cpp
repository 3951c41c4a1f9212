#include "service/consola.h"

#include <chrono>
#include <iostream>
#include <thread>

#include "foundation/config.h"
#include "platform/platform.h"

namespace orvan {

void Linea(const std::string& texto) { std::cout << texto << '\n' << std::flush; }

void PausaConsola(int ms) {
  const std::string otra = Recortar(plataforma::VariableEntorno("ORVAN_PAUSA_MS"));
  if (!otra.empty() && otra.find_first_not_of("0123456789") == std::string::npos &&
      otra.size() < 7) {
    ms = std::stoi(otra);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace orvan
