#!/usr/bin/env python3
"""One slow built-in call against the MCP time limit.

SQLite asks its progress handler only between the steps of a statement, so
one call of a function that compares text against a pattern (instr,
replace, like, glob, trim with a set of characters, unhex with separators)
could run for minutes past [mcp] LimiteSegundos. Each case here is one
consultar_sql call through /mcp with LimiteSegundos=1 against the release
orvanservicio; it prints how long the answer took and what it said. The
target: every case answers within 2 s. A last case sends the slowest call,
hangs up after half a second and measures the CPU the server spends in the
next two seconds (near zero when the call was stopped).

  funciones_lentas.py                 every case (about a minute)
  funciones_lentas.py --exe PATH      another orvanservicio (a build without
                                      the bounded functions takes each case's
                                      whole wait: about 15 minutes)
  funciones_lentas.py --espera S      seconds to wait for one answer (60)
  funciones_lentas.py --json FILE     also keep the figures
"""
import argparse
import json
import os
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import comun  # noqa: E402

OBJETIVO_S = 2.0
CERO_16M = "hex(zeroblob(8000000))"  # 16,000,000 characters '0', under the 16 MiB cap

CASOS = [
    ("instr, el caso del informe",
     "SELECT instr(hex(zeroblob(600000)), hex(zeroblob(300000)) || '1') AS n"),
    ("replace, el caso del informe",
     "SELECT length(replace(hex(zeroblob(600000)), hex(zeroblob(300000)) || '1', 'x')) AS n"),
    ("instr de 16 MB",
     "SELECT instr(%s, hex(zeroblob(4000000)) || '1') AS n" % CERO_16M),
    ("replace de 16 MB",
     "SELECT length(replace(%s, hex(zeroblob(4000000)) || '1', 'x')) AS n" % CERO_16M),
    ("instr de blobs de 16 MB",
     "SELECT instr(zeroblob(16000000), CAST(zeroblob(8000000) || x'01' AS BLOB)) AS n"),
    ("LIKE de 16 MB, patrón de 480 bytes",
     "SELECT %s LIKE '%%' || hex(zeroblob(239)) || '1' AS n" % CERO_16M),
    ("GLOB de 16 MB, patrón de 480 bytes",
     "SELECT %s GLOB '*' || hex(zeroblob(239)) || '1' AS n" % CERO_16M),
    ("LIKE de 16 MB, muchos %",
     "SELECT %s LIKE replace(hex(zeroblob(120)), '00', '%%0') || '1' AS n" % CERO_16M),
    ("LIKE con patrón sobre el límite",
     "SELECT 'a' LIKE hex(zeroblob(1000)) AS n"),
    ("trim con un juego de 1 M caracteres",
     "SELECT length(trim(hex(zeroblob(4000000)), "
     "replace(hex(zeroblob(500000)), '0', 'x') || '0')) AS n"),
    ("rtrim con un juego de 1 M caracteres",
     "SELECT length(rtrim(hex(zeroblob(4000000)), "
     "replace(hex(zeroblob(500000)), '0', 'x') || '0')) AS n"),
    ("unhex con separadores (SQLite 3.41 o más)",
     "SELECT length(unhex(replace(hex(zeroblob(4000000)), '0', 'x'), "
     "hex(zeroblob(500000)) || 'x')) AS n"),
    ("json_patch de objetos de 200.000 claves",
     "SELECT length(json_patch((SELECT json_group_object(x, 1) FROM (WITH RECURSIVE c(x) AS "
     "(SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 200000) SELECT x FROM c)), "
     "(SELECT json_group_object('k' || x, 1) FROM (WITH RECURSIVE c(x) AS "
     "(SELECT 1 UNION ALL SELECT x + 1 FROM c LIMIT 200000) SELECT x FROM c)))) AS n"),
    ("lineal de 16 MB: upper, hex, quote (referencia)",
     "SELECT length(upper(%s)) + length(quote(zeroblob(4000000))) AS n" % CERO_16M),
]


def consultar(puerto, sql, espera):
    """One consultar_sql call: (seconds, text of the answer)."""
    inicio = time.monotonic()
    r = comun.mcp(puerto, "tools/call", {"name": "consultar_sql", "arguments": {"sql": sql}},
                  espera=espera)
    segundos = time.monotonic() - inicio
    if r.estado == 0:
        return segundos, "sin respuesta en %.0f s" % espera
    if r.estado != 200:
        return segundos, "HTTP %d" % r.estado
    try:
        texto = r.json()["result"]["content"][0]["text"]
    except (ValueError, KeyError, IndexError):
        texto = r.cuerpo[:200].decode("utf-8", "replace")
    return segundos, texto


def cpu_s(pid):
    """User plus system CPU seconds of a process so far."""
    with open("/proc/%d/stat" % pid) as f:
        campos = f.read().rsplit(")", 1)[1].split()
    return (int(campos[11]) + int(campos[12])) / os.sysconf("SC_CLK_TCK")


def colgar(srv, sql):
    """Sends the call, closes the socket after 0.5 s; CPU the server spends
    in the 2 s after that."""
    cuerpo = json.dumps({"jsonrpc": "2.0", "id": 1, "method": "tools/call",
                         "params": {"name": "consultar_sql", "arguments": {"sql": sql}}})
    cuerpo = cuerpo.encode("utf-8")
    cabeza = ("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
              "Content-Length: %d\r\n\r\n" % len(cuerpo)).encode("latin-1")
    s = socket.create_connection(("127.0.0.1", srv.puerto), timeout=5)
    s.sendall(cabeza + cuerpo)
    time.sleep(0.5)
    s.close()
    antes = cpu_s(srv.proc.pid)
    time.sleep(2.0)
    return cpu_s(srv.proc.pid) - antes


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--exe", default=comun.EXE_DEFECTO)
    p.add_argument("--espera", type=float, default=60.0, help="seconds to wait for one answer")
    p.add_argument("--json", help="write the figures to this file")
    args = p.parse_args()

    srv = comun.Servidor(exe=args.exe, mcp=True)
    ini = os.path.join(srv.datos, "orvanserver.ini")
    with open(ini, encoding="utf-8") as f:
        texto = f.read()
    with open(ini, "w", encoding="utf-8") as f:
        f.write(texto.replace("[mcp]\n", "[mcp]\nLimiteSegundos=1\n"))
    figuras = {"casos": [], "carga": os.getloadavg()[0]}
    fuera = 0
    try:
        srv.iniciar()
        print("carga media (1 min) al empezar: %.2f" % figuras["carga"])
        print("%-48s %7s  %s" % ("caso", "s", "respuesta"))
        for nombre, sql in CASOS:
            segundos, respuesta = consultar(srv.puerto, sql, args.espera)
            dentro = segundos <= OBJETIVO_S
            fuera += 0 if dentro else 1
            print("%-48s %7.2f  %s%s" % (nombre, segundos, respuesta.replace("\n", " ")[:90],
                                         "" if dentro else "   <-- fuera del objetivo"))
            figuras["casos"].append({"caso": nombre, "segundos": round(segundos, 3),
                                     "respuesta": respuesta[:300]})
        cpu = colgar(srv, CASOS[2][1])
        figuras["cpu_tras_colgar_s"] = round(cpu, 3)
        print("CPU del servidor en los 2 s tras colgar a mitad de 'instr de 16 MB': %.2f s" % cpu)
        vivo = srv.vivo() and comun.proxy(srv.puerto, {"action": "ping"}).estado == 200
        print("servidor vivo al final: %s" % ("sí" if vivo else "NO"))
        fuera += 0 if vivo else 1
    finally:
        srv.cerrar()
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(figuras, f, ensure_ascii=False, indent=1)
    print("objetivo (cada caso en %.0f s o menos): %s"
          % (OBJETIVO_S, "cumplido" if fuera == 0 else "NO cumplido en %d caso(s)" % fuera))
    return 0 if fuera == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
