// One window program per user session.
//
// The first start holds a QLockFile in the user's runtime folder
// ($XDG_RUNTIME_DIR) for as long as it runs and listens on a local socket
// beside it. A later start finds the lock taken, connects to that socket,
// asks the first window to show itself (or, for "--salir", to end the way
// "Salir" does) and ends. A lock left by a crashed process is recognised by
// its dead process id and taken over.
//
// Thread rule: UI thread only (the socket server lives on the event loop).
// Nothing here throws.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

namespace orvan {

class TInstanciaUnica : public QObject {
  Q_OBJECT

 public:
  // `carpeta` holds the lock file and the socket; empty means the user's
  // runtime folder.
  explicit TInstanciaUnica(const QString& carpeta = {}, QObject* parent = nullptr);

  // True when this process is the first one: it now holds the lock and
  // answers later starts. Also true when the lock cannot be created at all
  // (no runtime folder): the start then goes on as a first instance.
  bool Adquirir();

  // Asks the first instance to show its window. False when it could not be
  // reached within `esperaMs`.
  bool PedirMostrar(int esperaMs = 2000);

  // Asks the first instance to end the way "Salir" does and waits until it
  // has released the lock. False when it could not be reached, or was still
  // running after `esperaMs` (stopping the server takes a second or two).
  bool PedirSalir(int esperaMs);

 signals:
  // A later start asked for the window.
  void MostrarPedido();
  // A later start asked the program to end.
  void SalirPedido();

 private:
  void AtenderConexion();
  bool Enviar(const char* mensaje, int esperaMs);
  QString RutaCerrojo() const;
  QString RutaSocket() const;

  QString carpeta_;
  std::unique_ptr<QLockFile> cerrojo_;
  QLocalServer* servidor_ = nullptr;  // child of this
};

}  // namespace orvan
