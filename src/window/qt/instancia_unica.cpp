#include "window/instancia_unica.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {

const char kMensaje[] = "mostrar\n";

QString Carpeta(const QString& carpeta) {
  if (!carpeta.isEmpty()) return carpeta;
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

}  // namespace

TInstanciaUnica::TInstanciaUnica(const QString& carpeta, QObject* parent)
    : QObject(parent), carpeta_(Carpeta(carpeta)) {}

bool TInstanciaUnica::Adquirir() {
  if (carpeta_.isEmpty()) return true;
  const QDir dir(carpeta_);
  cerrojo_ =
      std::make_unique<QLockFile>(dir.filePath(QStringLiteral("OrvanServer_UnicaInstancia.lock")));
  // The lock is held for the whole session: age alone must never make it stale.
  cerrojo_->setStaleLockTime(0);
  if (!cerrojo_->tryLock(0)) {
    if (cerrojo_->error() == QLockFile::LockFailedError) return false;
    return true;  // no lock possible at all: behave as the first instance
  }
  const QString nombre = dir.filePath(QStringLiteral("OrvanServer_UnicaInstancia.socket"));
  QLocalServer::removeServer(nombre);  // a crashed first instance may have left it
  servidor_ = new QLocalServer(this);
  servidor_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(servidor_, &QLocalServer::newConnection, this, &TInstanciaUnica::AtenderConexion);
  servidor_->listen(nombre);
  return true;
}

bool TInstanciaUnica::PedirMostrar(int esperaMs) {
  QLocalSocket socket;
  socket.connectToServer(
      QDir(carpeta_).filePath(QStringLiteral("OrvanServer_UnicaInstancia.socket")));
  if (!socket.waitForConnected(esperaMs)) return false;
  socket.write(kMensaje);
  if (!socket.waitForBytesWritten(esperaMs)) return false;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(esperaMs);
  return true;
}

void TInstanciaUnica::AtenderConexion() {
  while (QLocalSocket* socket = servidor_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) return;
      if (socket->readLine(64) == kMensaje) emit MostrarPedido();
      socket->disconnectFromServer();
    });
  }
}
