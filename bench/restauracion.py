#!/usr/bin/env python3
"""Peak memory of a restore through /proxy: a database of about --mb
megabytes (750,000 kardex-like rows by default, WAL mode) is sent in Base64
as {"action":"restore",...} to the release orvanservicio, started headless
on a copy of the demo database; the server's RSS is sampled every 10 ms
from /proc while the request runs.

  python3 bench/restauracion.py [--mb 98.5] [--veces 3] [--trabajo DIR]

Prints the idle RSS before the restore, the peak during it, and the peak
above idle divided by the database size (the target is at most 1.5). The
restored database is checked (row count, integrity). Everything talks to
127.0.0.1 only; the server is stopped by PID at the end.
"""
import argparse
import base64
import json
import os
import shutil
import sqlite3
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pedidos import Servidor, carga, demo_nueva, pedir, salir_con_limpieza  # noqa: E402


def base_de(ruta, mb):
    """A WAL database of about `mb` MB: kardex-like rows, 130 bytes each."""
    if os.path.exists(ruta):
        os.remove(ruta)
    con = sqlite3.connect(ruta)
    con.execute("PRAGMA journal_mode=WAL")
    con.execute("CREATE TABLE kardex(id INTEGER PRIMARY KEY, codigo TEXT, fecha TEXT,"
                " cantidad REAL, costo REAL, detalle TEXT)")
    filas = 0
    def tamano():
        return (con.execute("PRAGMA page_count").fetchone()[0] *
                con.execute("PRAGMA page_size").fetchone()[0])
    while tamano() < mb * 1e6:
        con.executemany(
            "INSERT INTO kardex(codigo, fecha, cantidad, costo, detalle) VALUES (?,?,?,?,?)",
            (("A%06d" % (i % 100000), "2026-12-%02d" % (i % 28 + 1), i % 97 + 0.5,
              (i * 7919) % 100000 / 100.0, "movimiento de prueba numero %d con su detalle" % i)
             for i in range(filas, filas + 10000)))
        con.commit()
        filas += 10000
    con.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    con.close()
    return filas


def rss_kb(pid):
    try:
        with open("/proc/%d/status" % pid) as f:
            for linea in f:
                if linea.startswith("VmRSS:"):
                    return int(linea.split()[1])
    except OSError:
        pass
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mb", type=float, default=98.5)
    ap.add_argument("--veces", type=int, default=3)
    ap.add_argument("--trabajo", default=None)
    a = ap.parse_args()
    salir_con_limpieza()
    trabajo = a.trabajo or tempfile.mkdtemp(prefix="orvan-restauracion-")
    os.makedirs(trabajo, exist_ok=True)
    fuente = os.path.join(trabajo, "subida.db")
    filas = base_de(fuente, a.mb)
    with open(fuente, "rb") as f:
        datos = f.read()
    print("database: %d rows, %d bytes; load average %s" % (filas, len(datos), carga()))
    texto = base64.b64encode(datos).decode()
    del datos

    for vez in range(a.veces):
        carpeta = os.path.join(trabajo, "vez%d" % vez)
        shutil.rmtree(carpeta, ignore_errors=True)
        os.makedirs(carpeta)
        srv = Servidor(demo_nueva(carpeta), carpeta).iniciar()
        try:
            token = srv.token()
            cuerpo = json.dumps({"action": "restore", "token": token,
                                 "database_base64": texto}).encode()
            time.sleep(0.5)
            reposo = rss_kb(srv.proc.pid)
            pico = [reposo]
            fin = threading.Event()

            def muestrear():
                while not fin.is_set():
                    pico[0] = max(pico[0], rss_kb(srv.proc.pid))
                    time.sleep(0.01)

            hilo = threading.Thread(target=muestrear)
            hilo.start()
            t0 = time.time()
            estado, respuesta = pedir(srv.puerto, "/proxy", cuerpo, espera=600)
            segundos = time.time() - t0
            fin.set()
            hilo.join()
            del cuerpo
            if estado != 200 or b'"success":true' not in respuesta:
                sys.exit("restore: %d %r" % (estado, respuesta[:300]))
            con = sqlite3.connect("file:%s?mode=ro" % srv.base, uri=True)
            n = con.execute("SELECT count(*) FROM kardex").fetchone()[0]
            ok = con.execute("PRAGMA integrity_check").fetchone()[0]
            con.close()
            if n != filas or ok != "ok":
                sys.exit("restored database: %d rows (want %d), integrity %s" % (n, filas, ok))
            tamano = len(texto) * 3 / 4
            print("run %d: %.1f s; RSS idle %.1f MB, peak %.1f MB; (peak - idle) / database = %.2f;"
                  " load average %s" % (vez + 1, segundos, reposo / 1024, pico[0] / 1024,
                                        (pico[0] - reposo) * 1024 / tamano, carga()))
        finally:
            srv.detener()
    if not a.trabajo:
        shutil.rmtree(trabajo, ignore_errors=True)


if __name__ == "__main__":
    main()
