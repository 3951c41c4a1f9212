#!/usr/bin/env python3
"""Soak and fault run against the release orvanservicio.

N clients for S seconds over loopback, each mixing: "query", "transaction"
(two inserts with keys unique to the run), "login", "crear_pedido" on
/proxy, and MCP tool calls on /mcp (read tools and crear_pedido); one more
client downloads the database every few seconds and checks the copy.
Afterwards every acknowledged insert and order must be in the database,
PRAGMA integrity_check must say ok, and every answer must be one the bridge
specifies (a busy error after SQLite's 10 s wait is one of them).

  soak.py                         3 runs of 64 clients x 60 s, one server
  soak.py --matar                 the same, SIGKILL + restart every 15 s
  soak.py --clientes 8 --segundos 10 --ejecuciones 1     a quick try

Prints a summary; --json FILE keeps the figures.
"""
import argparse
import collections
import json
import os
import random
import sqlite3
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import comun  # noqa: E402

CODIGOS = []  # product codes of the demo database, read at start

HERRAMIENTAS = [
    ("listar_bodegas", {}),
    ("buscar_producto", {"texto": "a"}),
    ("bajo_minimo", {}),
    ("tipos_documento", {}),
    ("documentos", {"tipo": "salidas", "limite": 5}),
    ("cartera", {}),
    ("movimientos_caja", {}),
    ("listar_tablas", {}),
    ("describir_tabla", {"tabla": "inventario"}),
    ("consultar_sql", {"sql": "SELECT COUNT(*) AS n FROM soak"}),
]


def es_ocupado(texto):
    return "database is locked" in texto or "database table is locked" in texto


class Registro:
    """Counts per operation and outcome, acknowledged keys and orders,
    samples of unexpected answers. Shared by the client threads."""

    def __init__(self):
        self.mu = threading.Lock()
        self.cuentas = collections.Counter()
        self.claves = set()
        self.pedidos = {}  # documento -> notas (or None for MCP orders)
        self.muestras = []
        self.ocupado_ms = []
        self.descargas = []

    def contar(self, op, resultado, muestra=None):
        with self.mu:
            self.cuentas[(op, resultado)] += 1
            if muestra is not None and len(self.muestras) < 20:
                self.muestras.append("%s %s: %s" % (op, resultado, muestra[:300]))


def texto(r):
    return r.cuerpo.decode("utf-8", "replace")


class Cliente(threading.Thread):
    def __init__(self, n, corrida, servidor, fin, reg, caido):
        super().__init__(daemon=True)
        self.n, self.corrida, self.srv, self.fin, self.reg = n, corrida, servidor, fin, reg
        self.caido = caido
        self.rnd = random.Random(corrida * 1000 + n)
        self.seq = 0
        self.tok = None

    def clave(self):
        self.seq += 1
        return "r%d-c%d-%d" % (self.corrida, self.n, self.seq)

    def run(self):
        ops = ["query", "transaction", "login", "crear_pedido", "mcp", "mcp_pedido"]
        pesos = [30, 30, 5, 10, 20, 5]
        while time.time() < self.fin:
            op = "login" if self.tok is None else self.rnd.choices(ops, pesos)[0]
            t0 = time.time()
            try:
                getattr(self, "op_" + op)(t0)
            except (OSError, ValueError) as e:
                # ValueError: a cut answer (server killed while writing).
                self.reg.contar(op, "conexion_caido" if self.caido.is_set() or not self.srv.vivo()
                                else "conexion", None if self.caido.is_set() else repr(e))
                time.sleep(0.05)

    def ocupado(self, op, t0, r):
        self.reg.contar(op, "ocupado")
        with self.reg.mu:
            self.reg.ocupado_ms.append(int((time.time() - t0) * 1000))

    def op_login(self, t0):
        r = comun.proxy(self.srv.puerto, {"action": "login", "pass": comun.CLAVE})
        if r.estado == 200 and "token" in r.json():
            self.tok = r.json()["token"]
            self.reg.contar("login", "ok")
        elif r.estado == 0 and self.caido.is_set():
            self.reg.contar("login", "conexion_caido")
        else:
            self.reg.contar("login", "inesperada", "%d %s" % (r.estado, texto(r)))

    def op_query(self, t0):
        r = comun.proxy(self.srv.puerto, {
            "action": "query", "token": self.tok,
            "queries": [{"Query": "SELECT codigo, nombre, vrVenta, iva FROM inventario WHERE codigo = @c",
                         "Parameters": {"c": self.rnd.choice(CODIGOS)}}]})
        self.sql_resultado("query", t0, r, lambda c: isinstance(json.loads(c), list))

    def op_transaction(self, t0):
        k = self.clave()
        a, b = k + "-a", k + "-b"  # one transaction: both or neither
        r = comun.proxy(self.srv.puerto, {
            "action": "transaction", "token": self.tok,
            "queries": [{"Query": "INSERT INTO soak(clave, cliente) VALUES (@k, @c)",
                         "Parameters": {"k": a, "c": self.n}},
                        {"Query": "INSERT INTO soak(clave, cliente) VALUES (@k, @c)",
                         "Parameters": {"k": b, "c": self.n}}]})
        if self.sql_resultado("transaction", t0, r, lambda c: c == "2"):
            with self.reg.mu:
                self.reg.claves.update((a, b))

    def sql_resultado(self, op, t0, r, bueno):
        c = texto(r)
        if r.estado == 200:
            try:
                if bueno(c):
                    self.reg.contar(op, "ok")
                    return True
            except ValueError:
                pass
        elif r.estado == 500 and es_ocupado(c):
            self.ocupado(op, t0, r)
            return False
        elif r.estado == 0 and self.caido.is_set():
            self.reg.contar(op, "conexion_caido")
            return False
        self.reg.contar(op, "inesperada", "%d %s" % (r.estado, c))
        return False

    def op_crear_pedido(self, t0):
        notas = "soak " + self.clave()
        r = comun.proxy(self.srv.puerto, {
            "action": "crear_pedido", "token": self.tok, "notas": notas,
            "items": [{"codigo": self.rnd.choice(CODIGOS), "cantidad": self.rnd.randint(1, 5)}]})
        c = texto(r)
        if r.estado == 200:
            doc = json.loads(c).get("documento")
            if doc:
                with self.reg.mu:
                    self.reg.pedidos[doc] = notas
                self.reg.contar("crear_pedido", "ok")
                return
        elif r.estado in (400, 500) and es_ocupado(c):
            return self.ocupado("crear_pedido", t0, r)
        elif r.estado == 0 and self.caido.is_set():
            return self.reg.contar("crear_pedido", "conexion_caido")
        self.reg.contar("crear_pedido", "inesperada", "%d %s" % (r.estado, c))

    def llamar(self, op, t0, nombre, args):
        r = comun.mcp(self.srv.puerto, "tools/call", {"name": nombre, "arguments": args},
                      ident=self.seq)
        if r.estado == 0 and self.caido.is_set():
            self.reg.contar(op, "conexion_caido")
            return None
        if r.estado != 200:
            self.reg.contar(op, "inesperada", "%d %s" % (r.estado, texto(r)))
            return None
        error = r.json().get("error")
        # Order creation lets a lock it could not get within the busy wait
        # through as an exception: JSON-RPC -32603, as the endpoint specifies.
        if isinstance(error, dict) and error.get("code") == -32603 and es_ocupado(error.get("message", "")):
            self.ocupado(op, t0, r)
            return None
        res = r.json().get("result")
        if not isinstance(res, dict):
            self.reg.contar(op, "inesperada", texto(r))
            return None
        t = res["content"][0]["text"]
        if res.get("isError"):
            if es_ocupado(t):
                self.ocupado(op, t0, r)
            else:
                self.reg.contar(op, "inesperada", "%s: %s" % (nombre, t))
            return None
        self.reg.contar(op, "ok")
        return t

    def op_mcp(self, t0):
        self.seq += 1
        nombre, args = self.rnd.choice(HERRAMIENTAS)
        self.llamar("mcp", t0, nombre, args)

    def op_mcp_pedido(self, t0):
        t = self.llamar("mcp_pedido", t0, "crear_pedido", {
            "notas": "mcp " + self.clave(),
            "items": [{"codigo": self.rnd.choice(CODIGOS), "cantidad": 1}]})
        if t is not None:
            doc = json.loads(t[t.index("{"):])["documento"]
            with self.reg.mu:
                self.reg.pedidos[doc] = None


class Descargas(threading.Thread):
    """A download every `cada` seconds: the copy must be a sound SQLite file
    holding every insert acknowledged before the download was asked for."""

    def __init__(self, servidor, fin, reg, caido, cada=5.0):
        super().__init__(daemon=True)
        self.srv, self.fin, self.reg, self.caido, self.cada = servidor, fin, reg, caido, cada

    def run(self):
        tok = None
        while time.time() < self.fin:
            time.sleep(self.cada)
            try:
                if tok is None:
                    tok = comun.token(self.srv.puerto)
                with self.reg.mu:
                    antes = set(self.reg.claves)
                t0 = time.time()
                r = comun.proxy(self.srv.puerto, {"action": "download", "token": tok}, espera=60)
                ms = int((time.time() - t0) * 1000)
            except (OSError, RuntimeError, ValueError) as e:
                self.reg.contar("download", "conexion_caido" if self.caido.is_set() else "conexion",
                                None if self.caido.is_set() else repr(e))
                continue
            if r.estado != 200 or not r.cuerpo.startswith(b"SQLite format 3\x00"):
                if r.estado == 500 and es_ocupado(texto(r)):
                    self.reg.contar("download", "ocupado")
                elif r.estado == 0 and self.caido.is_set():
                    self.reg.contar("download", "conexion_caido")
                else:
                    self.reg.contar("download", "inesperada", "%d %s" % (r.estado, texto(r)[:200]))
                continue
            with tempfile.NamedTemporaryFile(suffix=".db") as f:
                f.write(r.cuerpo)
                f.flush()
                con = sqlite3.connect(f.name)
                integridad = con.execute("PRAGMA integrity_check").fetchone()[0]
                copia = {k for (k,) in con.execute("SELECT clave FROM soak")}
                con.close()
            faltan = len(antes - copia)
            self.reg.descargas.append({"ms": ms, "bytes": len(r.cuerpo), "integridad": integridad,
                                       "faltan": faltan})
            if integridad != "ok" or faltan:
                self.reg.contar("download", "inesperada",
                                "copia: integridad %s, faltan %d" % (integridad, faltan))
            else:
                self.reg.contar("download", "ok")


class Asesino(threading.Thread):
    """SIGKILL the server every `cada` seconds, restart it a second later."""

    def __init__(self, servidor, fin, reg, caido, cada=15.0):
        super().__init__(daemon=True)
        self.srv, self.fin, self.reg, self.caido, self.cada = servidor, fin, reg, caido, cada
        self.muertes = 0

    def run(self):
        while time.time() + self.cada < self.fin:
            time.sleep(self.cada)
            self.caido.set()
            self.srv.matar()
            self.muertes += 1
            time.sleep(1.0)
            self.srv.iniciar()
            time.sleep(1.0)  # answers cut by the kill may still come in
            self.caido.clear()


def verificar(srv, reg):
    con = sqlite3.connect(srv.base, timeout=30)
    try:
        integridad = con.execute("PRAGMA integrity_check").fetchone()[0]
        presentes = {k for (k,) in con.execute("SELECT clave FROM soak")}
        pedidos = dict(con.execute("SELECT documento, notas FROM pedidos"))
    finally:
        con.close()
    faltan_claves = reg.claves - presentes
    # Atomicity: a transaction's two rows are there together or not at all.
    mitades = [k for k in presentes
               if (k[:-2] + ("-b" if k.endswith("-a") else "-a")) not in presentes]
    faltan_pedidos = [d for d, n in reg.pedidos.items()
                      if d not in pedidos or (n is not None and pedidos[d] != n)]
    return {"integridad": integridad, "claves_confirmadas": len(reg.claves),
            "claves_perdidas": len(faltan_claves), "pedidos_confirmados": len(reg.pedidos),
            "pedidos_perdidos": len(faltan_pedidos), "transacciones_partidas": len(mitades),
            "muestra_perdidas": sorted(faltan_claves)[:5] + faltan_pedidos[:5] + mitades[:5]}


def corrida(srv, n, args):
    reg = Registro()
    caido = threading.Event()
    rss_antes = srv.rss_kib()
    fin = time.time() + args.segundos
    hilos = [Cliente(i, n, srv, fin, reg, caido) for i in range(args.clientes)]
    hilos.append(Descargas(srv, fin, reg, caido))
    asesino = Asesino(srv, fin, reg, caido) if args.matar else None
    if asesino:
        hilos.append(asesino)
    t0 = time.time()
    for h in hilos:
        h.start()
    for h in hilos:
        h.join(timeout=args.segundos + 120)
    duracion = time.time() - t0
    time.sleep(2)  # let the server finish what it was doing
    rss_despues = srv.rss_kib()
    res = verificar(srv, reg)
    total = sum(reg.cuentas.values())
    por_op = collections.defaultdict(dict)
    for (op, resultado), k in sorted(reg.cuentas.items()):
        por_op[op][resultado] = k
    res.update({
        "corrida": n, "clientes": args.clientes, "segundos": round(duracion, 1),
        "peticiones": total, "por_segundo": round(total / duracion, 1),
        "por_operacion": por_op,
        "inesperadas": sum(k for (op, r), k in reg.cuentas.items() if r in ("inesperada", "conexion")),
        "ocupado_ms_min": min(reg.ocupado_ms) if reg.ocupado_ms else None,
        "ocupado_ms_max": max(reg.ocupado_ms) if reg.ocupado_ms else None,
        "descargas": len(reg.descargas),
        "descarga_ms_max": max((d["ms"] for d in reg.descargas), default=None),
        "rss_kib_antes": rss_antes["VmRSS"], "rss_kib_despues": rss_despues["VmRSS"],
        "rss_kib_pico": rss_despues["VmHWM"], "hilos_despues": rss_despues["Threads"],
        "muertes": asesino.muertes if asesino else 0,
        "muestras": reg.muestras,
    })
    return res


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--clientes", type=int, default=64)
    ap.add_argument("--segundos", type=float, default=60)
    ap.add_argument("--ejecuciones", type=int, default=3)
    ap.add_argument("--matar", action="store_true", help="SIGKILL and restart every 15 s")
    ap.add_argument("--exe", default=comun.EXE_DEFECTO)
    ap.add_argument("--json", help="write the figures to this file")
    ap.add_argument("--conservar", action="store_true", help="keep the data folder")
    args = ap.parse_args()
    if not (1 <= args.clientes <= 256 and 1 <= args.segundos <= 600 and 1 <= args.ejecuciones <= 5):
        ap.error("limits: 1-256 clients, 1-600 s, 1-5 runs")

    srv = comun.Servidor(exe=args.exe, conservar=args.conservar)
    srv.sql("CREATE TABLE soak(clave TEXT PRIMARY KEY, cliente INTEGER, "
            "creado INTEGER DEFAULT (strftime('%s','now')))")
    CODIGOS.extend(c for (c,) in srv.sql("SELECT codigo FROM inventario WHERE vrVenta > 0 ORDER BY codigo LIMIT 40"))
    resultados = []
    try:
        srv.iniciar()
        for n in range(1, args.ejecuciones + 1):
            r = corrida(srv, n, args)
            resultados.append(r)
            imprimir(r)
        salida_ok = all(r["integridad"] == "ok" and r["claves_perdidas"] == 0 and
                        r["transacciones_partidas"] == 0 and
                        r["pedidos_perdidos"] == 0 and r["inesperadas"] == 0 for r in resultados)
        vivo = srv.vivo()
    finally:
        srv.cerrar()
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"matar": args.matar, "corridas": resultados, "servidor_vivo": vivo}, f, indent=1)
    print("RESULTADO: %s" % ("bien" if salida_ok and vivo else "FALLOS"))
    return 0 if salida_ok and vivo else 1


def imprimir(r):
    print("corrida %d: %d clientes, %.0f s, %d peticiones (%.0f/s), inesperadas %d, "
          "claves %d (perdidas %d, transacciones partidas %d), pedidos %d (perdidos %d), "
          "integridad %s, muertes %d"
          % (r["corrida"], r["clientes"], r["segundos"], r["peticiones"], r["por_segundo"],
             r["inesperadas"], r["claves_confirmadas"], r["claves_perdidas"],
             r["transacciones_partidas"], r["pedidos_confirmados"], r["pedidos_perdidos"],
             r["integridad"], r["muertes"]))
    if r["muestra_perdidas"]:
        print("  ! perdidas o partidas: %s" % r["muestra_perdidas"])
    print("  RSS KiB antes %d, después %d, pico %d; hilos %d; ocupado ms %s..%s; descargas %d (máx %s ms)"
          % (r["rss_kib_antes"], r["rss_kib_despues"], r["rss_kib_pico"], r["hilos_despues"],
             r["ocupado_ms_min"], r["ocupado_ms_max"], r["descargas"], r["descarga_ms_max"]))
    for op, d in r["por_operacion"].items():
        print("  %-13s %s" % (op, ", ".join("%s %d" % kv for kv in d.items())))
    for m in r["muestras"]:
        print("  ! " + m)
    sys.stdout.flush()


if __name__ == "__main__":
    sys.exit(main())
