#!/usr/bin/env python3
"""Orders per second through /proxy: 16 concurrent clients each create
orders of 10 items with {"action":"crear_pedido", ...} on a fresh demo
database, for a bounded time; then the rows in pedidos and pedidos_items are
counted and checked against the orders the server acknowledged.

  python3 bench/pedidos.py [--clientes 16] [--duracion 20] [--max 100000]

The server is the release orvanservicio (build-release/, or ORVAN_EXE),
started headless on a loopback port with its own data folder (ProgramData)
under --trabajo, and stopped by PID at the end, also on Ctrl-C. Everything
talks to 127.0.0.1 only; every request has a deadline.

The server pieces (Servidor, pedir, percentil, carga) are shared with
mcp_latencia.py.
"""
import argparse
import http.client
import json
import os
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import threading
import time

RAIZ = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
EXE = os.environ.get("ORVAN_EXE", os.path.join(RAIZ, "build-release", "orvanservicio"))
CLAVE = "clave-de-banco-pedidos"
COMPILAR = ("cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVAN_TESTS=OFF "
            "-DORVAN_WINDOW=OFF && cmake --build build-release --target orvanservicio")


def carga():
    """The 1, 5 and 15 minute load averages, as /proc/loadavg gives them."""
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def latencia_fsync(carpeta, veces=20):
    """Median ms of fdatasync after a 4 KiB write in `carpeta`: the disk's
    price of one durable write, which every order commit pays four times
    (journal, folder, journal header, database)."""
    ruta = os.path.join(carpeta, ".sonda-fsync")
    fd = os.open(ruta, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    tiempos = []
    try:
        for i in range(veces):
            os.pwrite(fd, b"x" * 4096, i * 4096)
            t0 = time.perf_counter()
            os.fdatasync(fd)
            tiempos.append((time.perf_counter() - t0) * 1000)
    finally:
        os.close(fd)
        os.remove(ruta)
    tiempos.sort()
    return tiempos[len(tiempos) // 2]


def percentil(ordenados, p):
    """Nearest-rank percentile of an ascending list (p in 0..100)."""
    if not ordenados:
        return float("nan")
    k = max(0, min(len(ordenados) - 1, int(-(-p * len(ordenados) // 100)) - 1))
    return ordenados[k]


def puerto_libre():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    puerto = s.getsockname()[1]
    s.close()
    return puerto


def pedir(puerto, ruta, cuerpo, espera=30.0, cabeceras=None):
    """One POST on its own connection (the server closes every connection).
    Returns (status, body bytes); raises OSError on a network failure."""
    con = http.client.HTTPConnection("127.0.0.1", puerto, timeout=espera)
    try:
        cab = {"Content-Type": "application/json"}
        cab.update(cabeceras or {})
        con.request("POST", ruta, body=cuerpo, headers=cab)
        r = con.getresponse()
        return r.status, r.read()
    finally:
        con.close()


class Servidor:
    """orvanservicio --headless on `base`, with its data folder (the
    ProgramData it sees) under `trabajo`. Stopped by PID with detener(),
    which is safe to call twice."""

    def __init__(self, base, trabajo, mcp=False, exe=EXE, envoltura=()):
        if not os.path.exists(exe):
            sys.exit("falta %s; compile con:\n  cd %s && %s" % (exe, RAIZ, COMPILAR))
        self.exe = exe
        self.envoltura = list(envoltura)  # e.g. valgrind and its options
        self.base = base
        self.trabajo = trabajo
        self.puerto = puerto_libre()
        datos = os.path.join(trabajo, "OrvanServer")
        os.makedirs(datos, exist_ok=True)
        ini = os.path.join(datos, "orvanserver.ini")
        viejo = os.umask(0o077)
        try:
            with open(ini, "w", encoding="utf-8") as f:
                f.write("[servidor]\nBaseDatos=%s\nPuerto=%d\nBackupsActivo=0\n"
                        "[mcp]\nActivo=%d\nToken=\n[seguridad]\nPass=%s\n"
                        % (base, self.puerto, 1 if mcp else 0, CLAVE))
        finally:
            os.umask(viejo)
        self.log = os.path.join(datos, "orvanserver.log")
        self.proc = None

    def iniciar(self, espera=15.0):
        env = dict(os.environ, ProgramData=self.trabajo)
        self.salida = open(os.path.join(self.trabajo, "salida.txt"), "wb")
        self.proc = subprocess.Popen(self.envoltura + [self.exe, "--headless"], env=env,
                                     stdout=self.salida,
                                     stderr=subprocess.STDOUT, cwd=self.trabajo)
        limite = time.time() + espera
        while time.time() < limite:
            if self.proc.poll() is not None:
                raise RuntimeError("orvanservicio terminó al arrancar (código %s); vea %s"
                                   % (self.proc.returncode, self.salida.name))
            try:
                if pedir(self.puerto, "/proxy", b'{"action":"ping"}', espera=2)[0] == 200:
                    return self
            except OSError:
                pass
            time.sleep(0.1)
        raise RuntimeError("orvanservicio no respondió en %.0f s" % espera)

    def token(self):
        estado, cuerpo = pedir(self.puerto, "/proxy",
                               json.dumps({"action": "login", "pass": CLAVE}).encode())
        if estado != 200:
            raise RuntimeError("login: %d %r" % (estado, cuerpo[:200]))
        return json.loads(cuerpo)["token"]

    def detener(self, espera=10):
        if self.proc is None or self.proc.poll() is not None:
            return
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=espera)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait(timeout=10)


def salir_con_limpieza():
    """SIGTERM ends the run like Ctrl-C, so `finally` stops the server."""
    def manejar(_num, _marco):
        raise KeyboardInterrupt
    signal.signal(signal.SIGTERM, manejar)


def demo_nueva(trabajo):
    base = os.path.join(trabajo, "kardex.db")
    for sufijo in ("", "-journal", "-wal", "-shm"):
        if os.path.exists(base + sufijo):
            os.remove(base + sufijo)
    subprocess.run(["sh", os.path.join(RAIZ, "scripts", "crear_demo.sh"), base], check=True,
                   stdout=subprocess.DEVNULL)
    return base


def leer(base, sql, params=()):
    con = sqlite3.connect("file:%s?mode=ro" % base, uri=True, timeout=30)
    try:
        return con.execute(sql, params).fetchall()
    finally:
        con.close()


def productos_con_precio(base):
    filas = leer(base, "SELECT codigo, vrVenta, iva FROM inventario "
                       "WHERE vrVenta > 0 AND esCombo = 0 ORDER BY codigo")
    if len(filas) < 10:
        sys.exit("la base tiene menos de 10 productos con precio")
    return filas


def cuerpo_pedido(token, productos, cliente, n, items):
    """The n-th order of a client: `items` distinct products, rotating."""
    lineas = []
    for j in range(items):
        codigo, venta, iva = productos[(cliente * 3 + n + j) % len(productos)]
        lineas.append({"codigo": codigo, "cantidad": 1 + (n + j) % 5, "valor": venta,
                       "iva": iva})
    return json.dumps({"action": "crear_pedido", "token": token,
                       "notas": "banco c%d n%d" % (cliente, n), "items": lineas}).encode()


def correr(servidor, token, productos, clientes, duracion, maximo, items):
    latencias = []  # ms of the acknowledged orders
    documentos = []
    fallos = []
    cerrojo = threading.Lock()
    restantes = [maximo]
    fin = time.monotonic() + duracion

    def cliente(i):
        n = 0
        while time.monotonic() < fin:
            with cerrojo:
                if restantes[0] <= 0:
                    return
                restantes[0] -= 1
            cuerpo = cuerpo_pedido(token, productos, i, n, items)
            n += 1
            t0 = time.perf_counter()
            try:
                estado, respuesta = pedir(servidor.puerto, "/proxy", cuerpo, espera=30)
            except OSError as e:
                with cerrojo:
                    fallos.append("red: %s" % e)
                continue
            ms = (time.perf_counter() - t0) * 1000
            if estado == 200:
                doc = json.loads(respuesta)["documento"]
                with cerrojo:
                    latencias.append(ms)
                    documentos.append(doc)
            else:
                with cerrojo:
                    fallos.append("%d %s" % (estado, respuesta[:200].decode("utf-8", "replace")))

    hilos = [threading.Thread(target=cliente, args=(i,), daemon=True) for i in range(clientes)]
    t0 = time.monotonic()
    for h in hilos:
        h.start()
    for h in hilos:
        h.join(duracion + 60)
    transcurrido = time.monotonic() - t0
    return latencias, documentos, fallos, transcurrido


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--clientes", type=int, default=16)
    ap.add_argument("--duracion", type=float, default=20.0, help="seconds of load")
    ap.add_argument("--max", type=int, default=100000, help="stop after this many orders")
    ap.add_argument("--items", type=int, default=10)
    ap.add_argument("--trabajo", default="/tmp/orvan-bench/pedidos")
    a = ap.parse_args()

    salir_con_limpieza()
    os.makedirs(a.trabajo, exist_ok=True)
    base = demo_nueva(a.trabajo)
    productos = productos_con_precio(base)
    if a.items > len(productos):
        sys.exit("solo hay %d productos con precio" % len(productos))
    antes = leer(base, "SELECT (SELECT COUNT(*) FROM pedidos), (SELECT COUNT(*) FROM pedidos_items), "
                       "(SELECT MAX(id) FROM pedidos)")[0]
    servidor = Servidor(base, a.trabajo)
    carga_antes = carga()
    fsync_antes = latencia_fsync(a.trabajo)
    try:
        servidor.iniciar()
        token = servidor.token()
        latencias, documentos, fallos, transcurrido = correr(
            servidor, token, productos, a.clientes, a.duracion, a.max, a.items)
    finally:
        servidor.detener()
    carga_despues = carga()
    fsync_despues = latencia_fsync(a.trabajo)

    pedidos, lineas, _ = leer(base, "SELECT (SELECT COUNT(*) FROM pedidos), "
                                    "(SELECT COUNT(*) FROM pedidos_items), 0")[0]
    nuevos = leer(base, "SELECT p.documento, (SELECT COUNT(*) FROM pedidos_items i "
                        "WHERE i.docRef = p.documento) FROM pedidos p WHERE p.id > ?",
                  (antes[2] or 0,))
    confirmados = len(documentos)
    contados = pedidos - antes[0]
    lineas_contadas = lineas - antes[1]
    docs_bd = sorted(d for d, _ in nuevos)
    mal_items = [d for d, n in nuevos if n != a.items]
    repetidos = confirmados - len(set(documentos))
    integridad = leer(base, "PRAGMA integrity_check")[0][0]

    latencias.sort()
    print("orders through /proxy: %d clients, %d items each, %.1f s, demo database"
          % (a.clientes, a.items, transcurrido))
    print("  load average before/after: %s / %s (%d cores); fdatasync of 4 KiB: %.1f / %.1f ms"
          % (carga_antes, carga_despues, os.cpu_count(), fsync_antes, fsync_despues))
    print("  acknowledged %d, failed %d -> %.1f orders/s" % (confirmados, len(fallos),
                                                          confirmados / transcurrido))
    print("  latency ms: p50 %.1f  p90 %.1f  p99 %.1f  max %.1f" % (
        percentil(latencias, 50), percentil(latencias, 90), percentil(latencias, 99),
        latencias[-1] if latencias else float("nan")))
    print("  counted in pedidos %d (acknowledged %d); pedidos_items %d (expected %d)"
          % (contados, confirmados, lineas_contadas, confirmados * a.items))
    print("  integrity check: %s" % integridad)
    for f in fallos[:5]:
        print("  failure: %s" % f)
    bien = (contados == confirmados and lineas_contadas == confirmados * a.items
            and docs_bd == sorted(documentos) and not mal_items and repetidos == 0
            and integridad == "ok")
    if not bien:
        print("  MISMATCH: %d duplicate numbers acknowledged, %d orders without %d items, "
              "numbers in the database %s the acknowledged ones"
              % (repetidos, len(mal_items), a.items,
                 "equal to" if docs_bd == sorted(documentos) else "DIFFERENT from"))
    else:
        print("  check: every acknowledged order is in the database with its %d items, "
              "numbers distinct" % a.items)
    sys.exit(0 if bien else 1)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(130)
