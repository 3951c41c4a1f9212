// orvanservicio: the console host of the bridge.
#include <iostream>
#include <string>

#include "platform/platform.h"
#include "service/opciones.h"

int main(int argc, char** argv) {
  plataforma::FijarUtf8Consola();
  plataforma::AjustarMemoria();
  const std::string argumento = argc > 1 ? argv[1] : "";
  if (argumento.empty()) {
    MostrarUso();
    return 1;
  }
  int codigo = 0;
  if (!DespacharOpcion(argumento, codigo)) {
    std::cout << "Parametro desconocido: " << argumento << "\n\n";
    MostrarUso();
    return 1;
  }
  return codigo;
}
