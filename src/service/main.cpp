// orvanservicio: the console host of the bridge.
#include <iostream>
#include <string>

#include "platform/platform.h"
#include "service/opciones.h"

int main(int argc, char** argv) {
  orvan::plataforma::FijarUtf8Consola();
  orvan::plataforma::AjustarMemoria();
  const std::string argumento = argc > 1 ? argv[1] : "";
  if (argumento.empty()) {
    orvan::MostrarUso();
    return 1;
  }
  int codigo = 0;
  if (!orvan::DespacharOpcion(argumento, codigo)) {
    std::cout << "Parametro desconocido: " << argumento << "\n\n";
    orvan::MostrarUso();
    return 1;
  }
  return codigo;
}
