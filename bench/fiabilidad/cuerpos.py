#!/usr/bin/env python3
"""Request bodies built to make the JSON parse expensive, against the release
orvanservicio: many distinct keys in one object, a long array of empty
objects, long strings; each without a token, with a wrong one and with a
valid one, on /proxy and on /mcp.

For every case it reports the server's own handling time (the access log's
milliseconds for /proxy; the time to the answer, measured here, for /mcp),
the time to the answer seen by the client, and the server's peak resident
memory during the request above its resident memory before it (VmHWM after
/proc/<pid>/clear_refs), also as a multiple of the body size. Targets: a
body without a valid token answered in time linear in its size (40,000 keys
in under 100 ms) with a peak under 2x its size; with a valid token, time
still linear in the size (twice the keys, about twice the time).

  cuerpos.py                      every case (about 1 minute; needs ~3 GB of memory)
  cuerpos.py --mib 16             the long array at 16 MiB instead of 64
  cuerpos.py --json FILE          also keep the figures

Loopback only; every wait is bounded.
"""
import argparse
import json
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import comun  # noqa: E402

MIB = 1024 * 1024


def claves(n):
    return ",".join('"k%d":%d' % (i, i) for i in range(n))


def vacios(bytes_):
    n = max(1, (bytes_ - 40) // 3)
    return "[" + ",".join(["{}"] * n) + "]"


def ms_del_log(srv, desde, accion):
    """The milliseconds of the access line written after offset `desde`."""
    texto = srv.leer_log()[desde:]
    hallados = re.findall(r"POST /proxy \[%s\] -> \d+  \((\d+) ms\)" % re.escape(accion), texto)
    return int(hallados[-1]) if hallados else None


def medir(srv, ruta, cuerpo, accion=None, espera=300):
    """Sends one body; answer, times and peak memory above the start."""
    desde = len(srv.leer_log())
    srv.reiniciar_pico()
    antes = srv.rss_kib()["VmRSS"]
    t0 = time.time()
    r = comun.pedir(srv.puerto, "POST", ruta, cuerpo, espera=espera)
    cliente_ms = (time.time() - t0) * 1000
    pico = srv.rss_kib()["VmHWM"]
    servidor_ms = ms_del_log(srv, desde, accion) if accion is not None else None
    return {
        "estado": r.estado,
        "respuesta": r.cuerpo[:80].decode("utf-8", "replace"),
        "bytes": len(cuerpo),
        "servidor_ms": servidor_ms,
        "cliente_ms": round(cliente_ms, 1),
        "pico_mib": round((pico - antes) / 1024, 1),
        "pico_x": round((pico - antes) * 1024 / len(cuerpo), 2),
    }


def casos(token, mib):
    """(name, path, body, action as the access log shows it, expected status)."""
    c = []
    for n in (40000, 80000):
        c.append(("%d claves, ping, sin token" % n, "/proxy",
                  '{"action":"ping",%s}' % claves(n), "ping", 200))
        c.append(("%d claves, query, sin token" % n, "/proxy",
                  '{"action":"query",%s}' % claves(n), "query", 401))
        c.append(("%d claves, query, token falso" % n, "/proxy",
                  '{"action":"query","token":"a.b",%s}' % claves(n), "query", 401))
    c.append(("%d MiB de {}, ping, sin token" % mib, "/proxy",
              '{"action":"ping","a":%s}' % vacios(mib * MIB), "ping", 200))
    c.append(("%d MiB de {}, query, sin token" % mib, "/proxy",
              '{"action":"query","a":%s}' % vacios(mib * MIB), "query", 401))
    c.append(("cadena de 32 MiB como token" , "/proxy",
              '{"action":"query","token":"%s"}' % ("a" * (32 * MIB)), "query", 401))
    c.append(("cadena de 32 MiB, sin token", "/proxy",
              '{"action":"query","x":"%s"}' % ("a" * (32 * MIB)), "query", 401))
    for n in (40000, 80000):
        c.append(("%d claves, scalar, con token" % n, "/proxy",
                  '{"action":"scalar","token":"%s","queries":[{"Query":"SELECT 1"}],%s}'
                  % (token, claves(n)), "scalar", 200))
        c.append(("%d claves en Parameters, con token" % n, "/proxy",
                  '{"action":"scalar","token":"%s","queries":[{"Query":"SELECT 1",'
                  '"Parameters":{%s}}]}' % (token, claves(n)), "scalar", 500))
    c.append(("%d MiB de {}, scalar, con token" % (mib // 4), "/proxy",
              '{"action":"scalar","token":"%s","queries":[{"Query":"SELECT 1"}],"a":%s}'
              % (token, vacios(mib * MIB // 4)), "scalar", 200))
    for n in (40000, 80000):
        c.append(("MCP ping, %d claves" % n, "/mcp",
                  '{"jsonrpc":"2.0","id":1,"method":"ping",%s}' % claves(n), None, 200))
        c.append(("MCP ping, %d claves en params" % n, "/mcp",
                  '{"jsonrpc":"2.0","id":1,"method":"ping","params":{%s}}' % claves(n), None, 200))
    return c


def main():
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--exe", default=comun.EXE_DEFECTO)
    ap.add_argument("--mib", type=int, default=64, help="size of the long array of {}")
    ap.add_argument("--json")
    args = ap.parse_args()

    srv = comun.Servidor(os.path.abspath(args.exe))
    resultados = []
    fallos = 0
    try:
        srv.iniciar()
        token = comun.token(srv.puerto)
        print("carga media al empezar: %.2f" % os.getloadavg()[0])
        print("%-38s %7s %9s %10s %10s %9s %7s" % (
            "caso", "estado", "MiB", "servidor", "cliente", "pico MiB", "pico/x"))
        for nombre, ruta, cuerpo, accion, estado in casos(token, args.mib):
            m = medir(srv, ruta, cuerpo.encode("utf-8"), accion)
            m["caso"] = nombre
            resultados.append(m)
            bien = m["estado"] == estado
            fallos += 0 if bien else 1
            print("%-38s %7s %9.1f %10s %10s %9.1f %7.2f%s" % (
                nombre, m["estado"], m["bytes"] / MIB,
                "-" if m["servidor_ms"] is None else "%d ms" % m["servidor_ms"],
                "%.0f ms" % m["cliente_ms"], m["pico_mib"], m["pico_x"],
                "" if bien else "   (se esperaba %d: %s)" % (estado, m["respuesta"])))
            if not srv.vivo():
                print("el servidor terminó")
                fallos += 1
                break
    finally:
        srv.cerrar()
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump({"carga": os.getloadavg()[0], "casos": resultados}, f, indent=1,
                      ensure_ascii=False)
    return 1 if fallos else 0


if __name__ == "__main__":
    sys.exit(main())
