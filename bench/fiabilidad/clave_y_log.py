#!/usr/bin/env python3
"""Password guessing, a read left running by a client that hung up, and a
flood of refused requests, against the release orvanservicio.

Cases (each on the same server, each from loopback addresses of its own):
  paralelas   after the five free failures, 20 wrong guesses at once from
              127.0.0.2: how many answers come within 5 s (target: at most 3)
  direcciones a guessing run from 50 addresses (127.0.1.x, 4 guessers each,
              each waiting for its answer); 8 s into it an office PC with the
              right password (127.0.2.1, nothing on record) and one that
              mistyped it once before (127.0.2.2): how long each waits
              (target: within 5 s), and the guesses answered per second
  lectura     a recursive-CTE SELECT sent as "nonquery", its client gone
              after 1 s; then another client's UPDATE: how long it takes
              (target: 200 within 3 s)
  registro    20,000 requests with a refused Origin (8 clients): whether
              the log rotated, how much it grew, and whether a "Login
              rechazado" line written before is still in orvanserver.log

  clave_y_log.py                       every case (about 2 minutes)
  clave_y_log.py --casos lectura,registro
  clave_y_log.py --json FILE           also keep the figures

Loopback only; every loop is bounded in count and time.
"""
import argparse
import json
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import comun  # noqa: E402

MALA = {"action": "validepass", "pass": "adivina"}
BUENA = {"action": "validepass", "pass": comun.CLAVE}


def cuerpo_de(objeto):
    return json.dumps(objeto).encode("utf-8")


def peticion(cuerpo, cabeceras=""):
    return (("POST /proxy HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
             "Content-Length: %d\r\n%s\r\n" % (len(cuerpo), cabeceras)).encode("latin-1") + cuerpo)


def abrir(puerto, desde, espera):
    """A connection from loopback address `desde`."""
    return socket.create_connection(("127.0.0.1", puerto), timeout=espera,
                                    source_address=(desde, 0))


def pedir_desde(puerto, desde, objeto, espera=30.0):
    s = abrir(puerto, desde, espera)
    try:
        s.sendall(peticion(cuerpo_de(objeto)))
        return comun.analizar(comun.leer_hasta_cierre(s, espera))
    finally:
        s.close()


def paralelas(srv):
    desde = "127.0.0.2"
    for _ in range(5):
        r = pedir_desde(srv.puerto, desde, MALA)
        if r.estado != 401:
            return False, "fallo libre contestado %d" % r.estado, {}
    enviados = []
    for _ in range(20):
        s = abrir(srv.puerto, desde, 10)
        s.sendall(peticion(cuerpo_de(MALA)))
        enviados.append(s)
    t0 = time.time()
    tiempos = []
    lock = threading.Lock()

    def esperar(s):
        r = comun.analizar(comun.leer_hasta_cierre(s, max(0.1, t0 + 5 - time.time())))
        if r.estado:
            with lock:
                tiempos.append(time.time() - t0)

    hs = [threading.Thread(target=esperar, args=(s,)) for s in enviados]
    for h in hs:
        h.start()
    for h in hs:
        h.join(15)
    for s in enviados:
        s.close()
    en_cinco = sum(1 for t in tiempos if t <= 5)
    fig = {"respuestas_en_5_s": en_cinco, "segundos": sorted(round(t, 2) for t in tiempos)}
    return en_cinco <= 3, "%d de 20 contestadas en 5 s (%s)" % (en_cinco, fig["segundos"]), fig


def direcciones(srv, duracion=20.0, inicio_oficina=8.0, n=50, por_direccion=4):
    fin = time.time() + duracion
    contestadas = [0]
    lock = threading.Lock()
    # The second office PC mistyped its password once, well before.
    pedir_desde(srv.puerto, "127.0.2.2", MALA)

    def adivino(desde):
        while time.time() < fin:
            try:
                r = pedir_desde(srv.puerto, desde, MALA, espera=max(0.5, fin - time.time()))
            except OSError:
                break
            if r.estado == 401:
                with lock:
                    contestadas[0] += 1
            elif r.estado == 0:
                break

    hs = [threading.Thread(target=adivino, args=("127.0.1.%d" % (1 + i % n),), daemon=True)
          for i in range(n * por_direccion)]
    t0 = time.time()
    for h in hs:
        h.start()
    time.sleep(inicio_oficina)
    oficina = {}

    def oficina_pc(desde):
        t = time.time()
        r = pedir_desde(srv.puerto, desde, BUENA, espera=30)
        oficina[desde] = (r.estado, round(time.time() - t, 2))

    hs_oficina = [threading.Thread(target=oficina_pc, args=(d,)) for d in ("127.0.2.1", "127.0.2.2")]
    for h in hs_oficina:
        h.start()
    for h in hs_oficina:
        h.join(40)
    for h in hs:
        h.join(max(0.1, fin - time.time() + 5))
    por_segundo = contestadas[0] / (time.time() - t0)
    bien = all(e == 200 and s <= 5 for e, s in oficina.values()) and len(oficina) == 2
    fig = {"oficina": oficina, "adivinanzas_por_segundo": round(por_segundo, 1),
           "direcciones": n, "adivinos": n * por_direccion}
    return bien, ("clave correcta sin fallos previos: %s; con un fallo previo: %s (estado, s); "
                  "%.1f adivinanzas/s contestadas entre %d direcciones"
                  % (oficina.get("127.0.2.1"), oficina.get("127.0.2.2"), por_segundo, n)), fig


def lectura(srv):
    tok = comun.token(srv.puerto)
    comun.proxy(srv.puerto, {"action": "nonquery", "token": tok, "queries": [
        {"Query": "CREATE TABLE IF NOT EXISTS banco_cuenta(n INTEGER)"}]})
    comun.proxy(srv.puerto, {"action": "nonquery", "token": tok, "queries": [
        {"Query": "INSERT INTO banco_cuenta VALUES (0)"}]})
    larga = ("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000000) "
             "SELECT max(x) FROM c")
    s = socket.create_connection(("127.0.0.1", srv.puerto), timeout=5)
    s.sendall(peticion(cuerpo_de({"action": "nonquery", "token": tok, "queries": [{"Query": larga}]})))
    time.sleep(1.0)
    s.close()  # the client hangs up
    t = time.time()
    r = comun.proxy(srv.puerto, {"action": "nonquery", "token": tok, "queries": [
        {"Query": "UPDATE banco_cuenta SET n = n + 1"}]}, espera=30)
    segundos = time.time() - t
    # The stopped read says so in the log.
    limite = time.time() + 10
    cancelada = False
    while time.time() < limite and not cancelada:
        cancelada = "la consulta se canceló: el cliente cerró la conexión" in srv.leer_log()
        time.sleep(0.1)
    fig = {"estado_update": r.estado, "segundos_update": round(segundos, 2),
           "lectura_cancelada_en_registro": cancelada}
    bien = r.estado == 200 and r.cuerpo == b"1" and segundos <= 3
    return bien, ("UPDATE de otro cliente: %d %r en %.2f s; lectura cancelada en el registro: %s"
                  % (r.estado, r.cuerpo[:80], segundos, cancelada)), fig


def registro(srv, total=20000, clientes=8):
    # A line that must survive the flood.
    pedir_desde(srv.puerto, "127.0.3.1", MALA)
    time.sleep(0.2)
    marca = "Login rechazado desde 127.0.3.1"
    antes = os.path.getsize(srv.log)
    viejo = os.path.join(os.path.dirname(srv.log), "orvanserver.1.log")
    rotado_antes = os.path.exists(viejo)
    origen = "Origin: http://evil.example\r\n"
    cuerpo = b'{"action":"ping"}'
    cuenta = [0]
    fallos = [0]
    lock = threading.Lock()
    fin = time.time() + 300

    def cliente():
        while time.time() < fin:
            with lock:
                if cuenta[0] >= total:
                    return
                cuenta[0] += 1
            try:
                s = socket.create_connection(("127.0.0.1", srv.puerto), timeout=10)
                s.sendall(peticion(cuerpo, origen))
                r = comun.analizar(comun.leer_hasta_cierre(s, 10))
                s.close()
                if r.estado != 403:
                    with lock:
                        fallos[0] += 1
            except OSError:
                with lock:
                    fallos[0] += 1

    t0 = time.time()
    hs = [threading.Thread(target=cliente) for _ in range(clientes)]
    for h in hs:
        h.start()
    for h in hs:
        h.join(320)
    segundos = time.time() - t0
    rotado = os.path.exists(viejo) and not rotado_antes
    crecio = os.path.getsize(srv.log) - antes
    sigue = marca in srv.leer_log()
    fig = {"peticiones": cuenta[0], "no_403": fallos[0], "segundos": round(segundos, 1),
           "registro_crecio_bytes": crecio, "rotado": rotado, "linea_anterior_sigue": sigue}
    bien = not rotado and sigue and fallos[0] == 0 and crecio < 64 * 1024
    return bien, ("%d peticiones con Origin rechazado en %.1f s (%d sin 403): registro %+d bytes, "
                  "rotado: %s, la línea \"%s\" sigue: %s"
                  % (cuenta[0], segundos, fallos[0], crecio, rotado, marca, sigue)), fig


CASOS = [("paralelas", paralelas), ("direcciones", direcciones), ("lectura", lectura),
         ("registro", registro)]


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--exe", default=comun.EXE_DEFECTO)
    ap.add_argument("--json")
    ap.add_argument("--casos", default=",".join(n for n, _ in CASOS))
    args = ap.parse_args()
    elegidos = [c for c in CASOS if c[0] in args.casos.split(",")]
    srv = comun.Servidor(exe=args.exe, mcp=False)
    resultados = []
    try:
        srv.iniciar()
        for nombre, f in elegidos:
            t = time.time()
            try:
                bien, que, fig = f(srv)
            except Exception as e:  # a case that breaks is a failed case
                bien, que, fig = False, "excepción en el caso: %r" % e, {}
            resultados.append({"caso": nombre, "bien": bien, "resultado": que, "figuras": fig,
                               "segundos": round(time.time() - t, 1)})
            print("%-4s %-12s %s" % ("ok" if bien else "MAL", nombre, que), flush=True)
        vivo = srv.vivo()
    finally:
        srv.cerrar()
    carga = os.getloadavg()
    print("servidor vivo: %s; carga media %.2f %.2f %.2f" % ((vivo,) + carga))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"casos": resultados, "servidor_vivo": vivo, "carga": carga}, f, indent=1,
                      ensure_ascii=False)
    bien = vivo and all(r["bien"] for r in resultados)
    print("RESULTADO: %s" % ("bien" if bien else "FALLOS"))
    return 0 if bien else 1


if __name__ == "__main__":
    sys.exit(main())
