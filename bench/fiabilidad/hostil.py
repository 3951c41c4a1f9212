#!/usr/bin/env python3
"""Hostile input over real sockets against the release orvanservicio.

Each case sends something broken or abusive; it passes when it ends in a
4xx answer or a closed connection (a few legitimate-but-odd requests, such
as a valid chunked body, must get their normal answer). Meanwhile a
watcher pings the bridge every 200 ms and must always get its answer, and
at the end the server must still be the same process.

The cases on data paths (rebinding, password guessing, the log, file
modes, MCP limits and text) run last, one after the other, so their
figures (guesses per second, peak RSS of one query) are their own.

  hostil.py                       every case (about 6 minutes; needs ~4 GB of memory)
  hostil.py --solo-datos          only the data-path cases (about 40 s)
  hostil.py --json FILE           also keep the figures
"""
import argparse
import base64
import json
import os
import resource
import socket
import sqlite3
import stat
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import comun  # noqa: E402

PUERTO = 0
TOKEN = ""
SRV = None


def cabeza(metodo="POST", ruta="/proxy", extra=""):
    return ("%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\n%s" % (metodo, ruta, extra)).encode("latin-1")


def con_cuerpo(cuerpo, ruta="/proxy", tipo="application/json", extra=b""):
    return (cabeza(ruta=ruta) + b"Content-Type: " + tipo.encode() + b"\r\nContent-Length: " +
            str(len(cuerpo)).encode() + b"\r\n" + extra + b"\r\n" + cuerpo)


class Vigia(threading.Thread):
    """Pings every 200 ms; every ping must be answered."""

    def __init__(self):
        super().__init__(daemon=True)
        self.parar = threading.Event()
        self.ok = 0
        self.fallos = []
        self.max_ms = 0

    def run(self):
        while not self.parar.is_set():
            t0 = time.time()
            try:
                r = comun.proxy(PUERTO, {"action": "ping"}, espera=10)
                ms = int((time.time() - t0) * 1000)
                self.max_ms = max(self.max_ms, ms)
                if r.estado == 200:
                    self.ok += 1
                else:
                    self.fallos.append("%d %r" % (r.estado, r.cuerpo[:100]))
            except OSError as e:
                self.fallos.append(repr(e))
            self.parar.wait(0.2)


def resultado(r):
    return "cerrada sin respuesta" if r.estado == 0 else str(r.estado)


def aceptable(r, permitidos):
    return r.estado == 0 or 400 <= r.estado < 500 or r.estado in permitidos


# ---- the cases: each returns (passed, what happened) ----

def caso_simple(datos, permitidos=(), espera=40):
    def f():
        t0 = time.time()
        r = comun.enviar_crudo(PUERTO, datos, espera)
        return aceptable(r, permitidos), "%s en %.1f s" % (resultado(r), time.time() - t0)
    return f


def lineas_malformadas():
    malas = [b"BASURA\r\n\r\n", b"GET\r\n\r\n", b"GET / HTTP/9.9\r\n\r\n", b"GET / HTTX/1.1\r\n\r\n",
             b"\x00\x01\x02\xff\xfe\r\n\r\n", b"GET /" + b"a" * 100000 + b" HTTP/1.1\r\n\r\n",
             b"POST /proxy HTTP/1.1\r\nContent-Length: -5\r\n\r\n",
             b"POST /proxy HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 7\r\n\r\nhola!",
             b"POST /proxy HTTP/1.1\r\nSin dos puntos\r\n\r\n",
             b" GET / HTTP/1.1\r\n\r\n", b"GET / HTTP/1.1\n\n"]
    vistos = []
    bien = True
    for m in malas:
        r = comun.enviar_crudo(PUERTO, m, 40)
        vistos.append(resultado(r))
        bien = bien and aceptable(r, ())
    return bien, ", ".join(vistos)


def cabeceras_enormes():
    una = cabeza("GET", "/") + b"X-Grande: " + b"a" * (64 * 1024) + b"\r\n\r\n"
    muchas = cabeza("GET", "/") + b"".join(b"X-%d: v\r\n" % i for i in range(10000)) + b"\r\n"
    r1 = comun.enviar_crudo(PUERTO, una, 40)
    r2 = comun.enviar_crudo(PUERTO, muchas, 40)
    return aceptable(r1, ()) and aceptable(r2, ()), "una de 64 KiB: %s; 10.000 cabeceras: %s" % (
        resultado(r1), resultado(r2))


def cuerpo_sobre_limite():
    r = comun.enviar_crudo(PUERTO, cabeza() + b"Content-Length: 2147483648\r\n\r\n", 40)
    r2 = comun.enviar_crudo(PUERTO, cabeza() + b"Content-Length: 99999999999999999999999\r\n\r\n", 40)
    return aceptable(r, ()) and aceptable(r2, ()), "2 GiB: %s; 10^23: %s" % (resultado(r), resultado(r2))


def cuerpo_corto_cerrado():
    s = socket.create_connection(("127.0.0.1", PUERTO), timeout=40)
    s.sendall(cabeza() + b"Content-Length: 1000\r\n\r\n{\"action\":")
    s.shutdown(socket.SHUT_WR)
    t0 = time.time()
    r = comun.analizar(comun.leer_hasta_cierre(s, 40))
    s.close()
    return aceptable(r, ()), "%s en %.1f s" % (resultado(r), time.time() - t0)


def cuerpo_corto_abierto():
    s = socket.create_connection(("127.0.0.1", PUERTO), timeout=60)
    s.sendall(cabeza() + b"Content-Length: 1000\r\n\r\n{\"action\":")
    t0 = time.time()
    r = comun.analizar(comun.leer_hasta_cierre(s, 60))
    s.close()
    ms = time.time() - t0
    return aceptable(r, ()) and ms < 45, "%s tras %.1f s de silencio" % (resultado(r), ms)


def lentos(n=8, segundos=40):
    """n senders at one byte per second; the head deadline (30 s) ends them."""
    texto = cabeza() + b"Content-Type: application/json\r\nX-Relleno: " + b"x" * 200
    fin = {}

    def uno(i):
        s = socket.create_connection(("127.0.0.1", PUERTO), timeout=5)
        t0 = time.time()
        try:
            for k in range(len(texto)):
                if time.time() - t0 > segundos:
                    break
                s.sendall(texto[k:k + 1])
                time.sleep(1)
            fin[i] = ("enviando todavía", time.time() - t0)
        except OSError:
            # The server closed: what did it send, if anything?
            fin[i] = ("cerrada", time.time() - t0)
        finally:
            s.close()

    hilos = [threading.Thread(target=uno, args=(i,)) for i in range(n)]
    for h in hilos:
        h.start()
    for h in hilos:
        h.join(segundos + 20)
    cerradas = [t for (e, t) in fin.values() if e == "cerrada"]
    return len(cerradas) == n, "%d de %d cerradas por el servidor, a los %.0f-%.0f s" % (
        len(cerradas), n, min(cerradas or [0]), max(cerradas or [0]))


def ociosas(n=1000):
    """n connections that never send a byte, held while others are served."""
    socks = []
    t0 = time.time()
    errores = 0
    for _ in range(n):
        try:
            socks.append(socket.create_connection(("127.0.0.1", PUERTO), timeout=10))
        except OSError:
            errores += 1
    abiertas = len(socks)
    # Others are still served while they sit there.
    pings = [comun.proxy(PUERTO, {"action": "ping"}, espera=15).estado for _ in range(20)]
    consulta = comun.proxy(PUERTO, {"action": "scalar", "token": TOKEN,
                                    "queries": [{"Query": "SELECT COUNT(*) FROM inventario"}]}).estado
    # The head deadline closes them (30 s after they were accepted).
    abiertas_en = time.time() - t0
    cierres = []
    limite = t0 + 90
    for s in socks:
        s.settimeout(max(0.1, limite - time.time()))
        try:
            if s.recv(1) == b"":
                cierres.append(time.time() - t0)
        except (socket.timeout, OSError):
            pass
        s.close()
    bien = abiertas == n and all(p == 200 for p in pings) and consulta == 200 and len(cierres) == n
    return bien, ("%d abiertas en %.1f s (%d errores), 20 pings %s, consulta %d, %d cerradas por el "
                  "servidor, la última a los %.0f s" % (
                      abiertas, abiertas_en, errores, "200" if all(p == 200 for p in pings) else pings,
                      consulta, len(cierres), max(cierres or [0])))


def anidado():
    """Each case: (name, path, body, statuses besides 4xx that the bridge
    specifies for it). A "queries" member that is not a list of objects is
    no query at all ("[]" / "0"); a parameter that is an array is the
    query action's conversion error (500, "Cannot convert data from array
    value"); /mcp answers every JSON-RPC error with 200."""
    vistos = []
    bien = True
    n = 100000
    t = TOKEN.encode()
    cuerpos = [
        ("/proxy [", "/proxy", b"[" * n + b"]" * n, ()),
        ("/proxy {", "/proxy", b'{"a":' * n + b"1" + b"}" * n, ()),
        ("/proxy sin cerrar", "/proxy", b"[" * n, ()),
        ("/proxy en queries", "/proxy", b'{"action":"query","token":"' + t +
         b'","queries":' + b"[" * n + b"]" * n + b"}", (200,)),
        ("/proxy en Parameters", "/proxy", b'{"action":"query","token":"' + t +
         b'","queries":[{"Query":"SELECT @a","Parameters":{"a":' + b"[" * n + b"]" * n + b"}}]}", (500,)),
        ("/proxy crear_pedido", "/proxy", b'{"action":"crear_pedido","token":"' + t +
         b'","items":' + b"[" * n + b"]" * n + b"}", ()),
        ("/proxy transaction", "/proxy", b'{"action":"transaction","token":"' + t +
         b'","queries":[' + b"[" * n + b"]" * n + b"]}", (200,)),
        ("/mcp", "/mcp", b'{"jsonrpc":"2.0","id":1,"method":"tools/call","params":' +
         b"[" * n + b"]" * n + b"}", (200,)),
        ("/mcp en arguments", "/mcp", b'{"jsonrpc":"2.0","id":1,"method":"tools/call","params":'
         b'{"name":"consultar_sql","arguments":{"sql":' + b"[" * n + b"]" * n + b"}}}", (200,)),
    ]
    for nombre, ruta, c, permitidos in cuerpos:
        r = comun.enviar_crudo(PUERTO, con_cuerpo(c, ruta), 40)
        vistos.append("%s: %s %s" % (nombre, resultado(r), r.cuerpo[:60].decode("utf-8", "replace")))
        bien = bien and aceptable(r, permitidos)
    return bien, "; ".join(vistos)


def utf8_y_nul():
    casos = [
        ("cadena inválida", con_cuerpo(b'{"action":"ping","x":"\xff\xfe\xc3"}'), (200,)),
        ("acción inválida", con_cuerpo(b'{"action":"\xc0\x80"}'), ()),
        ("consulta inválida", con_cuerpo(b'{"action":"query","token":"' + TOKEN.encode() +
                                          b'","queries":[{"Query":"SELECT \'\xed\xa0\x80\'"}]}'), ()),
        ("mcp inválido", con_cuerpo(b'{"jsonrpc":"2.0","id":1,"method":"ping\xff"}', "/mcp"), (200,)),
        # The JSON parser takes a NUL byte for the end of the text.
        ("NUL tras el cuerpo", con_cuerpo(b'{"action":"ping"}\x00\x00basura'), (200,)),
        ("NUL en una cadena", con_cuerpo(b'{"action":"pi\x00ng"}'), ()),
        ("NUL escapado en SQL", con_cuerpo(b'{"action":"query","token":"' + TOKEN.encode() +
                                            b'","queries":[{"Query":"SELECT 1\\u0000; DROP TABLE soak"}]}'), (200,)),
        ("NUL en la ruta", b"GET /\x00x HTTP/1.1\r\nHost: a\r\n\r\n", (200,)),
        ("NUL en una cabecera", cabeza("GET", "/") + b"X-A: a\x00b\r\n\r\n", (200,)),
        ("UTF-8 inválido en la ruta", b"GET /\xff\xfe HTTP/1.1\r\nHost: a\r\n\r\n", (200,)),
        ("UTF-8 inválido en Origin", cabeza(ruta="/mcp") + b"Origin: http://\xff\xfe\r\n"
         b"Content-Length: 2\r\n\r\n{}", ()),
    ]
    vistos = []
    bien = True
    for nombre, datos, permitidos in casos:
        r = comun.enviar_crudo(PUERTO, datos, 40)
        vistos.append("%s: %s" % (nombre, resultado(r)))
        bien = bien and aceptable(r, permitidos)
    return bien, "; ".join(vistos)


def numeros_enormes():
    t = TOKEN.encode()
    casos = [
        ("1e999999 como parámetro", b'{"action":"query","token":"' + t +
         b'","queries":[{"Query":"SELECT @n","Parameters":{"n":1e999999}}]}'),
        ("entero de 400 cifras", b'{"action":"query","token":"' + t +
         b'","queries":[{"Query":"SELECT @n","Parameters":{"n":' + b"9" * 400 + b"}}]}"),
        ("-1e400 en cantidad", b'{"action":"crear_pedido","token":"' + t +
         b'","items":[{"codigo":"001","cantidad":-1e400}]}'),
        ("1e308 en cantidad", b'{"action":"crear_pedido","token":"' + t +
         b'","items":[{"codigo":"001","cantidad":1e308,"valor":1e308}]}'),
        ("acción numérica", b'{"action":123456789012345678901234567890}'),
        ("Content-Length con ceros", None),
    ]
    vistos = []
    bien = True
    for nombre, c in casos:
        if c is None:
            datos = cabeza() + b"Content-Length: 00000000000000000000017\r\n\r\n{\"action\":\"ping\"}"
            permitidos = (200,)
        else:
            datos = con_cuerpo(c)
            permitidos = (200,) if "parámetro" in nombre or "cifras" in nombre else ()
        r = comun.enviar_crudo(PUERTO, datos, 40)
        vistos.append("%s: %s" % (nombre, resultado(r)))
        bien = bien and aceptable(r, permitidos)
    mcp = [
        b'{"jsonrpc":"2.0","id":1e999,"method":"ping"}',
        b'{"jsonrpc":"2.0","id":' + b"9" * 400 + b',"method":"ping"}',
        b'{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"documentos",'
        b'"arguments":{"tipo":"salidas","limite":1e308,"offset":-1e308}}}',
        b'{"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"bajo_minimo",'
        b'"arguments":{"umbral":1e308}}}',
    ]
    for c in mcp:
        r = comun.enviar_crudo(PUERTO, con_cuerpo(c, "/mcp"), 40)
        vistos.append("mcp: %s" % resultado(r))
        bien = bien and aceptable(r, (200,))
    return bien, "; ".join(vistos)


def encadenadas():
    una = con_cuerpo(b'{"action":"ping"}')
    r = comun.enviar_crudo(PUERTO, una * 50, 40)
    respuestas = r.crudo.count(b"HTTP/1.1 ")
    # One answer (Connection: close), the rest ignored.
    return r.estado == 200 and respuestas == 1, "50 peticiones en un envío: %d respuesta(s), %s" % (
        respuestas, resultado(r))


def troceadas():
    base = cabeza() + b"Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
    casos = [
        ("válido", base + b"5\r\n{\"act\r\nC\r\nion\":\"ping\"}\r\n0\r\n\r\n", (200,)),
        ("tamaño no hexadecimal", base + b"zz\r\nabc\r\n0\r\n\r\n", ()),
        ("tamaño desbordado", base + b"ffffffffffffffffffff\r\nabc\r\n0\r\n\r\n", ()),
        ("trozo mayor que el límite", base + b"80000000\r\nabc", ()),
        ("sin trozo final", base + b"5\r\n{\"act\r\n", ()),
        ("con Content-Length también", cabeza() + b"Content-Length: 4\r\nTransfer-Encoding: chunked"
         b"\r\n\r\n5\r\n{\"act\r\n0\r\n\r\n", ()),
        ("extensión y trailer", base + b"11;x=y\r\n{\"action\":\"ping\"}\r\n0\r\nX-T: 1\r\n\r\n", (200,)),
        ("un millón de trozos de 1 byte", None, ()),
    ]
    vistos = []
    bien = True
    for nombre, datos, permitidos in casos:
        if datos is None:
            relleno = b'{"action":"ping","x":"' + b"a" * 999970 + b'"}'
            datos = base + b"".join(b"1\r\n" + relleno[i:i + 1] + b"\r\n" for i in range(len(relleno))) + b"0\r\n\r\n"
            permitidos = (200,)
        t0 = time.time()
        r = comun.enviar_crudo(PUERTO, datos, 40)
        vistos.append("%s: %s (%.1f s)" % (nombre, resultado(r), time.time() - t0))
        bien = bien and aceptable(r, permitidos)
    return bien, "; ".join(vistos)


# ---- connection floods, hostile bodies and slow bodies ----

MEDIA_CABEZA = cabeza() + b"Content-Type: application/json\r\n"  # no blank line: never complete
PING = b'{"action":"ping"}'


def ping(puerto, espera=15):
    try:
        return comun.proxy(puerto, {"action": "ping"}, espera=espera).estado
    except OSError:
        return 0


def abierta(s):
    """True while the server keeps `s` open: nothing to read and no close."""
    s.setblocking(False)
    try:
        return s.recv(1, socket.MSG_PEEK) != b""
    except BlockingIOError:
        return True
    except OSError:
        return False
    finally:
        s.setblocking(True)


def inundar(puerto, n, cada):
    """n connections that send half a request head and stay, as fast as they
    open; a ping every `cada` of them. Then counts what the server still
    holds, lets them all go and pings again."""
    socks, errores, durante, max_ms = [], 0, [], 0
    t0 = time.time()
    for i in range(n):
        try:
            s = socket.create_connection(("127.0.0.1", puerto), timeout=10)
            s.sendall(MEDIA_CABEZA)
            socks.append(s)
        except OSError:
            errores += 1
        if (i + 1) % cada == 0:
            t = time.time()
            durante.append(ping(puerto))
            max_ms = max(max_ms, int((time.time() - t) * 1000))
    segundos = time.time() - t0
    # Connections being closed to make room finish within moments.
    time.sleep(2)
    mantenidas = sum(1 for s in socks if abierta(s))
    for s in socks:
        s.close()
    despues = [ping(puerto) for _ in range(20)]
    return {"abiertas": len(socks), "errores": errores, "segundos": round(segundos, 1),
            "mantenidas": mantenidas, "cerradas": len(socks) - mantenidas,
            "pings_durante": len(durante), "pings_durante_bien": durante.count(200),
            "ping_max_ms": max_ms, "pings_despues_bien": despues.count(200)}


def texto_inundacion(d):
    return ("%d medias cabeceras abiertas en %.1f s (%d errores); el servidor mantiene %d y cerró %d; "
            "pings durante %d/%d (máx %d ms), después %d/20" % (
                d["abiertas"], d["segundos"], d["errores"], d["mantenidas"], d["cerradas"],
                d["pings_durante_bien"], d["pings_durante"], d["ping_max_ms"], d["pings_despues_bien"]))


FIGURAS = {}


def inundacion():
    """3,000 half heads against the server (its cap is 1,024 where the
    descriptor limit allows): the oldest are closed to make room."""
    d = inundar(PUERTO, 3000, 100)
    FIGURAS["inundacion"] = d
    bien = d["pings_durante_bien"] == d["pings_durante"] and d["pings_despues_bien"] == 20
    return bien, texto_inundacion(d)


def inundacion_limite_bajo(exe):
    """The same against a server started with 256 descriptors (a cap of 21):
    before the cap, some 60 of them ended its accept loop for good."""
    def f():
        srv = comun.Servidor(exe=exe, mcp=False)
        try:
            srv.iniciar(descriptores=256)
            d = inundar(srv.puerto, 600, 25)
            d["hilos"] = srv.rss_kib()["Threads"]
            d["vivo"] = srv.vivo()
            FIGURAS["inundacion_256"] = d
            bien = (d["vivo"] and d["pings_durante_bien"] == d["pings_durante"]
                    and d["pings_despues_bien"] == 20)
            return bien, texto_inundacion(d) + "; servidor vivo: %s" % d["vivo"]
        finally:
            srv.cerrar()
    return f


def enviar_troceado(puerto, total, relleno=b"a", prefijo=b"", sufijo=b"", trozo=1 << 20):
    """A chunked body of `total` payload bytes; stops sending when the server
    closes. The answer, the bytes sent and the seconds taken."""
    s = socket.create_connection(("127.0.0.1", puerto), timeout=120)
    t0 = time.time()
    enviado = 0
    try:
        s.sendall(cabeza() + b"Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n")
        pieza = relleno * trozo
        partes = [prefijo] if prefijo else []
        try:
            for p in partes:
                s.sendall(b"%x\r\n%s\r\n" % (len(p), p))
                enviado += len(p)
            while enviado < total - len(sufijo):
                n = min(trozo, total - len(sufijo) - enviado)
                s.sendall(b"%x\r\n" % n + pieza[:n] + b"\r\n")
                enviado += n
            if sufijo:
                s.sendall(b"%x\r\n%s\r\n" % (len(sufijo), sufijo))
                enviado += len(sufijo)
            s.sendall(b"0\r\n\r\n")
        except OSError:
            pass  # the server answered early and closed
        r = comun.analizar(comun.leer_hasta_cierre(s, 60))
    finally:
        s.close()
    return r, enviado, time.time() - t0


def con_pico(srv, f):
    """Runs f() with the server's peak resident size started afresh; returns
    f's result and that peak in KiB."""
    antes = srv.rss_kib()["VmRSS"]
    srv.reiniciar_pico()
    res = f()
    return res, antes, srv.rss_kib()["VmHWM"]


def troceado_grande_sin_token(srv):
    """200 MiB of chunked JSON with no token: refused only once parsed."""
    def f():
        total = 200 << 20
        (r, enviado, seg), antes, pico = con_pico(srv, lambda: enviar_troceado(
            PUERTO, total, prefijo=b'{"action":"query","x":"', sufijo=b'"}'))
        FIGURAS["troceado_200MiB"] = {"estado": r.estado, "rss_antes_kib": antes, "pico_kib": pico}
        return r.estado == 401, "%s tras %d MiB en %.1f s; RSS antes %d KiB, pico %d KiB (%.1f veces el cuerpo)" % (
            resultado(r), enviado >> 20, seg, antes, pico, pico * 1024.0 / total)
    return f


def presupuesto_troceado(srv):
    """Three chunked bodies of 700 MiB at once (2.1 GiB against the 2 GiB
    budget of bodies in flight): the one that runs past it gets 503."""
    def f():
        def tres():
            res = [None] * 3

            def uno(i):
                res[i] = enviar_troceado(PUERTO, 700 << 20, relleno=b"x")
            hilos = [threading.Thread(target=uno, args=(i,)) for i in range(3)]
            for h in hilos:
                h.start()
            for h in hilos:
                h.join(300)
            return res
        res, antes, pico = con_pico(srv, tres)
        estados = sorted(r[0].estado for r in res if r)
        FIGURAS["presupuesto_3x700MiB"] = {"estados": estados, "rss_antes_kib": antes, "pico_kib": pico}
        bien = len(estados) == 3 and 503 in estados and all(e in (400, 503) for e in estados)
        return bien, "respuestas %s (%s MiB enviados); RSS antes %d KiB, pico %d KiB" % (
            estados, "/".join(str(r[1] >> 20) for r in res if r), antes, pico)
    return f


def lentos_de_1gib():
    """Two peers declare 1 GiB and send a byte every 25 s: they hold none of
    the budget (only bytes received count) and the rate rule closes them at
    60 s; meanwhile a 100 MiB body is served."""
    fin = {}

    def lento(i):
        s = socket.create_connection(("127.0.0.1", PUERTO), timeout=5)
        t0 = time.time()
        try:
            s.sendall(cabeza() + b"Content-Length: 1073741824\r\n\r\n")
            while time.time() - t0 < 120:
                s.sendall(b"a")
                s.settimeout(25)
                try:
                    if s.recv(1) == b"":
                        break
                except socket.timeout:
                    pass
            fin[i] = time.time() - t0
        except OSError:
            fin[i] = time.time() - t0
        finally:
            s.close()

    hilos = [threading.Thread(target=lento, args=(i,)) for i in range(2)]
    for h in hilos:
        h.start()
    time.sleep(5)
    grande = b'{"action":"ping","x":"' + b"a" * (100 << 20) + b'"}'
    r = comun.enviar_crudo(PUERTO, con_cuerpo(grande), 60)
    for h in hilos:
        h.join(150)
    cierres = sorted(fin.values())
    bien = r.estado == 200 and len(cierres) == 2 and all(55 <= c <= 75 for c in cierres)
    return bien, "cuerpo de 100 MiB mientras tanto: %s; los dos lentos cerrados a los %s s" % (
        resultado(r), ", ".join("%.0f" % c for c in cierres))


def ritmo_medio():
    """A body that never pauses 30 s but averages 32 KiB/s is closed at 60 s;
    one at 128 KiB/s for 70 s is served."""
    def enviar(bps, segundos):
        total = bps * segundos
        cuerpo = b'{"action":"ping","x":"' + b"a" * (total - 24) + b'"}'
        s = socket.create_connection(("127.0.0.1", PUERTO), timeout=10)
        t0 = time.time()
        try:
            s.sendall(cabeza() + b"Content-Type: application/json\r\nContent-Length: %d\r\n\r\n" % len(cuerpo))
            paso = bps // 10
            for i in range(0, len(cuerpo), paso):
                s.sendall(cuerpo[i:i + paso])
                espera = t0 + (i + paso) / bps - time.time()
                if espera > 0:
                    time.sleep(espera)
            r = comun.analizar(comun.leer_hasta_cierre(s, 30))
        except OSError:
            r = comun.analizar(b"")
        finally:
            s.close()
        return r, time.time() - t0

    lento, t_lento = enviar(32 * 1024, 90)
    bueno, t_bueno = enviar(128 * 1024, 70)
    bien = lento.estado == 0 and 55 <= t_lento <= 70 and bueno.estado == 200
    return bien, "32 KiB/s: %s a los %.0f s; 128 KiB/s durante %.0f s: %s" % (
        resultado(lento), t_lento, t_bueno, resultado(bueno))


# ---- data paths: run last, one after the other ----

def post_origen(ruta, host, origen, cuerpo, tipo="text/plain"):
    datos = ("POST %s HTTP/1.1\r\nHost: %s\r\nOrigin: %s\r\nContent-Type: %s\r\n"
             "Content-Length: %d\r\n\r\n" % (ruta, host, origen, tipo, len(cuerpo))).encode()
    return comun.enviar_crudo(PUERTO, datos + cuerpo, 20)


def rebinding():
    """A page on a name the attacker points at this PC sends Origin == Host."""
    p = PUERTO
    ping = b'{"action":"ping"}'
    guess = b'{"action":"validepass","pass":"x"}'
    mcp = b'{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"listar_tablas"}}'
    casos = [
        ("proxy mismo origen por IP", "/proxy", "127.0.0.1:%d" % p, "http://127.0.0.1:%d" % p, ping,
         "text/plain", 200),
        ("proxy nombre re-enlazado", "/proxy", "evil.example:%d" % p, "http://evil.example:%d" % p,
         guess, "text/plain", 403),
        ("proxy Origin null", "/proxy", "127.0.0.1:%d" % p, "null", guess, "text/plain", 403),
        ("mcp mismo origen por IP", "/mcp", "127.0.0.1:%d" % p, "http://127.0.0.1:%d" % p, mcp,
         "application/json", 200),
        ("mcp nombre re-enlazado", "/mcp", "evil.example:%d" % p, "http://evil.example:%d" % p, mcp,
         "application/json", 403),
    ]
    vistos, bien = [], True
    for nombre, ruta, host, origen, cuerpo, tipo, esperado in casos:
        r = post_origen(ruta, host, origen, cuerpo, tipo)
        vistos.append("%s: %s" % (nombre, resultado(r)))
        bien = bien and r.estado == esperado
    return bien, "; ".join(vistos)


def adivinar(segundos, hilos):
    """Wrong validepass guesses from 127.0.0.1 for `segundos`: answers per second."""
    fin = time.time() + segundos
    cuenta = [0] * hilos
    malos = []

    def uno(i):
        k = 0
        while time.time() < fin:
            r = comun.proxy(PUERTO, {"action": "validepass", "pass": "adivina-%d-%d" % (i, k)}, espera=60)
            k += 1
            if r.estado == 401 and r.cuerpo == b'{"error":"error"}':
                cuenta[i] += 1
            else:
                malos.append(r.estado)

    t0 = time.time()
    hs = [threading.Thread(target=uno, args=(i,)) for i in range(hilos)]
    for h in hs:
        h.start()
    # Once the back-off has engaged, the guesses queued at the stop wait
    # their turns (up to 3 s each): let every one have its answer.
    for h in hs:
        h.join(segundos + 16 * 3 + 10)
    return sum(cuenta) / (time.time() - t0), malos


def adivinanzas():
    """Guesses from 127.0.0.1, then the right password from another PC of the
    office (nothing on record: answered at once) and, once every guesser has
    had its answer, from 127.0.0.1 itself (held one turn, then cleared)."""
    lineas_antes = leer_log().count("Login rechazado desde 127.0.0.1")
    una, m1 = adivinar(10, 1)
    varias, m2 = adivinar(10, 16)
    t0 = time.time()
    otra = comun.proxy(PUERTO, {"action": "validepass", "pass": comun.CLAVE}, espera=20,
                       desde="127.0.0.2")
    otra_ms = (time.time() - t0) * 1000
    t0 = time.time()
    r = comun.proxy(PUERTO, {"action": "validepass", "pass": comun.CLAVE}, espera=20)
    correcta_ms = (time.time() - t0) * 1000
    despues = comun.proxy(PUERTO, {"action": "validepass", "pass": comun.CLAVE}, espera=20)
    lineas = leer_log().count("Login rechazado desde 127.0.0.1") - lineas_antes
    bien = (not m1 and not m2 and otra.estado == 200 and r.estado == 200 and despues.estado == 200
            and una < 2 and varias < 20 and lineas <= 3)
    return bien, ("%.1f adivinanzas/s con 1 cliente, %.1f/s con 16; la clave correcta desde otra"
                  " dirección: %d en %.0f ms, desde la misma: %d en %.0f ms;"
                  " %d línea(s) de registro por %d intentos" % (
                      una, varias, otra.estado, otra_ms, r.estado, correcta_ms, lineas,
                      int(una * 10 + varias * 10)))


def leer_log():
    try:
        with open(SRV.log, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return ""


def registro_forjado():
    """CR LF in an action, 400 URLs of 30 KB, a broken body quoting the password."""
    comun.proxy(PUERTO, {"action": "x\r\n[2024-01-01 00:00:00] Login correcto desde 10.0.0.99"})
    forjada = any(l.split("] ", 1)[-1].startswith("Login correcto desde 10.0.0.99")
                  for l in leer_log().split("\r\n"))
    comun.pedir(PUERTO, "POST", "/proxy", b'{"action":"login","pass":"' + comun.CLAVE.encode()[:-2])
    filtra = comun.CLAVE[:-2] in leer_log()
    tam_antes = os.path.getsize(SRV.log)
    larga = "/proxy?" + "a" * 30000
    for _ in range(400):
        comun.pedir(PUERTO, "POST", larga, b'{"action":"ping"}')
    crecio = os.path.getsize(SRV.log) - tam_antes
    primera = "Servidor escuchando en el puerto" in leer_log()
    bien = not forjada and primera and not filtra and 0 <= crecio < 1024 * 1024
    return bien, ("línea forjada: %s; fragmento de la clave en el registro: %s; 400 URL de 30 KB: "
                  "%+d KiB de registro, primera línea %s" % (
                      "sí" if forjada else "no", "sí" if filtra else "no", crecio // 1024,
                      "conservada" if primera else "PERDIDA (registro rotado)"))


def modos_archivos():
    """Backups and temporaries owner-only; a link at the restore's old name."""
    backs = os.path.join(SRV.dir, "backs")
    zips = [os.path.join(backs, n) for n in os.listdir(backs) if n.endswith(".zip")] if os.path.isdir(backs) else []
    modos = sorted({oct(stat.S_IMODE(os.stat(z).st_mode)) for z in zips})
    carpeta = oct(stat.S_IMODE(os.stat(backs).st_mode)) if os.path.isdir(backs) else "?"
    victima = os.path.join(SRV.dir, "victima")
    with open(victima, "w") as f:
        f.write("intacta")
    enlace = SRV.base + ".nuevo"
    if os.path.lexists(enlace):
        os.remove(enlace)
    os.symlink(victima, enlace)
    copia = os.path.join(SRV.dir, "subida.db")
    con = sqlite3.connect(SRV.base)
    con.execute("VACUUM INTO ?", (copia,))
    con.close()
    with open(copia, "rb") as f:
        b64 = base64.b64encode(f.read()).decode()
    r = comun.proxy(PUERTO, {"action": "restore", "token": TOKEN, "database_base64": b64}, espera=60)
    with open(victima, "rb") as f:
        intacta = f.read() == b"intacta"
    if os.path.lexists(enlace):
        os.remove(enlace)
    os.remove(copia)
    bien = modos == ["0o600"] and carpeta == "0o700" and intacta and b'"success":true' in r.cuerpo
    return bien, "ZIP de respaldo %s, carpeta %s; restauración %s, destino del enlace %s" % (
        ",".join(modos) or "ninguno", carpeta, r.cuerpo[:40].decode("utf-8", "replace"),
        "intacto" if intacta else "SOBRESCRITO")


def consulta_mcp(sql, espera=60):
    r = comun.mcp(PUERTO, "tools/call", {"name": "consultar_sql", "arguments": {"sql": sql, "limite": 500}},
                  espera=espera)
    try:
        res = r.json()["result"]
        return r, res["isError"], res["content"][0]["text"]
    except (ValueError, KeyError, TypeError):
        return r, None, ""


def mcp_limites():
    """zeroblob answers, an endless query whose client hangs up, the deadline."""
    vistos, bien = [], True
    for nombre, sql in [("zeroblob(20000000)", "SELECT zeroblob(20000000) AS b"),
                        ("zeroblob(16000000)", "SELECT zeroblob(16000000) AS b"),
                        ("12 filas de 2 MB", "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c "
                                              "WHERE x < 12) SELECT x, zeroblob(2000000) AS b FROM c")]:
        SRV.reiniciar_pico()
        base = SRV.rss_kib()["VmRSS"]
        t0 = time.time()
        r, error, texto = consulta_mcp(sql)
        pico = SRV.rss_kib()["VmHWM"]
        vistos.append("%s: %s, %d KiB de respuesta en %.1f s, pico +%d MiB (%s)" % (
            nombre, resultado(r), len(r.cuerpo) // 1024, time.time() - t0, (pico - base) // 1024,
            texto[:60]))
        bien = bien and error is True and len(r.cuerpo) < 1024 * 1024
    # An endless query, its client gone after half a second.
    eterna = ("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x < 30000000000) "
              "SELECT max(x) FROM c")
    antes = leer_log().count("MCP 200 desde")
    cuerpo = json.dumps({"jsonrpc": "2.0", "id": 9, "method": "tools/call",
                         "params": {"name": "consultar_sql", "arguments": {"sql": eterna}}}).encode()
    s = socket.create_connection(("127.0.0.1", PUERTO), timeout=10)
    s.sendall(("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
               "Content-Length: %d\r\n\r\n" % len(cuerpo)).encode() + cuerpo)
    time.sleep(0.5)
    s.close()
    t0 = time.time()
    while time.time() - t0 < 60 and leer_log().count("MCP 200 desde") == antes:
        time.sleep(0.1)
    corte = time.time() - t0
    vistos.append("consulta sin fin, cliente ido: terminada %.1f s después" % corte)
    bien = bien and corte < 30
    return bien, "; ".join(vistos)


def texto_mcp():
    """Invalid UTF-8 stored in the database, money amounts, a NUL parameter name."""
    SRV.sql("CREATE TABLE IF NOT EXISTS hostil_texto(t TEXT)")
    con = sqlite3.connect(SRV.base)
    con.execute("INSERT INTO hostil_texto VALUES (CAST(X'6361666509FF' AS TEXT))")
    con.commit()
    con.close()
    r, _, texto = consulta_mcp("SELECT t, 1234567.6 AS importe FROM hostil_texto")
    try:
        json.loads(r.cuerpo.decode("utf-8", "strict"))
        estricto = True
    except (UnicodeDecodeError, ValueError):
        estricto = False
    importe = "1234567.6 }" in texto
    n = comun.pedir(PUERTO, "POST", "/proxy",
                    b'{"action":"query","token":"' + TOKEN.encode() +
                    b'","queries":[{"Query":"SELECT @a AS r","Parameters":{"a\\u0000b":1}}]}')
    nul = n.estado == 500 and b"no encontrado" in n.cuerpo
    bien = estricto and importe and nul
    return bien, "UTF-8 estricto: %s; 1234567.6 %s; nombre con NUL: %s %s" % (
        "sí" if estricto else "no", "exacto" if importe else "con ruido binario",
        resultado(n), n.cuerpo[:80].decode("utf-8", "replace"))


CASOS = [
    ("líneas de petición malformadas", lineas_malformadas),
    ("cabeceras enormes", cabeceras_enormes),
    ("cuerpo sobre el límite", cuerpo_sobre_limite),
    ("cuerpo más corto que Content-Length, luego cierre", cuerpo_corto_cerrado),
    ("anidamiento de 100.000 corchetes", anidado),
    ("UTF-8 inválido y bytes NUL", utf8_y_nul),
    ("números enormes", numeros_enormes),
    ("peticiones encadenadas", encadenadas),
    ("cuerpos troceados", troceadas),
]
# Data paths, one after the other at the end (their own figures).
CASOS_FINALES = [
    ("DNS rebinding (Origin)", rebinding),
    ("registro: líneas forjadas y URL enormes", registro_forjado),
    ("modos de archivo y enlace en .nuevo", modos_archivos),
    ("MCP: texto, importes y nombres con NUL", texto_mcp),
    ("MCP: tiempo y tamaño de consultar_sql", mcp_limites),
    ("adivinanzas de la clave", adivinanzas),
]
# Cases that wait on the server's deadlines run side by side.
CASOS_LARGOS = [
    ("cuerpo más corto que Content-Length, conexión abierta", cuerpo_corto_abierto),
    ("8 emisores lentos (1 byte/s)", lentos),
    ("1.000 conexiones ociosas", ociosas),
    ("dos cuerpos de 1 GiB declarados, 1 byte cada 25 s", lentos_de_1gib),
    ("cuerpos a ritmo medio bajo y bueno", ritmo_medio),
]


def main():
    global PUERTO, TOKEN, SRV
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--exe", default=comun.EXE_DEFECTO)
    ap.add_argument("--json")
    ap.add_argument("--solo-datos", action="store_true",
                    help="only the data-path cases (rebinding, guessing, log, files, MCP)")
    args = ap.parse_args()
    blando, duro = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(duro, 4096), duro))

    srv = comun.Servidor(exe=args.exe)
    SRV = srv
    srv.sql("CREATE TABLE soak(clave TEXT PRIMARY KEY)")
    resultados = []
    try:
        srv.iniciar()
        PUERTO = srv.puerto
        TOKEN = comun.token(PUERTO)
        pid = srv.proc.pid
        rss_antes = srv.rss_kib()
        vigia = Vigia()
        vigia.start()
        t0 = time.time()
        largos = {}

        def correr(nombre, f, destino):
            t = time.time()
            try:
                bien, que = f()
            except Exception as e:  # a case that breaks is a failed case
                bien, que = False, "excepción en el caso: %r" % e
            destino.append({"caso": nombre, "bien": bien, "resultado": que,
                            "segundos": round(time.time() - t, 1)})

        hilos = []
        largos = [] if args.solo_datos else CASOS_LARGOS
        rapidos = [] if args.solo_datos else CASOS
        for nombre, f in largos:
            h = threading.Thread(target=correr, args=(nombre, f, resultados))
            h.start()
            hilos.append(h)
        for nombre, f in rapidos:
            correr(nombre, f, resultados)
        for h in hilos:
            h.join(240)
        # Alone (with the watcher): memory figures and floods, then the data paths.
        solos = [] if args.solo_datos else [
            ("cuerpo troceado de 200 MiB sin token", troceado_grande_sin_token(srv)),
            ("tres cuerpos troceados de 700 MiB", presupuesto_troceado(srv)),
            ("3.000 medias cabeceras", inundacion),
            ("600 medias cabeceras con 256 descriptores", inundacion_limite_bajo(args.exe))]
        for nombre, f in solos + CASOS_FINALES:
            correr(nombre, f, resultados)
        vigia.parar.set()
        vigia.join(15)
        rss_despues = srv.rss_kib()
        vivo = srv.vivo() and srv.proc.pid == pid
        resumen = {
            "segundos": round(time.time() - t0, 1), "casos": resultados,
            "pings_vigia": vigia.ok, "fallos_vigia": vigia.fallos, "ping_max_ms": vigia.max_ms,
            "servidor_vivo": vivo, "rss_kib_antes": rss_antes["VmRSS"],
            "rss_kib_despues": rss_despues["VmRSS"], "rss_kib_pico": rss_despues["VmHWM"],
            "hilos_despues": rss_despues["Threads"], "figuras": FIGURAS,
        }
    finally:
        srv.cerrar()
    for r in resultados:
        print("%-4s %-52s %s" % ("ok" if r["bien"] else "MAL", r["caso"], r["resultado"]))
    print("vigía: %d pings bien, %d fallos, máx %d ms; servidor vivo: %s; RSS KiB %d -> %d (pico %d), hilos %d"
          % (resumen["pings_vigia"], len(resumen["fallos_vigia"]), resumen["ping_max_ms"], vivo,
             resumen["rss_kib_antes"], resumen["rss_kib_despues"], resumen["rss_kib_pico"],
             resumen["hilos_despues"]))
    for f in resumen["fallos_vigia"][:5]:
        print("  ! vigía: " + f)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(resumen, f, indent=1, ensure_ascii=False)
    bien = vivo and not resumen["fallos_vigia"] and all(r["bien"] for r in resultados)
    print("RESULTADO: %s" % ("bien" if bien else "FALLOS"))
    return 0 if bien else 1


if __name__ == "__main__":
    sys.exit(main())
