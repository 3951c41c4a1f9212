#!/usr/bin/env python3
"""Hostile input over real sockets against the release orvanservicio.

Each case sends something broken or abusive; it passes when it ends in a
4xx answer or a closed connection (a few legitimate-but-odd requests, such
as a valid chunked body, must get their normal answer). Meanwhile a
watcher pings the bridge every 200 ms and must always get its answer, and
at the end the server must still be the same process.

  hostil.py                       every case (about 5 minutes; needs ~4 GB of memory)
  hostil.py --json FILE           also keep the figures
"""
import argparse
import json
import os
import resource
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import comun  # noqa: E402

PUERTO = 0
TOKEN = ""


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
# Cases that wait on the server's deadlines run side by side.
CASOS_LARGOS = [
    ("cuerpo más corto que Content-Length, conexión abierta", cuerpo_corto_abierto),
    ("8 emisores lentos (1 byte/s)", lentos),
    ("1.000 conexiones ociosas", ociosas),
    ("dos cuerpos de 1 GiB declarados, 1 byte cada 25 s", lentos_de_1gib),
    ("cuerpos a ritmo medio bajo y bueno", ritmo_medio),
]


def main():
    global PUERTO, TOKEN
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--exe", default=comun.EXE_DEFECTO)
    ap.add_argument("--json")
    args = ap.parse_args()
    blando, duro = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(duro, 4096), duro))

    srv = comun.Servidor(exe=args.exe)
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
        for nombre, f in CASOS_LARGOS:
            h = threading.Thread(target=correr, args=(nombre, f, resultados))
            h.start()
            hilos.append(h)
        for nombre, f in CASOS:
            correr(nombre, f, resultados)
        for h in hilos:
            h.join(240)
        # Alone (with the watcher): memory figures and floods.
        for nombre, f in [("cuerpo troceado de 200 MiB sin token", troceado_grande_sin_token(srv)),
                          ("tres cuerpos troceados de 700 MiB", presupuesto_troceado(srv)),
                          ("3.000 medias cabeceras", inundacion),
                          ("600 medias cabeceras con 256 descriptores",
                           inundacion_limite_bajo(args.exe))]:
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
