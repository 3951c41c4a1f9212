#!/usr/bin/env python3
"""Latency of MCP tools/call, tool by tool, at 1 and 16 concurrent clients,
on the demo database and on the 100,000-document fixture (fixture_mcp.py).

  python3 bench/mcp_latencia.py [--bases demo,fixture] [--fixture RUTA]
                                [--segundos 3] [--segundos16 5] [--rondas 3]
                                [--json RUTA] [--planes]

For each database: a fresh copy in the work folder, the release
orvanservicio started headless on it with [mcp] Activo=1 (loopback port,
its own ProgramData), then for every tool, with arguments chosen from the
database so each answer is real (the busiest product in kardex, the kit with
most parts, the serial product with most units, the newest sale...):
2 warm-up calls, then calls for --segundos (1 client) and --segundos16
(16 clients) or until the call cap (400 and 1600), at least 20 and 32
calls, never more than 4 times the time given. The time is split into
--rondas rounds over all the tools. Every answer is checked to end in
"isError" : false. A first row times the method ping (the floor: HTTP, a
thread, the JSON-RPC envelope); a few extra rows page deep (last page of
documentos and kardex_producto), search by a word of a product name, and
name a warehouse (one more connection for the warehouse check).

The target on the demo database is checked: every tool but tipos_documento
at p50 <= 5 ms with 1 client. With --planes the fixture is not timed
through the server: the query plan of each tool's SQL is printed with its
time run in-process by Python's sqlite3 (the same libsqlite3 the server
loads), and the cost of opening one connection, to show where the time goes.

Latencies are measured by the client: connect, request, full answer read.
The server is stopped by PID at the end, also on Ctrl-C.
"""
import argparse
import json
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pedidos import (RAIZ, Servidor, carga, demo_nueva, latencia_fsync, leer, pedir,  # noqa: E402
                     percentil, productos_con_precio, salir_con_limpieza)

FIXTURE = "/tmp/orvan-bench/fixture_mcp.db"
FIN_BIEN = b'"isError" : false } }'
FIN_PING = b'"result" : {} }'
OBJETIVO_MS = 5.0
SIN_OBJETIVO = ("tipos_documento",)  # twelve connections by design


def argumentos(base):
    """(label, tool, arguments) rows: the sixteen tools, then deep pages."""
    def uno(sql, params=()):
        return (leer(base, sql, params) or [(None,)])[0]
    activo = uno("SELECT codigo FROM kardex GROUP BY codigo ORDER BY COUNT(*) DESC, codigo LIMIT 1")[0]
    movs = uno("SELECT COUNT(*) FROM kardex WHERE codigo = ?", (activo,))[0]
    nombre = uno("SELECT nombre FROM inventario WHERE codigo = ?", (activo,))[0]
    serial = uno("SELECT codigo FROM exs_con GROUP BY codigo ORDER BY COUNT(*) DESC, codigo LIMIT 1")[0]
    combo = uno("SELECT combo FROM kits GROUP BY combo ORDER BY COUNT(*) DESC, combo LIMIT 1")[0]
    doc = uno("SELECT documento FROM salidas WHERE documento IN (SELECT docRef FROM salidas_items) "
              "ORDER BY fecha DESC, documento DESC LIMIT 1")[0]
    ventas = uno("SELECT COUNT(*) FROM salidas")[0]
    bodega = uno("SELECT codigo FROM ccostos ORDER BY codigo LIMIT 1")[0]
    productos = productos_con_precio(base)
    pedido = {"notas": "banco mcp", "items": [
        {"codigo": c, "cantidad": 1 + j % 3, "valor": v, "iva": i}
        for j, (c, v, i) in enumerate(productos[:10])]}
    palabra = nombre.split()[0]
    filas = [
        ("ping (no tool: the floor)", None, None),
        ("tipos_documento", "tipos_documento", {}),
        ("documentos", "documentos", {"tipo": "salidas"}),
        ("documento", "documento", {"tipo": "salidas", "numero": doc}),
        ("listar_bodegas", "listar_bodegas", {}),
        ("buscar_producto", "buscar_producto", {"texto": activo}),
        ("bajo_minimo", "bajo_minimo", {}),
        ("combo_componentes", "combo_componentes", {"combo": combo}),
        ("seriales_disponibles", "seriales_disponibles", {"codigo": serial}),
        ("kardex_producto", "kardex_producto", {"codigo": activo}),
        ("cartera", "cartera", {}),
        ("por_pagar", "por_pagar", {}),
        ("movimientos_caja", "movimientos_caja", {}),
        ("listar_tablas", "listar_tablas", {}),
        ("describir_tabla", "describir_tabla", {"tabla": "inventario"}),
        ("crear_pedido", "crear_pedido", pedido),
        ("consultar_sql", "consultar_sql",
         {"sql": "SELECT codigo, nombre FROM inventario ORDER BY codigo", "formato": "csv"}),
        ("documentos, last page", "documentos",
         {"tipo": "salidas", "offset": max(0, ventas - 50)}),
        ("kardex_producto, last page", "kardex_producto",
         {"codigo": activo, "offset": max(0, movs - 100)}),
        ("buscar_producto, a word", "buscar_producto", {"texto": palabra}),
        ("bajo_minimo, one warehouse", "bajo_minimo", {"bodega": bodega}),
    ]
    return filas


def resumen_args(args):
    if args is None:
        return "method ping"
    if "items" in args:
        return "%d items" % len(args["items"])
    texto = json.dumps(args, ensure_ascii=False)
    return texto if len(texto) <= 48 else texto[:45] + "..."


def llamar(puerto, ident, herramienta, args, espera=60.0):
    """tools/call of `herramienta`; the method ping when it is None."""
    if herramienta is None:
        mensaje = {"jsonrpc": "2.0", "id": ident, "method": "ping"}
    else:
        mensaje = {"jsonrpc": "2.0", "id": ident, "method": "tools/call",
                   "params": {"name": herramienta, "arguments": args}}
    cuerpo = json.dumps(mensaje).encode()
    return pedir(puerto, "/mcp", cuerpo, espera,
                 {"Accept": "application/json, text/event-stream"})


def celda(puerto, herramienta, args, clientes, segundos, tope, minimo):
    """Runs one tool at `clientes` concurrency; returns sorted latencies (ms),
    the failures, wall time and the size of the last answer."""
    latencias = []
    fallos = []
    fin_bien = FIN_PING if herramienta is None else FIN_BIEN
    bytes_resp = [0]
    cerrojo = threading.Lock()
    hechas = [0]
    t0 = time.monotonic()

    def seguir():
        with cerrojo:
            t = time.monotonic() - t0
            if hechas[0] >= tope or t >= 4 * segundos or (t >= segundos and hechas[0] >= minimo):
                return False
            hechas[0] += 1
            return True

    def cliente(i):
        n = 0
        while seguir():
            n += 1
            a = time.perf_counter()
            try:
                estado, cuerpo = llamar(puerto, i * 100000 + n, herramienta, args)
            except OSError as e:
                with cerrojo:
                    fallos.append("red: %s" % e)
                continue
            ms = (time.perf_counter() - a) * 1000
            with cerrojo:
                if estado == 200 and cuerpo.rstrip().endswith(fin_bien):
                    latencias.append(ms)
                    bytes_resp[0] = len(cuerpo)
                else:
                    fallos.append("%d %s" % (estado, cuerpo[:300].decode("utf-8", "replace")))

    hilos = [threading.Thread(target=cliente, args=(i,), daemon=True) for i in range(clientes)]
    for h in hilos:
        h.start()
    for h in hilos:
        h.join(4 * segundos + 120)
    return sorted(latencias), fallos, time.monotonic() - t0, bytes_resp[0]


def comprobar(puerto, filas):
    """tools/list names sixteen tools and every row's call gives a real answer."""
    estado, cuerpo = pedir(puerto, "/mcp", json.dumps(
        {"jsonrpc": "2.0", "id": 1, "method": "tools/list"}).encode())
    nombres = [t["name"] for t in json.loads(cuerpo)["result"]["tools"]]
    if len(nombres) != 16:
        sys.exit("tools/list: %d herramientas" % len(nombres))
    faltan = [n for n in nombres if n not in [f[1] for f in filas]]
    if faltan:
        sys.exit("sin argumentos para: %s" % ", ".join(faltan))
    inicios = {}
    for etiqueta, herramienta, args in filas:
        estado, cuerpo = llamar(puerto, 1, herramienta, args)
        r = json.loads(cuerpo)
        if herramienta is None:
            if estado != 200 or r.get("result") != {}:
                sys.exit("ping: %s" % cuerpo[:400])
            inicios[etiqueta] = "{}"
            continue
        if estado != 200 or "result" not in r or r["result"]["isError"]:
            sys.exit("%s %s: %s" % (herramienta, resumen_args(args), cuerpo[:400]))
        inicios[etiqueta] = r["result"]["content"][0]["text"].split("\n")[0][:110]
    return inicios


def medir_base(nombre, base, trabajo, a):
    """Every row at 1 client, then every row at 16. Each level runs in
    --rondas rounds over all the rows, so a burst of load from other work
    on the machine spreads over the tools instead of landing on one."""
    filas = argumentos(base)
    servidor = Servidor(base, trabajo, mcp=True)
    resultado = {"base": nombre, "tamano_mb": round(os.path.getsize(base) / 1e6, 1),
                 "carga_antes": carga(), "fsync_antes": latencia_fsync(trabajo), "filas": []}
    datos = [{"etiqueta": e, "herramienta": h, "args": resumen_args(x)} for e, h, x in filas]
    try:
        servidor.iniciar()
        resultado["inicios"] = comprobar(servidor.puerto, filas)
        for clientes, segundos, tope, minimo in ((1, a.segundos, 400, 20),
                                                  (16, a.segundos16, 1600, 32)):
            r = a.rondas
            acumulado = [{"lat": [], "fallos": [], "t": 0.0, "p50s": []} for _ in filas]
            for ronda in range(r):
                print("  %d client(s), round %d/%d, load %s" % (clientes, ronda + 1, r, carga()),
                      flush=True)
                for (etiqueta, herramienta, args), acc in zip(filas, acumulado):
                    if ronda == 0:
                        for _ in range(2):
                            llamar(servidor.puerto, 0, herramienta, args)
                    lat, fallos, t, tam = celda(servidor.puerto, herramienta, args, clientes,
                                                segundos / r, -(-tope // r), -(-minimo // r))
                    acc["lat"] += lat
                    acc["fallos"] += fallos
                    acc["t"] += t
                    acc["p50s"].append(percentil(lat, 50))
                    acc["kb"] = round(tam / 1024, 1)
                    for f in fallos[:2]:
                        print("      %s failed: %s" % (etiqueta, f[:200]))
            for fila, acc in zip(datos, acumulado):
                lat = sorted(acc["lat"])
                fila[clientes] = {"n": len(lat), "p50": percentil(lat, 50),
                                  "p99": percentil(lat, 99), "por_s": len(lat) / acc["t"],
                                  "fallos": len(acc["fallos"]), "primer_fallo": acc["fallos"][:1],
                                  "p50_rondas": acc["p50s"]}
                fila["kb"] = acc["kb"]
                print("  %-28s %2d cl: p50 %8.2f ms  p99 %8.2f ms  n %4d  %6.1f/s  fallos %d  "
                      "(p50 per round %s)" % (
                          fila["etiqueta"], clientes, fila[clientes]["p50"], fila[clientes]["p99"],
                          len(lat), fila[clientes]["por_s"], len(acc["fallos"]),
                          " / ".join("%.1f" % x for x in acc["p50s"])), flush=True)
    finally:
        servidor.detener()
    resultado["filas"] = datos
    resultado["carga_despues"] = carga()
    resultado["fsync_despues"] = latencia_fsync(trabajo)
    return resultado


def tabla_markdown(r):
    lineas = ["", "### %s (%.0f MB)" % (r["base"], r["tamano_mb"]), "",
              "Load average %s before, %s after; fdatasync of 4 KiB %.1f ms before, %.1f ms after."
              % (r["carga_antes"], r["carga_despues"], r["fsync_antes"], r["fsync_despues"]), "",
        "| tool | arguments | 1 client p50 | p99 | n | p50 per round | 16 clients p50 | p99 | n "
        "| calls/s at 16 | answer KB |",
        "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for f in r["filas"]:
        u, d = f[1], f[16]
        fallos = ""
        if u["fallos"] or d["fallos"]:
            fallos = " (%d/%d failed)" % (u["fallos"], d["fallos"])
        lineas.append("| %s | `%s` | %.1f | %.1f | %d | %s | %.1f | %.1f | %d | %.0f | %.1f |%s" % (
            f["etiqueta"], f["args"], u["p50"], u["p99"], u["n"],
            " / ".join("%.1f" % x for x in u["p50_rondas"]), d["p50"], d["p99"], d["n"],
            d["por_s"], f["kb"], fallos))
    return "\n".join(lineas)


def objetivo(r):
    """Tools of the table (not the extra rows) above the target."""
    malas = []
    for f in r["filas"]:
        if f["etiqueta"] != f["herramienta"] or f["herramienta"] in SIN_OBJETIVO:
            continue
        if not f[1]["p50"] <= OBJETIVO_MS:
            malas.append("%s %.1f ms" % (f["herramienta"], f[1]["p50"]))
    return malas


# ---- Where the time goes: each tool's SQL run in-process ----

def consultas(filas):
    """(tool, what, sql, params) of the statements the tools run, built as
    the tools build them for the arguments of the table."""
    args = {e: a for e, _, a in filas}
    doc = args["documento"]["numero"]
    activo = args["kardex_producto"]["codigo"]
    ultima = args["documentos, last page"]["offset"]
    ultima_k = args["kardex_producto, last page"]["offset"]
    docs = ("SELECT documento, docRef, fecha, estado, tercero1, tercero1name, subTotal, descuento, "
            "impuesto, totalFactura, modoPago, notas FROM salidas WHERE 1=1")
    bajo = ("SELECT e.cCostos AS bodega, i.codigo, i.nombre, i.marca, e.exs AS existencia, "
            "i.stockMin, e.uBodega, e.uFila, e.uColumna, e.uNivel FROM exs e JOIN inventario i "
            "ON i.codigo = e.codigo WHERE e.exs < i.stockMin AND e.exs > 0 ")
    ser = ("SELECT c.cCostos AS bodega, c.codigo, c.s1, c.s2, c.s3, e.uBodega, e.uFila, "
           "e.uColumna, e.uNivel FROM exs_con c LEFT JOIN exs e ON e.id = c.idExs "
           "WHERE c.codigo = @codigo")
    kar = ("SELECT k.fecha, k.cCostos AS bodega, k.concepto, k.tercero, k.entra, k.sale, k.saldo, "
           "k.precio, k.s1, k.s2, k.s3 FROM kardex k WHERE k.codigo = @codigo")
    car = ("SELECT c.tercero1 AS codigo, c.tercero1name AS tercero, COUNT(*) AS documentos, "
           "SUM(c.vrTotal) AS total, SUM(c.vrCancelado) AS abonado, SUM(c.vrTotal - c.vrCancelado) "
           "AS saldo FROM %s c WHERE c.estado IN ('ABIERTA', 'PARCIAL') "
           "GROUP BY c.tercero1, c.tercero1name")
    caja = ("SELECT c.fecha, c.tipo, c.concepto, c.tercero1name AS tercero, c.documento, c.entra, "
            "c.sale, c.saldo FROM caja c WHERE 1=1")
    busca = ("SELECT i.codigo, i.nombre, i.marca, i.grupo, i.usaSerial, i.stockMin, e.cCostos AS "
             "bodega, IFNULL(e.exs, 0) AS existencia, e.uBodega, e.uFila, e.uColumna, e.uNivel "
             "FROM inventario i LEFT JOIN exs e ON e.codigo = i.codigo WHERE (i.codigo = @t OR "
             "i.nombre LIKE @like OR i.marca LIKE @like) ORDER BY (i.codigo = @t) DESC, i.nombre "
             "LIMIT 40")
    c = [("tipos_documento", "12 counts", ";".join(
        "SELECT COUNT(*) AS n FROM " + t for t in
        ("salidas", "compras", "cotizac", "cotizav", "pedidos", "consumos", "traslados",
         "mermas", "devoluciones", "consignaciones", "reintegros", "produccion")), {}),
         ("documentos", "count", "SELECT COUNT(*) AS n, IFNULL(SUM(totalFactura), 0) AS suma "
          "FROM (%s)" % docs, {}),
         ("documentos", "page", docs + " ORDER BY fecha DESC, documento DESC LIMIT 50", {}),
         ("documentos", "last page", docs + " ORDER BY fecha DESC, documento DESC LIMIT 50 "
          "OFFSET %d" % ultima, {}),
         ("documento", "header", "SELECT * FROM salidas WHERE documento = @n LIMIT 1", {"n": doc}),
         ("documento", "items", "SELECT * FROM salidas_items WHERE docRef = @n ORDER BY item",
          {"n": doc}),
         ("listar_bodegas", "", "SELECT c.codigo, c.nombre, c.notas, (SELECT COUNT(*) FROM exs e "
          "WHERE e.cCostos = c.codigo AND e.exs > 0) AS productos_con_existencia, (SELECT "
          "IFNULL(SUM(e.exs), 0) FROM exs e WHERE e.cCostos = c.codigo) AS unidades_totales FROM "
          "ccostos c ORDER BY c.codigo", {}),
         ("buscar_producto", "code", busca, {"t": activo, "like": "%" + activo + "%"}),
         ("buscar_producto", "a word", busca, {"t": args["buscar_producto, a word"]["texto"],
                                               "like": "%" + args["buscar_producto, a word"]["texto"] + "%"}),
         ("bajo_minimo", "count", "SELECT COUNT(*) AS n FROM (%s)" % bajo, {}),
         ("bajo_minimo", "page", bajo + "ORDER BY (e.exs - i.stockMin) ASC, i.nombre LIMIT 100", {}),
         ("combo_componentes", "", "SELECT k.codigo, i.nombre, k.qty AS cantidad_por_combo, "
          "IFNULL(e.exs, 0) AS existencia, CAST(IFNULL(e.exs, 0) / k.qty AS INTEGER) AS "
          "combos_posibles FROM kits k LEFT JOIN inventario i ON i.codigo = k.codigo LEFT JOIN exs "
          "e ON e.codigo = k.codigo WHERE k.combo = @combo ORDER BY combos_posibles ASC, k.codigo",
          {"combo": args["combo_componentes"]["combo"]}),
         ("seriales_disponibles", "count", "SELECT COUNT(*) AS n FROM (%s)" % ser,
          {"codigo": args["seriales_disponibles"]["codigo"]}),
         ("seriales_disponibles", "page", ser + " ORDER BY c.cCostos, c.s1 LIMIT 300",
          {"codigo": args["seriales_disponibles"]["codigo"]}),
         ("kardex_producto", "count", "SELECT COUNT(*) AS n, IFNULL(SUM(entra), 0) AS entra, "
          "IFNULL(SUM(sale), 0) AS sale FROM (%s)" % kar, {"codigo": activo}),
         ("kardex_producto", "page", kar + " ORDER BY k.fecha DESC, k.id DESC LIMIT 100",
          {"codigo": activo}),
         ("kardex_producto", "last page", kar + " ORDER BY k.fecha DESC, k.id DESC LIMIT 100 "
          "OFFSET %d" % ultima_k, {"codigo": activo}),
         ("cartera", "count", "SELECT COUNT(*) AS n, IFNULL(SUM(saldo), 0) AS suma FROM (%s)"
          % (car % "cxc"), {}),
         ("cartera", "page", car % "cxc" + " ORDER BY saldo DESC LIMIT 100", {}),
         ("por_pagar", "count", "SELECT COUNT(*) AS n, IFNULL(SUM(saldo), 0) AS suma FROM (%s)"
          % (car % "cxp"), {}),
         ("por_pagar", "page", car % "cxp" + " ORDER BY saldo DESC LIMIT 100", {}),
         ("movimientos_caja", "count", "SELECT COUNT(*) AS n, IFNULL(SUM(entra), 0) AS e, "
          "IFNULL(SUM(sale), 0) AS s FROM (%s)" % caja, {}),
         ("movimientos_caja", "page", caja + " ORDER BY c.fecha DESC, c.id DESC LIMIT 200", {}),
         ("listar_tablas", "", "SELECT name AS tabla FROM sqlite_master WHERE type = 'table' AND "
          "name NOT LIKE 'sqlite_%' ORDER BY name", {}),
         ("describir_tabla", "", "SELECT cid, name AS columna, type AS tipo, [notnull] AS no_nulo, "
          "dflt_value AS defecto, pk FROM pragma_table_info(@t)", {"t": "inventario"}),
         ("consultar_sql", "", args["consultar_sql"]["sql"] + " LIMIT 100", {}),
         ]
    return c


def planes(base, filas, repeticiones=5):
    """Plan and in-process median time of every statement; also the cost
    of one connection (open, query_only, first prepare, close)."""
    def conectar():
        con = sqlite3.connect("file:%s?mode=rw" % base, uri=True, isolation_level=None)
        con.execute("PRAGMA query_only=ON")
        return con

    tiempos = []
    for _ in range(20):
        a = time.perf_counter()
        con = conectar()
        con.execute("SELECT nombre FROM ccostos WHERE codigo = '01'").fetchall()
        con.close()
        tiempos.append((time.perf_counter() - a) * 1000)
    print("\none connection (open, query_only, schema read, one point query, close): "
          "median %.2f ms" % statistics.median(tiempos))
    con = conectar()
    try:
        for herramienta, que, sql, params in consultas(filas):
            ms = []
            filas_n = 0
            for _ in range(repeticiones):
                a = time.perf_counter()
                for s in sql.split(";"):
                    filas_n = len(con.execute(s, params).fetchall())
                ms.append((time.perf_counter() - a) * 1000)
            plan = [r[3] for r in con.execute("EXPLAIN QUERY PLAN " + sql.split(";")[0], params)]
            print("\n%s %s: %.2f ms (median of %d, %d rows)" % (herramienta, que,
                                                               statistics.median(ms),
                                                               repeticiones, filas_n))
            for p in plan:
                print("    " + p)
    finally:
        con.close()


# ---- Where the time goes inside the server: callgrind ----

# Inclusive cost of these, as shares of everything ProcesarMcp ran.
PARTES_CALLGRIND = [
    ("sqlite3_step", "SQLite executing (sqlite3_step)"),
    ("sqlite3_prepare_v2", "SQLite compiling (sqlite3_prepare_v2)"),
    ("sqlite3InitOne", "  of which reading the schema (sqlite3InitOne)"),
    ("sqlite3_open_v2", "opening connections (sqlite3_open_v2)"),
    ("sqlite3_close_v2", "closing connections (sqlite3_close_v2)"),
    ("FilaAJson", "rows to JSON values (FilaAJson)"),
    ("EscribirJson", "JSON text (EscribirJson)"),
]


def callgrind(base, trabajo, etiquetas, llamadas=3):
    """Runs the server under callgrind, collecting only inside ProcesarMcp,
    for `llamadas` calls of each row named; prints where the instructions go."""
    if shutil.which("valgrind") is None:
        sys.exit("falta valgrind (paquete valgrind)")
    filas = {e: (h, x) for e, h, x in argumentos(base)}
    for etiqueta in etiquetas:
        if etiqueta not in filas or filas[etiqueta][0] is None:
            sys.exit("fila desconocida: %s (use una etiqueta de la tabla)" % etiqueta)
        salida = os.path.join(trabajo, "callgrind-%s.out" % etiqueta.replace(" ", "_").replace(",", ""))
        servidor = Servidor(base, trabajo, mcp=True, envoltura=[
            "valgrind", "--tool=callgrind", "--collect-atstart=no",
            "--toggle-collect=*ProcesarMcp*", "--callgrind-out-file=" + salida])
        herramienta, args = filas[etiqueta]
        try:
            servidor.iniciar(espera=120)
            for _ in range(llamadas):
                estado, cuerpo = llamar(servidor.puerto, 1, herramienta, args, espera=600)
                if estado != 200 or not cuerpo.rstrip().endswith(FIN_BIEN):
                    sys.exit("%s: %s" % (etiqueta, cuerpo[:300]))
        finally:
            servidor.detener(espera=120)
        texto = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", salida],
                               capture_output=True, text=True, check=True).stdout
        total = 0
        costes = {}
        for linea in texto.splitlines():
            partes = linea.split()
            if len(partes) < 3 or not partes[0][0].isdigit():
                continue
            ir = int(partes[0].replace(",", ""))
            if "PROGRAM TOTALS" in linea:
                total = ir
                continue
            nombre = linea.split(":", 1)[-1].split("(")[0].split(" [")[0].split("[abi")[0].strip()
            costes[nombre] = max(costes.get(nombre, 0), ir)
        print("\n%s %s: %.1f M instructions per call inside ProcesarMcp"
              % (etiqueta, resumen_args(args), total / llamadas / 1e6))
        for funcion, que in PARTES_CALLGRIND:
            print("  %5.1f%%  %s" % (100.0 * costes.get(funcion, 0) / max(total, 1), que))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--bases", default="demo,fixture")
    ap.add_argument("--fixture", default=FIXTURE, help="built by fixture_mcp.py when missing")
    ap.add_argument("--segundos", type=float, default=3.0, help="per tool with 1 client")
    ap.add_argument("--segundos16", type=float, default=5.0, help="per tool with 16 clients")
    ap.add_argument("--rondas", type=int, default=3, help="rounds the seconds are split into")
    ap.add_argument("--trabajo", default="/tmp/orvan-bench/mcp")
    ap.add_argument("--planes", action="store_true", help="plans and SQL times on the fixture")
    ap.add_argument("--json", help="also write the figures to this file")
    ap.add_argument("--callgrind", metavar="FILAS",
                    help="comma-separated row labels (e.g. bajo_minimo,documentos): run them "
                         "under callgrind on the first of --bases instead of timing")
    a = ap.parse_args()
    salir_con_limpieza()

    resultados = []
    cumplido = True
    for nombre in a.bases.split(","):
        trabajo = os.path.join(a.trabajo, nombre)
        os.makedirs(trabajo, exist_ok=True)
        if nombre == "demo":
            base = demo_nueva(trabajo)
        elif nombre == "fixture":
            if not os.path.exists(a.fixture):
                subprocess.run([sys.executable, os.path.join(RAIZ, "bench", "fixture_mcp.py"),
                                a.fixture], check=True)
            base = os.path.join(trabajo, "kardex.db")
            for sufijo in ("-journal", "-wal", "-shm"):
                if os.path.exists(base + sufijo):
                    os.remove(base + sufijo)
            shutil.copyfile(a.fixture, base)
        else:
            sys.exit("base desconocida: %s (demo o fixture)" % nombre)
        print("== %s: %s" % (nombre, base), flush=True)
        if a.callgrind:
            callgrind(base, trabajo, a.callgrind.split(";") if ";" in a.callgrind
                      else a.callgrind.split(","))
            return
        if a.planes and nombre == "fixture":
            planes(base, argumentos(base))
            continue
        r = medir_base(nombre, base, trabajo, a)
        resultados.append(r)
        print(tabla_markdown(r))
        if nombre == "demo":
            malas = objetivo(r)
            cumplido = not malas
            print("\ntarget (demo, 1 client, p50 <= %.0f ms, all but tipos_documento): %s"
                  % (OBJETIVO_MS, "met" if not malas else "NOT met: " + ", ".join(malas)))
        print("\nfirst line of each answer:")
        for etiqueta, inicio in r["inicios"].items():
            print("  %-28s %s" % (etiqueta, inicio))
    if a.json:
        with open(a.json, "w", encoding="utf-8") as f:
            json.dump(resultados, f, indent=1, ensure_ascii=False)
    sys.exit(0 if cumplido else 1)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(130)
