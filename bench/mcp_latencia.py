#!/usr/bin/env python3
"""Latency of MCP tools/call, tool by tool, at 1 and 16 concurrent clients,
on the demo database and on the 100,000-document fixture (fixture_mcp.py).

  python3 bench/mcp_latencia.py [--bases demo,fixture] [--fixture RUTA]
                                [--segundos 3] [--segundos16 5] [--planes]

For each database: a fresh copy in the work folder, the release
orvanservicio started headless on it with [mcp] Activo=1 (loopback port,
its own ProgramData), then for every tool, with arguments chosen from the
database so each answer is real (the busiest product in kardex, the kit with
most parts, the serial product with most units, the newest sale...):
2 warm-up calls, then calls for --segundos (1 client) and --segundos16
(16 clients) or until the call cap, at least 20 calls per cell, never more
than 4 times the time given. Every answer is checked to end in
"isError" : false. A few extra rows page deep (last page of documentos and
kardex_producto) and search by a word of a product name.

The target on the demo database is checked: every tool but tipos_documento
at p50 <= 5 ms with 1 client. --planes also prints, for the fixture, the
query plan of each tool's SQL and its time run in-process by Python's
sqlite3 (the same libsqlite3 the server loads), to show where the time goes.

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
from pedidos import (RAIZ, Servidor, carga, demo_nueva, leer, pedir, percentil,  # noqa: E402
                     productos_con_precio, salir_con_limpieza)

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
    filas = argumentos(base)
    servidor = Servidor(base, trabajo, mcp=True)
    resultado = {"base": nombre, "tamano_mb": round(os.path.getsize(base) / 1e6, 1),
                 "carga_antes": carga(), "filas": []}
    try:
        servidor.iniciar()
        resultado["inicios"] = comprobar(servidor.puerto, filas)
        for etiqueta, herramienta, args in filas:
            fila = {"etiqueta": etiqueta, "herramienta": herramienta, "args": resumen_args(args)}
            for clientes, segundos, tope, minimo in ((1, a.segundos, 400, 20),
                                                      (16, a.segundos16, 1600, 32)):
                for _ in range(2):
                    llamar(servidor.puerto, 0, herramienta, args)
                lat, fallos, t, tam = celda(servidor.puerto, herramienta, args, clientes,
                                            segundos, tope, minimo)
                fila[clientes] = {"n": len(lat), "p50": percentil(lat, 50),
                                  "p99": percentil(lat, 99), "por_s": len(lat) / t,
                                  "fallos": len(fallos), "primer_fallo": fallos[:1]}
                fila["kb"] = round(tam / 1024, 1)
                print("  %-28s %2d cl: p50 %8.2f ms  p99 %8.2f ms  n %4d  %6.1f/s  fallos %d"
                      % (etiqueta, clientes, fila[clientes]["p50"], fila[clientes]["p99"],
                         len(lat), fila[clientes]["por_s"], len(fallos)), flush=True)
                for f in fallos[:2]:
                    print("      fallo: %s" % f[:200])
            resultado["filas"].append(fila)
    finally:
        servidor.detener()
    resultado["carga_despues"] = carga()
    return resultado


def tabla_markdown(r):
    lineas = ["", "### %s (%.0f MB); load average %s before, %s after" % (
        r["base"], r["tamano_mb"], r["carga_antes"], r["carga_despues"]), "",
        "| tool | arguments | 1 client p50 | p99 | n | 16 clients p50 | p99 | n | calls/s at 16 | answer KB |",
        "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for f in r["filas"]:
        u, d = f[1], f[16]
        fallos = ""
        if u["fallos"] or d["fallos"]:
            fallos = " (%d/%d failed)" % (u["fallos"], d["fallos"])
        lineas.append("| %s | `%s` | %.1f | %.1f | %d | %.1f | %.1f | %d | %.0f | %.1f |%s" % (
            f["etiqueta"], f["args"], u["p50"], u["p99"], u["n"], d["p50"], d["p99"], d["n"],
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


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--bases", default="demo,fixture")
    ap.add_argument("--fixture", default=FIXTURE, help="built by fixture_mcp.py when missing")
    ap.add_argument("--segundos", type=float, default=3.0, help="per tool with 1 client")
    ap.add_argument("--segundos16", type=float, default=5.0, help="per tool with 16 clients")
    ap.add_argument("--trabajo", default="/tmp/orvan-bench/mcp")
    ap.add_argument("--planes", action="store_true", help="plans and SQL times on the fixture")
    ap.add_argument("--json", help="also write the figures to this file")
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
