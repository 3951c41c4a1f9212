#include "window/qt/instancia_unica.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace orvan {

namespace {

const char kMostrar[] = "mostrar\n";
const char kSalir[] = "salir\n";
constexpr int kPasoSondeoMs = 50;

QString Carpeta(const QString& carpeta) {
  if (!carpeta.isEmpty()) return carpeta;
  return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

}  // namespace

TInstanciaUnica::TInstanciaUnica(const QString& carpeta, QObject* parent)
    : QObject(parent), carpeta_(Carpeta(carpeta)) {}

QString TInstanciaUnica::RutaCerrojo() const {
  return QDir(carpeta_).filePath(QStringLiteral("OrvanServer_UnicaInstancia.lock"));
}

QString TInstanciaUnica::RutaSocket() const {
  return QDir(carpeta_).filePath(QStringLiteral("OrvanServer_UnicaInstancia.socket"));
}

bool TInstanciaUnica::Adquirir() {
  if (carpeta_.isEmpty()) return true;
  cerrojo_ = std::make_unique<QLockFile>(RutaCerrojo());
  // The lock is held for the whole session: age alone must never make it stale.
  cerrojo_->setStaleLockTime(0);
  if (!cerrojo_->tryLock(0)) {
    if (cerrojo_->error() == QLockFile::LockFailedError) return false;
    return true;  // no lock possible at all: behave as the first instance
  }
  QLocalServer::removeServer(RutaSocket());  // a crashed first instance may have left it
  servidor_ = new QLocalServer(this);
  servidor_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(servidor_, &QLocalServer::newConnection, this, &TInstanciaUnica::AtenderConexion);
  servidor_->listen(RutaSocket());
  return true;
}

bool TInstanciaUnica::Enviar(const char* mensaje, int esperaMs) {
  QLocalSocket socket;
  socket.connectToServer(RutaSocket());
  if (!socket.waitForConnected(esperaMs)) return false;
  socket.write(mensaje);
  if (!socket.waitForBytesWritten(esperaMs)) return false;
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(esperaMs);
  return true;
}

bool TInstanciaUnica::PedirMostrar(int esperaMs) { return Enviar(kMostrar, esperaMs); }

bool TInstanciaUnica::PedirSalir(int esperaMs) {
  const QDeadlineTimer plazo(esperaMs);
  if (!Enviar(kSalir, esperaMs)) return false;
  // The first instance holds the lock until its process ends.
  QLockFile sonda(RutaCerrojo());
  sonda.setStaleLockTime(0);
  while (!sonda.tryLock(0)) {
    if (sonda.error() != QLockFile::LockFailedError) return true;  // no lock file possible
    if (plazo.hasExpired()) return false;
    QThread::msleep(kPasoSondeoMs);
  }
  sonda.unlock();
  return true;
}

void TInstanciaUnica::AtenderConexion() {
  while (QLocalSocket* socket = servidor_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) return;
      const QByteArray mensaje = socket->readLine(64);
      socket->disconnectFromServer();
      if (mensaje == kMostrar) emit MostrarPedido();
      if (mensaje == kSalir) emit SalirPedido();
    });
  }
}

}  // namespace orvan
