// A raw TCP connection to a loopback port, for tests that play a broken,
// slow or idle peer byte by byte.
//
// Thread rule: one per peer, never shared. Nothing throws: failures show as
// false / empty results.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace orvan {

class TConexion {
 public:
  // Connects to 127.0.0.1:puerto; `bufferRecepcion` > 0 sets the receive
  // buffer (SO_RCVBUF) before connecting; `origen` (another loopback
  // address, such as "127.0.0.2") is the address to connect from.
  explicit TConexion(uint16_t puerto, int bufferRecepcion = 0, const std::string& origen = "");
  ~TConexion();
  TConexion(TConexion&&) noexcept;
  TConexion& operator=(TConexion&&) noexcept;

  // False when the connection was refused.
  bool conectada() const;
  // Sends all of `datos`; false when the connection broke first.
  bool Enviar(const std::string& datos);
  // Ends our sending side (the peer reads end of stream).
  void CerrarEscritura();
  // Bytes received until the peer closes or `esperaMs` passes without data;
  // `cerrada` (when given) tells whether the peer closed.
  std::string LeerHastaCierre(int esperaMs, bool* cerrada = nullptr);
  void Cerrar();

 private:
  struct Estado;
  std::unique_ptr<Estado> estado_;
};

// A listener on 0.0.0.0 at a port the system picks, that never accepts:
// another program holding a port.
class TEscuchaPrueba {
 public:
  TEscuchaPrueba();
  ~TEscuchaPrueba();
  TEscuchaPrueba(const TEscuchaPrueba&) = delete;
  TEscuchaPrueba& operator=(const TEscuchaPrueba&) = delete;

  // The port held; 0 when it could not listen.
  uint16_t puerto() const { return puerto_; }

 private:
  struct Estado;
  std::unique_ptr<Estado> estado_;
  uint16_t puerto_ = 0;
};

}  // namespace orvan
