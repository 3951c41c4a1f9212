#!/usr/bin/env python3
"""Builds the MCP benchmark fixture: the demo schema (data/demo/schema.sql,
with its keys and its indexes on codigo, documento, tercero1 and the date
columns) filled with three years of a mid-sized hardware business.

  python3 bench/fixture_mcp.py <destino.db> [--escala 1.0] [--forzar] [--analyze]

At scale 1 (143 MB): 20,000 products in 4 warehouses (49,270 stock rows in
exs), 103,000 sales documents (salidas) with 257,820 items, 8,000 purchases,
2,500 transfers, quotes, orders and the other document types, 398,532
kardex movements whose running balance ends in exs, 43,260 serial units of
233 serial-numbered products, 1,241 kit parts in 300 kits, 20,205
receivables and 6,001 payables of the credit documents, 69,901 cash
movements and 3,223 third parties. Product popularity follows a Zipf law,
so a few products carry thousands of kardex movements (the busiest one
19,320). Indexes are exactly those of the schema; no ANALYZE.

The output depends only on the scale: one seeded generator, no clock, no
iteration over sets. A file that already exists is left alone unless
--forzar. --analyze runs ANALYZE at the end (a KardexOrvan database has no
sqlite_stat1 unless someone ran it, so the default is without).
"""
import argparse
import bisect
import calendar
import os
import random
import sqlite3
import sys
import time

RAIZ = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
ESQUEMA = os.path.join(RAIZ, "data", "demo", "schema.sql")
SEMILLA = 20241231
INICIO = calendar.timegm((2022, 1, 1, 0, 0, 0))
DIAS = 1096  # 2022-01-01 .. 2024-12-31

BODEGAS = [("01", "Bodega Principal", "Calle 45 # 22-10", "Recibe compras y despacha a sucursales"),
           ("02", "Almacen Norte", "Carrera 15 # 98-40", "Punto de venta del norte"),
           ("03", "Almacen Sur", "Calle 10 Sur # 48-60", "Punto de venta del sur"),
           ("04", "Bodega de Averias", "Calle 45 # 22-10 (mezanine)", "Producto en revision o garantia")]
# Share of the sales per warehouse (04 does not sell).
PESO_VENTA = [("01", 55), ("02", 30), ("03", 15)]

GRUPOS = [("HER", "Herramienta manual", ["Martillo", "Alicate", "Destornillador", "Llave", "Sierra",
                                        "Formon", "Nivel", "Flexometro", "Pinza", "Espatula"]),
          ("ELE", "Herramienta electrica", ["Taladro", "Pulidora", "Sierra circular", "Rotomartillo",
                                            "Lijadora", "Caladora", "Atornillador", "Soldador"]),
          ("FER", "Ferreteria", ["Tornillo", "Chazo", "Tuerca", "Arandela", "Puntilla", "Bisagra",
                                 "Candado", "Cerradura", "Pasador", "Remache"]),
          ("ELC", "Electricos", ["Cable", "Bombillo", "Interruptor", "Toma", "Breaker", "Cinta aislante",
                                 "Tubo conduit", "Caja octagonal", "Reflector", "Extension"]),
          ("CON", "Construccion", ["Cemento", "Arena", "Pegante", "Estuco", "Varilla", "Bloque",
                                   "Malla", "Impermeabilizante", "Teja", "Boquilla"]),
          ("PIN", "Pinturas", ["Pintura", "Esmalte", "Barniz", "Rodillo", "Brocha", "Thinner",
                               "Sellador", "Anticorrosivo"]),
          ("PLO", "Plomeria", ["Tubo PVC", "Codo PVC", "Llave de paso", "Sifon", "Grifo", "Teflon",
                               "Registro", "Manguera", "Flotador", "Union"]),
          ("JAR", "Jardineria", ["Pala", "Rastrillo", "Tijera de podar", "Carretilla", "Manguera de jardin",
                                 "Aspersor", "Machete", "Azadon"]),
          ("SEG", "Seguridad industrial", ["Guantes", "Casco", "Gafas", "Botas", "Tapabocas",
                                           "Arnes", "Chaleco", "Protector auditivo"])]
ATRIBUTOS = ["galvanizado", "inoxidable", "reforzado", "profesional", "economico", "industrial",
             "negro", "blanco", "gris", "amarillo", "de lujo", "compacto", "x12", "x50", "x100",
             "mango fibra", "mango madera", "con estuche", "trifasico", "monofasico"]
MEDIDAS = ["1/4\"", "3/8\"", "1/2\"", "3/4\"", "1\"", "2\"", "6 mm", "8 mm", "10 mm", "12 mm",
           "16 oz", "20 oz", "1 gal", "1/4 gal", "5 m", "10 m", "50 kg", "25 kg", "500 W", "850 W",
           "12 AWG", "14 AWG", "9 W", "15 W", "talla M", "talla L"]
MARCAS = ["Stanley", "Truper", "Bosch", "DeWalt", "Makita", "Black+Decker", "Pretul", "Fixser",
          "Centelsa", "Philips", "3M", "Argos", "Pavco", "Gerfor", "Pintuco", "Sika", "Corona",
          "Grival", "Yale", "Schneider", "Legrand", "Sylvania", "Tramontina", "Irwin", "Klein",
          "Milwaukee", "Einhell", "Skil", "Bellota", "Sodimac"]
NOMBRES = ["Carlos", "Laura", "Andres", "Maria", "Juan", "Paula", "Diego", "Catalina", "Jorge",
           "Natalia", "Luis", "Camila", "Pedro", "Valentina", "Felipe", "Daniela", "Santiago",
           "Alejandra", "Ricardo", "Sofia"]
APELLIDOS = ["Gomez", "Rodriguez", "Martinez", "Lopez", "Garcia", "Perez", "Ramirez", "Sanchez",
             "Restrepo", "Mejia", "Rios", "Castro", "Ortiz", "Vargas", "Moreno", "Jaramillo",
             "Ospina", "Arango", "Zapata", "Cardona"]
EMPRESAS = ["Ferreteria", "Construcciones", "Distribuidora", "Inversiones", "Obras", "Acabados",
            "Electricos", "Montajes", "Servicios", "Suministros"]
LUGARES = ["La Llave", "Andina", "El Progreso", "Del Valle", "Antioquia", "Central", "La 80",
           "El Poblado", "Del Norte", "Caribe", "Integral", "Moderna"]
CIUDADES = ["Medellin", "Envigado", "Itagui", "Bello", "Sabaneta", "Rionegro", "Bogota", "Cali"]

# Document types: table, prefix per warehouse, documents at scale 1, lines
# (min, max), what they do to stock.
TIPOS = [
    ("salidas", {"01": "FV", "02": "FN", "03": "FS"}, 103000, (1, 4), "sale"),
    ("compras", {"01": "FC", "02": "FC", "03": "FC"}, 8000, (4, 12), "entra"),
    ("cotizac", {"01": "COT", "02": "CN", "03": "CS"}, 3000, (1, 6), None),
    ("cotizav", {"01": "CV"}, 500, (2, 8), None),
    ("pedidos", {"01": "PED", "02": "PN", "03": "PS"}, 2000, (1, 6), None),
    ("consumos", {"01": "CI"}, 500, (1, 3), "sale"),
    ("traslados", {"01": "TR"}, 2500, (3, 10), "traslado"),
    ("mermas", {"01": "ME", "02": "MN", "03": "MS"}, 400, (1, 2), "sale"),
    ("devoluciones", {"01": "DV", "02": "DN", "03": "DS"}, 600, (1, 2), "entra"),
    ("consignaciones", {"01": "CG"}, 200, (2, 6), None),
    ("reintegros", {"01": "RI"}, 200, (1, 4), None),
    ("produccion", {"01": "OP"}, 300, (1, 2), None),
]
TEXTO_TIPO = {"salidas": "FACTURA", "compras": "COMPRA", "cotizac": "COTIZACION",
              "cotizav": "COTIZACION", "pedidos": "PEDIDO", "consumos": "CONSUMO",
              "traslados": "TRASLADO", "mermas": "MERMA", "devoluciones": "DEVOLUCION",
              "consignaciones": "CONSIGNACION", "reintegros": "REINTEGRO", "produccion": "PRODUCCION"}
CONCEPTO = {"salidas": "Venta", "compras": "Compra", "consumos": "Consumo interno",
            "mermas": "Merma", "devoluciones": "Devolucion de cliente"}
COLUMNAS_DOC = ("cCostos, tipo, documento, docRef, fecha, fecha2, estado, aprobada, tercero1, "
                "tercero1name, tercero2, tercero2name, modoPago, efectivo, credito, subTotal, "
                "descuento, impuesto, descuentoTT, impuestoTT, totalFactura, notas")
COLUMNAS_ITEM = ("docRef, item, codigo, producto, cantidad, recibidas, iva, totalIva, valor, "
                 "total, subTotal, estado, seriales, notas")


def r2(x):
    """Two decimals, halves away from zero, as order creation rounds."""
    return int(x * 100 + 0.5) / 100 if x >= 0 else int(x * 100 - 0.5) / 100


class Escritor:
    """Buffers rows per table and writes them in batches of executemany."""

    def __init__(self, con):
        self.con = con
        self.filas = {}
        self.sql = {}
        self.cuenta = {}

    def tabla(self, nombre, columnas):
        n = columnas.count(",") + 1
        self.sql[nombre] = "INSERT INTO %s (%s) VALUES (%s)" % (nombre, columnas, ", ".join("?" * n))
        self.filas[nombre] = []
        self.cuenta[nombre] = 0

    def fila(self, nombre, valores):
        lista = self.filas[nombre]
        lista.append(valores)
        if len(lista) >= 20000:
            self.vaciar(nombre)

    def vaciar(self, nombre=None):
        for t in ([nombre] if nombre else list(self.filas)):
            if self.filas[t]:
                self.con.executemany(self.sql[t], self.filas[t])
                self.cuenta[t] += len(self.filas[t])
                self.filas[t] = []


class Generador:
    def __init__(self, escala):
        self.rng = random.Random(SEMILLA)
        self.escala = escala

    def n(self, valor):
        return max(1, int(round(valor * self.escala)))

    def momento(self, dia):
        """A time between 08:00 and 18:00 UTC of the day: the same calendar
        day in every zone from UTC-8 to UTC+5, as the demo data does."""
        return INICIO + dia * 86400 + 8 * 3600 + self.rng.randrange(10 * 3600)

    def terceros(self):
        rng = self.rng
        filas = [("001", "Consumidor Final", "CLIENTE", "222222222222", "", "", "", "Medellin", 0.0),
                 ("002", "Cliente Generico", "CLIENTE", "222222222", "", "", "", "Medellin", 0.0),
                 ("003", "Empleado Generico", "EMPLEADO", "", "", "", "", "Medellin", 0.0)]
        self.clientes = []
        for i in range(self.n(3000)):
            codigo = "C%05d" % (i + 1)
            if rng.random() < 0.7:
                nombre = "%s %s %s" % (rng.choice(NOMBRES), rng.choice(APELLIDOS), rng.choice(APELLIDOS))
            else:
                nombre = "%s %s %s" % (rng.choice(EMPRESAS), rng.choice(LUGARES),
                                       rng.choice(["SAS", "Ltda", "SA"]))
            filas.append((codigo, nombre, "CLIENTE", str(10000000 + i * 7919), "Calle %d # %d-%d" % (
                rng.randrange(1, 120), rng.randrange(1, 90), rng.randrange(1, 99)),
                "300 555 %04d" % rng.randrange(10000), "", rng.choice(CIUDADES),
                float(rng.choice([0, 0, 1000000, 5000000, 20000000]))))
            self.clientes.append((codigo, nombre))
        self.proveedores = []
        for i in range(self.n(200)):
            codigo = "P%04d" % (i + 1)
            nombre = "%s %s %s" % (rng.choice(["Distribuidora", "Importadora", "Comercializadora",
                                               "Fabrica"]), rng.choice(LUGARES), rng.choice(["SAS", "SA"]))
            filas.append((codigo, nombre, "PROVEEDOR", "900%06d-%d" % (i, i % 10), "", "", "",
                          rng.choice(CIUDADES), 0.0))
            self.proveedores.append((codigo, nombre))
        self.empleados = [("003", "Empleado Generico")]
        for i in range(20):
            codigo = "E%03d" % (i + 1)
            nombre = "%s %s" % (rng.choice(NOMBRES), rng.choice(APELLIDOS))
            filas.append((codigo, nombre, "EMPLEADO", str(43000000 + i), "", "", "", "Medellin", 0.0))
            self.empleados.append((codigo, nombre))
        return filas

    def productos(self):
        """inventario rows; also the Zipf popularity used to pick lines."""
        rng = self.rng
        total = self.n(20000)
        kits = self.n(300)
        self.prod = []  # codigo, nombre, costo, venta, iva, serial, combo
        por_grupo = {}
        for i in range(total - kits):
            prefijo, grupo, tipos = GRUPOS[i % len(GRUPOS)]
            por_grupo[prefijo] = por_grupo.get(prefijo, 0) + 1
            codigo = "%s-%05d" % (prefijo, por_grupo[prefijo])
            nombre = "%s %s %s" % (rng.choice(tipos), rng.choice(ATRIBUTOS), rng.choice(MEDIDAS))
            costo = float(rng.randrange(8, 4000) * 100)
            venta = round(costo * rng.uniform(1.25, 1.7) / 100) * 100.0
            iva = 0.0 if rng.random() < 0.04 else (5.0 if rng.random() < 0.05 else 19.0)
            serial = 1 if prefijo == "ELE" and rng.random() < 0.1 else 0
            self.prod.append([codigo, nombre, rng.choice(MARCAS), grupo, "UND", serial, 0,
                              float(rng.randrange(2, 40)), costo, venta, iva])
        for i in range(kits):
            codigo = "KIT-%04d" % (i + 1)
            self.prod.append([codigo, "Kit %s %s" % (rng.choice(["basico", "profesional", "hogar",
                                                                  "obra", "electrico"]), i + 1),
                              rng.choice(MARCAS), "Kits", "UND", 0, 1, 1.0, 0.0, 0.0, 19.0])
        # Popularity: a shuffled Zipf law over the sellable products.
        vendibles = [i for i, p in enumerate(self.prod) if not p[6]]
        rng.shuffle(vendibles)
        self.ranking = vendibles
        acumulado = 0.0
        self.acumulados = []
        for rango in range(len(vendibles)):
            acumulado += 1.0 / (rango + 1) ** 0.9
            self.acumulados.append(acumulado)
        return self.prod

    def popular(self):
        x = self.rng.random() * self.acumulados[-1]
        return self.ranking[bisect.bisect_right(self.acumulados, x)]

    def documentos(self):
        """Every document header (date, type, warehouse, lines), in date order."""
        rng = self.rng
        docs = []
        for orden, (tabla, prefijos, cuantos, (lmin, lmax), efecto) in enumerate(TIPOS):
            n = self.n(cuantos)
            bodegas = list(prefijos)
            for k in range(n):
                dia = k * DIAS // n
                if tabla == "salidas":
                    x = rng.randrange(100)
                    cc = "01" if x < 55 else ("02" if x < 85 else "03")
                else:
                    cc = rng.choice(bodegas)
                lineas = rng.randint(lmin, lmax)
                docs.append((self.momento(dia), orden, cc, lineas))
        docs.sort()
        return docs


def construir(destino, escala, analizar):
    g = Generador(escala)
    rng = g.rng
    con = sqlite3.connect(destino, isolation_level=None)
    con.execute("PRAGMA journal_mode=OFF")
    con.execute("PRAGMA synchronous=OFF")
    with open(ESQUEMA, encoding="utf-8") as f:
        con.executescript(f.read())
    con.execute("BEGIN")
    w = Escritor(con)

    con.execute("INSERT INTO aa_empresa (id, nit, nombre, direccion, telefono, ciudad, regimen) "
                "VALUES (1, '901234567-8', 'Ferreelectricos El Progreso SAS', 'Calle 45 # 22-10', "
                "'604 444 1200', 'Medellin', 'Responsable de IVA')")
    con.executemany("INSERT INTO aa_usuarios (id, usuario, nombre, claveHash, perfil) VALUES (?, ?, ?, ?, ?)",
                    [(1, "admin", "Administrador", "x" * 64, "ADMIN"),
                     (2, "ventas", "Vendedor", "y" * 64, "VENDEDOR")])
    con.executemany("INSERT INTO ccostos (codigo, nombre, direccion, notas) VALUES (?, ?, ?, ?)", BODEGAS)
    terceros = g.terceros()
    con.executemany("INSERT INTO terceros (codigo, nombre, tipo, nit, direccion, telefono, email, "
                    "ciudad, cupo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", terceros)
    prod = g.productos()

    # Where each product is stocked: every product in 01, the popular ones in
    # every store, the rest in some; 04 holds a few returned items.
    stock = {}
    for rango, i in enumerate(g.ranking):
        cod = prod[i][0]
        stock[(cod, "01")] = float(rng.randrange(0, 60))
        for cc, p in (("02", 0.6), ("03", 0.4)):
            if rango < 2000 or rng.random() < p:
                stock[(cod, cc)] = float(rng.randrange(0, 40))
        if rng.random() < 0.05:
            stock[(cod, "04")] = float(rng.randrange(0, 5))
    for i, p in enumerate(prod):
        if p[5]:  # serial-numbered units come in larger lots
            for cc in ("01", "02", "03"):
                if (p[0], cc) in stock:
                    stock[(p[0], cc)] = float(rng.randrange(20, 120))

    w.tabla("kardex", "codigo, fecha, cCostos, concepto, documento, tercero, entra, sale, saldo, "
                      "precio, s1, s2, s3")
    for tabla, *_ in TIPOS:
        w.tabla(tabla, COLUMNAS_DOC)
        w.tabla(tabla + "_items", COLUMNAS_ITEM)
    w.tabla("cxc", "cCostos, documento, fecha, vence, tercero1, tercero1name, vrTotal, vrCancelado, estado, notas")
    w.tabla("cxp", "cCostos, documento, fecha, vence, tercero1, tercero1name, vrTotal, vrCancelado, estado, notas")
    w.tabla("caja", "cCostos, fecha, tipo, concepto, tercero1, tercero1name, documento, entra, sale, saldo")

    # Opening balance of every stock row, the day before the first document.
    apertura = INICIO - 86400 + 9 * 3600
    for (cod, cc), cantidad in stock.items():
        if cantidad > 0:
            w.fila("kardex", (cod, apertura, cc, "Saldo inicial", "INI-2022", "", cantidad, 0.0,
                              cantidad, 0.0, "", "", ""))
    indice = {p[0]: p for p in prod}

    contadores = {}  # (tabla, cc) -> last number
    caja_saldo = 0.0
    fin = INICIO + DIAS * 86400
    docs = g.documentos()
    for fecha, orden, cc, n_lineas in docs:
        tabla, prefijos, _, _, efecto = TIPOS[orden]
        numero = contadores.get((tabla, cc), 1000 if tabla == "salidas" else 0) + 1
        contadores[(tabla, cc)] = numero
        documento = "%s-%s-%d" % (cc, prefijos[cc], numero)
        destino = None
        if tabla in ("compras", "cotizav"):
            t1, t1n = rng.choice(g.proveedores)
        elif tabla in ("traslados", "consumos", "mermas", "produccion"):
            t1, t1n = rng.choice(g.empleados)
        elif rng.random() < 0.35:
            t1, t1n = ("001", "Consumidor Final")
        else:
            t1, t1n = rng.choice(g.clientes)
        t2, t2n = rng.choice(g.empleados)
        if tabla == "traslados":
            destino = rng.choice(["02", "03"])
        lineas = []
        vistos = []
        for _ in range(n_lineas):
            for _intento in range(6):
                if tabla == "produccion":
                    p = prod[len(prod) - 1 - rng.randrange(g.n(300))]
                else:
                    p = prod[g.popular()]
                cod = p[0]
                if cod in vistos:
                    continue
                if efecto in ("sale", "traslado"):
                    disponible = stock.get((cod, cc), 0.0)
                    if disponible < 1:
                        continue
                    cantidad = float(min(disponible, rng.choice([1, 1, 1, 2, 2, 3, 4, 5, 6, 10])))
                elif efecto == "entra" and tabla == "compras":
                    cantidad = float(rng.choice([10, 12, 20, 24, 30, 40, 50, 60]))
                else:
                    cantidad = float(rng.choice([1, 1, 2, 3, 5]))
                vistos.append(cod)
                lineas.append((p, cantidad))
                break
        if not lineas:
            continue

        suma_total = suma_iva = suma_sub = 0.0
        for item, (p, cantidad) in enumerate(lineas, 1):
            valor = p[8] * 1.0 if tabla in ("compras", "cotizav") else p[9]
            if p[6]:
                valor = 150000.0
            iva = p[10]
            base = valor / (iva / 100 + 1)
            total_iva = r2((valor - base) * cantidad)
            sub = r2(cantidad * valor)
            total = r2(sub - total_iva)
            suma_total += total
            suma_iva += total_iva
            suma_sub += sub
            w.fila(tabla + "_items", (documento, item, p[0], p[1], cantidad,
                                      cantidad if efecto else 0.0, iva, total_iva, valor, total,
                                      sub, "-", "[]", "-"))
            concepto = CONCEPTO.get(tabla)
            if efecto in ("sale", "traslado"):
                stock[(p[0], cc)] = stock[(p[0], cc)] - cantidad
                w.fila("kardex", (p[0], fecha, cc, concepto or ("Traslado a " + destino), documento,
                                  t1n, 0.0, cantidad, stock[(p[0], cc)], p[8], "", "", ""))
            if efecto == "entra" or efecto == "traslado":
                cc_entra = destino or cc
                stock[(p[0], cc_entra)] = stock.get((p[0], cc_entra), 0.0) + cantidad
                w.fila("kardex", (p[0], fecha, cc_entra, concepto or ("Traslado desde " + cc),
                                  documento, t1n, cantidad, 0.0, stock[(p[0], cc_entra)], p[8],
                                  "", "", ""))
        descuento_pct = rng.choice([0, 0, 0, 0, 0, 3, 5, 10]) if tabla == "salidas" else 0
        descuento = r2(descuento_pct / 100 * suma_sub)
        total_factura = r2(suma_sub - descuento)
        factor = total_factura / suma_sub if suma_sub else 0.0
        # Suppliers mostly give credit; a third of the customers buy on credit.
        credito = (tabla in ("salidas", "compras") and t1 != "001"
                   and rng.random() < (0.75 if tabla == "compras" else 0.3))
        reciente = fecha > fin - 20 * 86400
        estado = "ABIERTA" if reciente and rng.random() < 0.5 else "CERRADA"
        w.fila(tabla, (cc, TEXTO_TIPO[tabla], documento, "-", fecha, fecha, estado,
                       "NO" if estado == "ABIERTA" else "SI", t1, t1n, t2, t2n,
                       "Credito" if credito else "Contado",
                       0.0 if credito else total_factura, total_factura if credito else 0.0,
                       r2(suma_sub), descuento, r2(suma_total * factor), descuento,
                       r2(suma_iva * factor), total_factura, rng.choice(["-", "-", "-", "Entrega en obra",
                                                                         "Cliente recoge"])))
        if credito:
            # Older than 120 days: paid. Newer: open, part paid or paid.
            edad = fin - fecha
            if edad > 120 * 86400 and rng.random() < 0.97:
                pagado, estado_cta = total_factura, "CANCELADA"
            else:
                x = rng.random()
                pagado, estado_cta = ((0.0, "ABIERTA") if x < 0.5 else
                                      (r2(total_factura * rng.choice([0.2, 0.3, 0.5])), "PARCIAL")
                                      if x < 0.8 else (total_factura, "CANCELADA"))
            tabla_cta = "cxc" if tabla == "salidas" else "cxp"
            w.fila(tabla_cta, (cc, documento, fecha, fecha + 30 * 86400, t1, t1n, total_factura,
                               pagado, estado_cta, "-"))
        if tabla == "salidas" and not credito and rng.random() < 0.8:
            caja_saldo = r2(caja_saldo + total_factura)
            w.fila("caja", (cc, fecha, "INGRESO", "Venta de contado", t1, t1n, documento,
                            total_factura, 0.0, caja_saldo))
        elif tabla == "compras" and not credito:
            caja_saldo = r2(caja_saldo - total_factura)
            w.fila("caja", (cc, fecha, "EGRESO", "Compra de contado", t1, t1n, documento, 0.0,
                            total_factura, caja_saldo))
        elif rng.random() < 0.03:
            gasto = float(rng.randrange(20, 600) * 1000)
            caja_saldo = r2(caja_saldo - gasto)
            w.fila("caja", (cc, fecha + 60, "EGRESO", rng.choice(["Servicios publicos", "Transporte",
                                                                 "Papeleria", "Aseo", "Mantenimiento"]),
                            "", "", "", 0.0, gasto, caja_saldo))
    w.vaciar()

    # Products, with the stock rows and their shelf locations.
    con.executemany("INSERT INTO inventario (codigo, nombre, marca, grupo, unidad, usaSerial, esCombo, "
                    "stockMin, vrCosto, vrVenta, iva, notas) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '')",
                    prod)
    w.tabla("exs", "id, codigo, cCostos, exs, uBodega, uFila, uColumna, uNivel")
    w.tabla("exs_con", "idExs, codigo, cCostos, s1, s2, s3")
    id_exs = 0
    for (cod, cc), cantidad in stock.items():
        id_exs += 1
        w.fila("exs", (id_exs, cod, cc, cantidad, "P%d" % rng.randrange(1, 12),
                       rng.choice("ABCDEF"), "%02d" % rng.randrange(1, 30), str(rng.randrange(1, 5))))
        if indice[cod][5]:
            for u in range(int(cantidad)):
                w.fila("exs_con", (id_exs, cod, cc, "SN%s%s%05d" % (cod.replace("-", ""), cc, u + 1),
                                   "", "GAR-%d" % rng.randrange(1, 4)))
    # Kits of 2 to 6 components among the popular products.
    w.tabla("kits", "combo, codigo, qty")
    for p in prod:
        if p[6]:
            partes = []
            cuantas = rng.randint(2, 6)
            while len(partes) < cuantas:
                c = prod[g.ranking[rng.randrange(min(3000, len(g.ranking)))]][0]
                if c not in partes:
                    partes.append(c)
            for c in partes:
                w.fila("kits", (p[0], c, float(rng.choice([1, 1, 1, 2, 4, 10]))))
    w.vaciar()

    filas_cont = []
    for cc, *_ in BODEGAS:
        def c(tabla):
            return contadores.get((tabla, cc), 0)
        pref = lambda tabla: dict((t[0], t[1]) for t in TIPOS)[tabla].get(cc, "")
        filas_cont.append((cc, c("salidas"), pref("salidas"), c("compras"), pref("compras"),
                           c("cotizac"), pref("cotizac"), c("pedidos"), pref("pedidos"),
                           c("traslados"), pref("traslados")))
    con.executemany("INSERT INTO aa_contadores (cCostos, c_salida, p_salida, c_compra, p_compra, "
                    "c_cotizac, p_cotizac, c_pedido, p_pedido, c_traslado, p_traslado) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", filas_cont)
    con.execute("COMMIT")
    if analizar:
        con.execute("ANALYZE")
    con.execute("PRAGMA journal_mode=DELETE")
    con.close()
    return w.cuenta


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("destino")
    ap.add_argument("--escala", type=float, default=1.0)
    ap.add_argument("--forzar", action="store_true", help="rebuild when the file exists")
    ap.add_argument("--analyze", action="store_true", help="run ANALYZE at the end")
    a = ap.parse_args()
    if os.path.exists(a.destino) and not a.forzar:
        print("ya existe: %s (use --forzar para rehacerlo)" % a.destino)
        return
    carpeta = os.path.dirname(os.path.abspath(a.destino))
    os.makedirs(carpeta, exist_ok=True)
    temporal = os.path.join(carpeta, ".fixture-mcp-%d.db" % os.getpid())
    if os.path.exists(temporal):
        os.remove(temporal)
    t0 = time.time()
    try:
        cuenta = construir(temporal, a.escala, a.analyze)
        os.replace(temporal, a.destino)
    finally:
        if os.path.exists(temporal):
            os.remove(temporal)
    print("fixture: %s (%.0f MB, %.0f s)" % (a.destino, os.path.getsize(a.destino) / 1e6,
                                            time.time() - t0))
    for t, n in sorted(cuenta.items()):
        print("  %-22s %8d" % (t, n))


if __name__ == "__main__":
    main()
