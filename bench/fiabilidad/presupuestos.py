#!/usr/bin/env python3
"""The listener's shared limits under attack from one address, against the
release orvanservicio: the body budget, the connection cap and the budget of
unsent answers. The attacker connects from 127.0.0.1; the other clients of
the office from 127.0.0.2, and they must be served throughout.

  cuerpos     two complete heads declaring 1 GiB, a fast start of almost
              1 GiB each, then one byte every 25 s; meanwhile pings and, once
              the budget is held, one 100 MiB body from the other address
              (then one from the attacker's). The rate rule must close the
              trickling peers about 30 s after their fast start (60 s after
              the first byte at the least), however fast it was.
  conexiones  [servidor] MaxConexiones=64; 200 connections with a complete
              head (Content-Length: 100) and a byte every 5 s, reopened as
              soon as the server closes them; pings from the other address.
  respuestas  30 connections ask for SELECT hex(randomblob(8300000)) (about
              16 MB of answer each) and never read it; pings, small queries
              and one such large query read in full from the other address.

For each: the answers other clients got during the attack, and the server's
resident memory before, at its peak (VmHWM) and at the end.

  presupuestos.py                              the three (about 3 min on a quiet machine)
  presupuestos.py --casos respuestas --segundos-respuestas 60
  presupuestos.py --rapido-mib 200             a smaller fast start (less memory)
  presupuestos.py --json FILE                  also keep the figures

Loopback only; every wait is bounded. Needs about 2.5 GB of free memory with
the default fast start.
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

ATACANTE = "127.0.0.1"
OFICINA = "127.0.0.2"
MIB = 1 << 20


def conectar(puerto, origen, espera=10.0, rcvbuf=0):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.settimeout(espera)
    if rcvbuf:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    s.bind((origen, 0))
    s.connect(("127.0.0.1", puerto))
    return s


def pedir_desde(puerto, origen, datos, espera=30.0):
    """Sends raw bytes from `origen` and reads the answer until the close."""
    s = conectar(puerto, origen, espera)
    try:
        try:
            s.sendall(datos)
        except OSError:
            pass  # answered and closed before taking everything: read that answer
        return comun.analizar(comun.leer_hasta_cierre(s, espera))
    finally:
        s.close()


def post(ruta, cuerpo, extra=b""):
    return (b"POST " + ruta.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            b"Content-Type: application/json\r\nContent-Length: " + str(len(cuerpo)).encode() +
            b"\r\n" + extra + b"\r\n" + cuerpo)


PING = post("/proxy", b'{"action":"ping"}')


def consulta(token, sql):
    return post("/proxy", json.dumps({"action": "query", "token": token,
                                      "queries": [{"Query": sql}]}).encode())


class Oficina(threading.Thread):
    """The other clients: a request every `cada` seconds from 127.0.0.2,
    counting answers by status."""

    def __init__(self, puerto, peticion, cada=0.2):
        super().__init__(daemon=True)
        self.puerto, self.peticion, self.cada = puerto, peticion, cada
        self.parar = threading.Event()
        self.estados = {}
        self.max_ms = 0

    def run(self):
        while not self.parar.is_set():
            t = time.time()
            try:
                e = pedir_desde(self.puerto, OFICINA, self.peticion, 15).estado
            except OSError:
                e = 0
            self.max_ms = max(self.max_ms, int((time.time() - t) * 1000))
            self.estados[e] = self.estados.get(e, 0) + 1
            self.parar.wait(self.cada)

    def fin(self):
        self.parar.set()
        self.join(30)
        return {"respuestas": {str(k): v for k, v in sorted(self.estados.items())},
                "max_ms": self.max_ms}


def texto_oficina(nombre, d):
    total = sum(d["respuestas"].values())
    return "%s %d/%d bien (%s; máx %d ms)" % (
        nombre, d["respuestas"].get("200", 0), total,
        ", ".join("%s: %d" % kv for kv in d["respuestas"].items()), d["max_ms"])


class Memoria(threading.Thread):
    """Samples the server's VmRSS every 100 ms; the peak comes from VmHWM."""

    def __init__(self, srv):
        super().__init__(daemon=True)
        self.srv = srv
        self.parar = threading.Event()
        self.antes = srv.rss_kib()["VmRSS"]
        srv.reiniciar_pico()
        self.max_rss = self.antes

    def run(self):
        while not self.parar.is_set():
            try:
                self.max_rss = max(self.max_rss, self.srv.rss_kib()["VmRSS"])
            except OSError:
                return
            self.parar.wait(0.1)

    def fin(self):
        self.parar.set()
        self.join(5)
        time.sleep(1)  # a peer sees its close a moment before the server frees its bytes
        v = self.srv.rss_kib()
        return {"rss_antes_kib": self.antes, "rss_max_kib": self.max_rss,
                "pico_kib": v["VmHWM"], "rss_despues_kib": v["VmRSS"], "hilos": v["Threads"]}


def vigilar(srv, peticion=PING):
    """Starts the memory sampler and the other clients' pings."""
    mem = Memoria(srv)
    mem.start()
    oficina = Oficina(srv.puerto, peticion)
    oficina.start()
    return mem, oficina


def texto_memoria(m):
    return "RSS %d MiB antes, %d MiB máx. (pico %d MiB), %d MiB al final" % (
        m["rss_antes_kib"] >> 10, m["rss_max_kib"] >> 10, m["pico_kib"] >> 10,
        m["rss_despues_kib"] >> 10)


# ---- the body budget ----

def goteo_de_1gib(puerto, rapido, cada, segundos, fin, i):
    """Declares 1 GiB, sends `rapido` bytes at once, then a byte every `cada`
    seconds for at most `segundos` more: when and how the server ended it,
    counted from the first byte and from the end of the fast start."""
    t0 = time.time()
    s = conectar(puerto, ATACANTE, 60)
    estado, t1 = "sigue abierta", None
    try:
        s.sendall(b"POST /proxy HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1073741824\r\n\r\n")
        trozo = b"a" * MIB
        enviado = 0
        while enviado < rapido:
            n = min(MIB, rapido - enviado)
            s.sendall(trozo[:n])
            enviado += n
        t1 = time.time()
        fin[i] = {"rapido_s": round(t1 - t0, 1)}
        while time.time() - t1 < segundos:
            s.settimeout(min(cada, max(0.1, segundos - (time.time() - t1))))
            try:
                d = s.recv(4096)
            except socket.timeout:
                s.sendall(b"a")
                continue
            r = comun.analizar(d)
            estado = str(r.estado) if r.estado else "cerrada sin respuesta"
            break
    except OSError as e:
        estado = "cerrada (%s)" % e.__class__.__name__
    finally:
        s.close()
    fin.setdefault(i, {})
    fin[i].update({"fin": estado, "segundos": round(time.time() - t0, 1),
                   "tras_rapido_s": round(time.time() - t1, 1) if t1 else None})


def cuerpos(srv, args):
    puerto = srv.puerto
    mem, oficina = vigilar(srv)
    fin = {}
    hilos = [threading.Thread(target=goteo_de_1gib,
                              args=(puerto, args.rapido_mib * MIB, 25, args.segundos_cuerpos, fin, i),
                              daemon=True) for i in range(2)]
    for h in hilos:
        h.start()
    # The other address's large body once the budget is held.
    limite = time.time() + 600
    while len(fin) < 2 and time.time() < limite:
        time.sleep(0.2)
    grande = b'{"action":"ping","x":"' + b"a" * (100 * MIB) + b'"}'
    t = time.time()
    otra = pedir_desde(puerto, OFICINA, post("/proxy", grande), 120)
    otra_s = time.time() - t
    misma = pedir_desde(puerto, ATACANTE, post("/proxy", grande), 120)
    for h in hilos:
        h.join(args.segundos_cuerpos + 600)
    d = {"oficina": oficina.fin(), "memoria": mem.fin(),
         "cuerpo_100MiB_otra_direccion": otra.estado, "segundos_100MiB": round(otra_s, 1),
         "cuerpo_100MiB_misma_direccion": misma.estado,
         "goteos": [fin.get(i, {}) for i in range(2)]}
    texto = "%s; 100 MiB desde %s: %s en %.1f s, desde %s: %s; goteos: %s; %s" % (
        texto_oficina("pings", d["oficina"]), OFICINA, otra.estado or "cerrada", otra_s,
        ATACANTE, misma.estado or "cerrada",
        ", ".join("%s a los %s s (%s s tras el arranque rápido de %s s)" % (
            g.get("fin"), g.get("segundos"), g.get("tras_rapido_s"), g.get("rapido_s"))
            for g in d["goteos"]),
        texto_memoria(d["memoria"]))
    return d, texto


# ---- the connection cap ----

CABEZA_COMPLETA = b"POST /proxy HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n\r\n"


def conexiones(srv, args):
    puerto = srv.puerto
    mem, oficina = vigilar(srv)
    goteos, abiertas, cerradas = [], 0, 0
    t0 = time.time()
    proximo = 0.0
    while time.time() - t0 < args.segundos_conexiones:
        # Reopens what the server closed, up to the attack's size.
        while len(goteos) < args.goteos:
            try:
                s = conectar(puerto, ATACANTE, 5)
                s.sendall(CABEZA_COMPLETA + b"a")
                s.setblocking(False)
                goteos.append(s)
                abiertas += 1
            except OSError:
                break
        ahora = time.time()
        enviar = ahora >= proximo
        if enviar:
            proximo = ahora + 5
        vivos = []
        for s in goteos:
            try:
                if s.recv(1) == b"":
                    raise OSError
            except BlockingIOError:
                try:
                    if enviar:
                        s.send(b"a")
                    vivos.append(s)
                    continue
                except OSError:
                    pass
            except OSError:
                pass
            s.close()
            cerradas += 1
        goteos = vivos
        time.sleep(0.1)
    mantenidas = len(goteos)
    for s in goteos:
        s.close()
    d = {"oficina": oficina.fin(), "memoria": mem.fin(), "abiertas": abiertas,
         "cerradas_por_el_servidor": cerradas, "mantenidas_al_final": mantenidas}
    texto = "%s; %d conexiones de goteo abiertas, %d cerradas por el servidor, %d mantenidas; %s" % (
        texto_oficina("pings", d["oficina"]), abiertas, cerradas, mantenidas,
        texto_memoria(d["memoria"]))
    return d, texto


# ---- the budget of unsent answers ----

def respuestas(srv, args):
    puerto = srv.puerto
    token = comun.token(puerto)
    grande = consulta(token, "SELECT hex(randomblob(8300000))")
    t0 = time.time()
    mem, pings = vigilar(srv)
    pequenas = Oficina(puerto, consulta(token, "SELECT COUNT(*) FROM inventario"), 1.0)
    pequenas.start()
    sordas = []
    for _ in range(args.sordas):
        try:
            s = conectar(puerto, ATACANTE, 10, rcvbuf=4096)
            s.sendall(grande)
            sordas.append(s)
        except OSError:
            pass
    time.sleep(min(5, args.segundos_respuestas))
    estados = {}
    for s in sordas:
        try:
            s.settimeout(5)
            e = comun.analizar(s.recv(12, socket.MSG_PEEK) + b"\r\n\r\n").estado
        except OSError:
            e = "sin respuesta aún"
        estados[e] = estados.get(e, 0) + 1
    t = time.time()
    leida = pedir_desde(puerto, OFICINA, grande, 60)
    leida_s = time.time() - t
    while time.time() - t0 < args.segundos_respuestas:
        time.sleep(0.2)
    d = {"pings": pings.fin(), "consultas_pequenas": pequenas.fin(), "memoria": mem.fin(),
         "sordas": {str(k): v for k, v in sorted(estados.items(), key=str)},
         "grande_otra_direccion": leida.estado, "bytes_grande": len(leida.cuerpo),
         "segundos_grande": round(leida_s, 1)}
    for s in sordas:
        s.close()
    texto = "%s; %s; %d lectores que no leen: %s; consulta grande desde %s: %s (%d bytes, %.1f s); %s" % (
        texto_oficina("pings", d["pings"]), texto_oficina("consultas pequeñas", d["consultas_pequenas"]),
        len(sordas), ", ".join("%s: %d" % kv for kv in d["sordas"].items()), OFICINA,
        leida.estado or "cerrada", len(leida.cuerpo), leida_s, texto_memoria(d["memoria"]))
    return d, texto


CASOS = {"cuerpos": cuerpos, "conexiones": conexiones, "respuestas": respuestas}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--exe", default=comun.EXE_DEFECTO)
    ap.add_argument("--json")
    ap.add_argument("--casos", default="cuerpos,conexiones,respuestas")
    ap.add_argument("--rapido-mib", type=int, default=1000,
                    help="the fast start of each trickling 1 GiB body (MiB)")
    ap.add_argument("--segundos-cuerpos", type=int, default=75,
                    help="how long the trickling bodies go on after their fast start")
    ap.add_argument("--segundos-conexiones", type=int, default=20)
    ap.add_argument("--goteos", type=int, default=200)
    ap.add_argument("--segundos-respuestas", type=int, default=20)
    ap.add_argument("--sordas", type=int, default=30)
    args = ap.parse_args()
    args.exe = os.path.abspath(args.exe)  # the server runs in its data folder

    figuras, bien = {}, True
    for nombre in args.casos.split(","):
        srv = comun.Servidor(exe=args.exe, mcp=False)
        if nombre == "conexiones":
            ini = os.path.join(srv.datos, "orvanserver.ini")
            with open(ini, encoding="utf-8") as f:
                texto = f.read()
            with open(ini, "w", encoding="utf-8") as f:
                f.write(texto.replace("[servidor]\n", "[servidor]\nMaxConexiones=64\n", 1))
        try:
            srv.iniciar()
            t = time.time()
            d, texto = CASOS[nombre](srv, args)
            d["segundos"] = round(time.time() - t, 1)
            d["servidor_vivo"] = srv.vivo()
            d["carga"] = os.getloadavg()
            figuras[nombre] = d
            print("%-11s %s; servidor vivo: %s; carga %.1f" % (nombre, texto, srv.vivo(), d["carga"][0]))
            bien = bien and srv.vivo()
        finally:
            srv.cerrar()
    if args.json:
        with open(args.json, "w") as f:
            json.dump(figuras, f, indent=1, ensure_ascii=False)
    return 0 if bien else 1


if __name__ == "__main__":
    sys.exit(main())
