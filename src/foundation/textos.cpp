#include "foundation/textos.h"

#include <span>

#include "foundation/cadenas.h"

namespace orvan {

const TTrad TextosInterfaz[36] = {
    {"OrvanServer - puente SQLite para KardexOrvan", "OrvanServer - SQLite bridge for KardexOrvan",
     "OrvanServer - ponte SQLite para KardexOrvan"},
    {"Servidor", "Server", "Servidor"},
    {"Base de datos SQLite:", "SQLite database:", "Banco de dados SQLite:"},
    {"Buscar...", "Browse...", "Procurar..."},
    {"Puerto HTTP:", "HTTP port:", "Porta HTTP:"},
    {"Iniciar", "Start", "Iniciar"},
    {"Detener", "Stop", "Parar"},
    {"Detenido", "Stopped", "Parado"},
    {"Activo", "Running", "Ativo"},
    {"Seguridad", "Security", "Segurança"},
    {"Servidor MCP", "MCP server", "Servidor MCP"},
    {"Servicio activo", "Service running", "Serviço ativo"},
    {"Servicio detenido", "Service stopped", "Serviço parado"},
    {"Detener servicio", "Stop service", "Parar serviço"},
    {"Iniciar servicio", "Start service", "Iniciar serviço"},
    {"El arranque automático lo hace el servicio de Windows.",
     "Automatic startup is handled by the Windows service.",
     "A inicialização automática é feita pelo serviço do Windows."},
    {"Servicio instalado pero detenido: pulse Instalar servicio para arrancarlo.",
     "Service installed but stopped: press Install service to start it.",
     "Serviço instalado mas parado: pressione Instalar serviço para iniciá-lo."},
    {"Contraseña remota:", "Remote password:", "Senha remota:"},
    {"Servidor MCP (solo lectura) en /mcp", "MCP server (read-only) at /mcp",
     "Servidor MCP (somente leitura) em /mcp"},
    {"Token MCP:", "MCP token:", "Token MCP:"},
    {"Arrancar con Windows (minimizado)", "Start with Windows (minimized)",
     "Iniciar com o Windows (minimizado)"},
    {"Instalar servicio", "Install service", "Instalar serviço"},
    {"Quitar servicio", "Remove service", "Remover serviço"},
    {"Servidor detenido", "Server stopped", "Servidor parado"},
    {"Abrir ventana", "Open window", "Abrir janela"},
    {"Iniciar servidor", "Start server", "Iniciar servidor"},
    {"Detener servidor", "Stop server", "Parar servidor"},
    {"Salir", "Exit", "Sair"},
    {"Crear Backups", "Create backups", "Criar Backups"},
    {"Ver Carpeta Datos", "Open Data Folder", "Abrir Pasta de Dados"},
    {"Idioma:", "Language:", "Idioma:"},
    {"En los clientes:", "On the clients:", "Nos clientes:"},
    {"Sin red detectada:", "No network detected:", "Sem rede detectada:"},
    {"No se pudo guardar la configuración", "Could not save the configuration",
     "Não foi possível salvar a configuração"},
    {"Instalación del servicio cancelada por el usuario",
     "Service installation cancelled by the user", "Instalação do serviço cancelada pelo usuário"},
    {"Falta orvanservicio.exe en la misma carpeta que esta ventana.",
     "orvanservicio.exe is missing from the folder of this window.",
     "Falta orvanservicio.exe na mesma pasta desta janela."},
};

// Rows 0 and 1 are the texts the Linux desktop shows where the historic ones
// name Windows (the start-at-login check box, start-up by the system
// service); row 2 is asked before closing the window stops a serving bridge
// where there is no tray. What the desktop only logs is translated with the
// log's phrases (foundation/log.cpp).
const TTrad TextosInterfazExtra[3] = {
    {"Arrancar al iniciar sesión (minimizado)", "Start at login (minimized)",
     "Iniciar ao entrar na sessão (minimizado)"},
    {"El arranque automático lo hace el servicio del sistema.",
     "Automatic startup is handled by the system service.",
     "A inicialização automática é feita pelo serviço do sistema."},
    {"El servidor está en marcha y atiende a los clientes. ¿Detenerlo y salir?",
     "The server is running and serving the clients. Stop it and exit?",
     "O servidor está em execução e atende os clientes. Pará-lo e sair?"},
};

const char* const NombresIdioma[3] = {"Español", "Inglés", "Português"};

std::string CodigoIdioma(int32_t indice) {
  if (indice == 1) return "en";
  if (indice == 2) return "pt";
  return "es";
}

int32_t IdiomaDesdeCodigo(const std::string& codigo) {
  const std::string texto = MinusculasAscii(RecortarVista(codigo));
  if (texto == "en") return 1;
  if (texto == "pt") return 2;
  return 0;
}

std::string Traducir(const std::string& texto) {
  const int32_t idioma = IdiomaActual();
  if (idioma == 0) return texto;
  for (std::span<const TTrad> tabla :
       {std::span<const TTrad>(TextosInterfaz), std::span<const TTrad>(TextosInterfazExtra)}) {
    for (const TTrad& fila : tabla) {
      if (texto == fila.es) return idioma == 1 ? fila.en : fila.pt;
    }
  }
  return texto;
}

}  // namespace orvan
