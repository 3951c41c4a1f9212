#!/usr/bin/env python3
# Writes datos.sql beside this script: the documents drive the kardex, and the
# kardex drives the stock per warehouse and the serial units, so the figures
# of the demo agree with each other. Run it after changing the data set.
import calendar, json, os

def ts(dia, hora="10:30"):
    # Noon-ish UTC so every zone from UTC-11 to UTC+12 shows the same calendar day.
    y, m, d = map(int, dia.split("-"))
    h, mi = map(int, hora.split(":"))
    return calendar.timegm((y, m, d, h, mi, 0))

def q(v):
    if v is None: return "NULL"
    if isinstance(v, bool): return "1" if v else "0"
    if isinstance(v, (int,)): return str(v)
    if isinstance(v, float):
        r = repr(round(v, 2))
        return r[:-2] if r.endswith(".0") else r
    return "'" + str(v).replace("'", "''") + "'"

def r2(x):
    import math
    return math.trunc(x*100 + 0.5)/100 if x >= 0 else math.trunc(x*100 - 0.5)/100

out = []
def ins(tabla, cols, filas, comentario=None):
    if comentario: out.append("-- " + comentario)
    out.append(f"INSERT INTO {tabla} ({', '.join(cols)}) VALUES")
    lineas = ["  (" + ", ".join(q(v) for v in f) + ")" for f in filas]
    out.append(",\n".join(lineas) + ";")
    out.append("")

out.append("-- Demo data of a small hardware and electrical supplies business with three")
out.append("-- warehouses. Dates are Unix seconds between 08:00 and 18:00 UTC, so they fall on")
out.append("-- the same calendar day in every zone from UTC-8 to UTC+5. Amounts are pesos,")
out.append("-- prices include IVA.")
out.append("-- One statement per group of lines, each ending with \";\" at the end of a line.")
out.append("")

ins("aa_empresa", ["id","nit","nombre","direccion","telefono","ciudad","regimen"],
    [(1,"901234567-8","Ferreelectricos El Progreso SAS","Calle 45 # 22-10","604 444 1200","Medellin","Responsable de IVA")],
    "Company data")

bodegas = [("01","Bodega Principal","Calle 45 # 22-10","Sede centro: recibe compras y despacha a sucursales"),
           ("02","Almacen Norte","Carrera 15 # 98-40","Punto de venta del norte"),
           ("03","Bodega de Averias","Calle 45 # 22-10 (mezanine)","Producto en revision o garantia, no se vende")]
ins("ccostos", ["codigo","nombre","direccion","notas"], bodegas, "Warehouses (cost centres)")

ins("aa_contadores", ["cCostos","c_salida","p_salida","c_compra","p_compra","c_cotizac","p_cotizac","c_pedido","p_pedido","c_traslado","p_traslado"],
    [("01",1007,"FV",204,"FC",31,"COT",2,"PED",6,"TR"),
     ("02",512,"FN",0,"FC",4,"CN",1,"PN",0,"TN"),
     ("03",0,"",0,"",0,"",0,"",0,"")],
    "Document counters per cost centre (last number used and prefix)")

terceros = [
 ("001","Consumidor Final","CLIENTE","222222222222","","","","Medellin",0),
 ("002","Cliente Generico","CLIENTE","222222222","","","","Medellin",0),
 ("003","Empleado Generico","EMPLEADO","","","","","Medellin",0),
 ("004","Laura Gomez Rios","EMPLEADO","43876512","Calle 50 # 30-12","300 555 0141","laura.gomez@progreso.example","Medellin",0),
 ("71654321","Carlos Mejia Restrepo","CLIENTE","71654321","Carrera 70 # 44-18","311 555 0190","cmejia@correo.example","Medellin",2000000),
 ("800201345","Ferreteria La Llave SAS","CLIENTE","800201345-1","Carrera 52 # 10-33","604 555 0123","compras@lallave.example","Itagui",15000000),
 ("900455120","Construcciones Andinas Ltda","CLIENTE","900455120-6","Avenida 33 # 65-20","604 555 0177","obras@andinas.example","Envigado",30000000),
 ("860001234","Distribuidora Tornillos y Mas SA","PROVEEDOR","860001234-4","Calle 13 # 68-90","601 555 0300","ventas@tornillosymas.example","Bogota",0),
 ("830456789","Importadora Electrica del Caribe SAS","PROVEEDOR","830456789-2","Via 40 # 71-15","605 555 0420","pedidos@electricaribe.example","Barranquilla",0),
 ("900777888","Herramientas Profesionales SAS","PROVEEDOR","900777888-0","Calle 10 Sur # 48-60","604 555 0250","cartera@herrapro.example","Medellin",0),
]
ins("terceros", ["codigo","nombre","tipo","nit","direccion","telefono","email","ciudad","cupo"], terceros, "Third parties: customers, employees and suppliers")
nombre_tercero = {t[0]: t[1] for t in terceros}

productos = [
 # codigo, nombre, marca, grupo, unidad, usaSerial, esCombo, stockMin, vrCosto, vrVenta, iva
 ("TAL-500","Taladro percutor 1/2\" 500 W","Bosch","Herramienta electrica","UND",1,0,3,210000,329000,19),
 ("PUL-410","Pulidora 4-1/2\" 820 W","DeWalt","Herramienta electrica","UND",1,0,2,260000,389900,19),
 ("MAR-16","Martillo de una 16 oz mango fibra","Stanley","Herramienta manual","UND",0,0,10,18500,32900,19),
 ("DES-6","Juego de destornilladores x6","Stanley","Herramienta manual","JGO",0,0,8,21000,38500,19),
 ("CIN-5","Flexometro 5 m","Truper","Herramienta manual","UND",0,0,12,9800,17900,19),
 ("TOR-14","Tornillo drywall 6 x 1\" caja x100","Fixser","Ferreteria","CAJ",0,0,20,5200,11900,19),
 ("CAB-12","Cable THHN 12 AWG (metro)","Centelsa","Electricos","MT",0,0,200,1850,3200,19),
 ("BOM-LED","Bombillo LED 9 W luz blanca","Philips","Electricos","UND",0,0,30,4200,8900,19),
 ("CIN-AIS","Cinta aislante negra 18 m","3M","Electricos","UND",0,0,25,2900,5900,19),
 ("CEM-50","Cemento gris uso general 50 kg","Argos","Construccion","BLS",0,0,40,28500,34900,19),
 ("LIB-RETIE","Manual ilustrado de instalaciones RETIE","Editorial Tecnica","Libros","UND",0,0,2,38000,52000,0),
 ("KIT-BAS","Kit basico de herramientas para el hogar","Stanley","Kits","UND",0,1,2,49300,79900,19),
 ("KIT-ELEC","Kit de instalacion electrica residencial","Centelsa","Kits","UND",0,1,1,65000,99900,19),
 ("MUESTRA-01","Muestra comercial sin valor","Varios","Muestras","UND",0,0,0,0,0,19),
 ("SRV-INST","Servicio de instalacion (precio segun visita)","Progreso","Servicios","SRV",0,0,0,0,None,19),
]
ins("inventario", ["codigo","nombre","marca","grupo","unidad","usaSerial","esCombo","stockMin","vrCosto","vrVenta","iva"], productos, "Products")
prod = {p[0]: p for p in productos}

ins("kits", ["id","combo","codigo","qty"],
    [(1,"KIT-BAS","MAR-16",1),(2,"KIT-BAS","DES-6",1),(3,"KIT-BAS","CIN-5",1),
     (4,"KIT-ELEC","CAB-12",20),(5,"KIT-ELEC","BOM-LED",4),(6,"KIT-ELEC","CIN-AIS",2)],
    "Kit composition: units of each component per kit")

# Shelf locations: aisle, row, column, level.
ubic = {("01","TAL-500"):("P1","A","01","2"),("01","PUL-410"):("P1","A","02","2"),("01","MAR-16"):("P1","B","01","1"),
        ("01","DES-6"):("P1","B","02","1"),("01","CIN-5"):("P1","B","03","1"),("01","TOR-14"):("P2","A","01","1"),
        ("01","CAB-12"):("P3","A","01","1"),("01","BOM-LED"):("P3","B","01","2"),("01","CIN-AIS"):("P3","B","02","2"),
        ("01","CEM-50"):("P4","PISO","01","1"),("01","LIB-RETIE"):("P5","A","01","3"),("01","KIT-BAS"):("P1","C","01","1"),
        ("02","TAL-500"):("V1","A","01","1"),("02","PUL-410"):("V1","A","02","1"),("02","MAR-16"):("V1","B","01","1"),
        ("02","DES-6"):("V1","B","02","1"),("02","CIN-5"):("V1","B","03","1"),("02","TOR-14"):("V2","A","01","1"),
        ("02","CAB-12"):("V2","B","01","1"),("02","BOM-LED"):("V2","B","02","2"),("02","CIN-AIS"):("V2","B","03","2"),
        ("03","TAL-500"):("M1","A","01","1"),("03","BOM-LED"):("M1","A","02","1")}

stock = {}
kardex = []
def mover(dia, hora, cc, codigo, concepto, documento, tercero, entra, sale, precio, serial=""):
    # The running balance is filled in date order once every movement is known.
    kardex.append([codigo, ts(dia, hora), cc, concepto, documento, tercero, entra, sale, None, precio, serial, "", ""])

docs = {}   # tipo -> list of header rows
items = {}  # tipo -> list of item rows
def documento(tipo, cc, numero, dia, hora, t1, t2, estado, modo, lineas, notas="-", descuento_pct=0, aprobada="SI", efecto=None, destino=None):
    """lineas: (codigo, cantidad, valor or None, seriales list). efecto: 'entra', 'sale', 'traslado', 'produce', None."""
    filas = []
    suma_total = suma_iva = suma_sub = 0
    for n, (codigo, cantidad, valor, seriales) in enumerate(lineas, 1):
        p = prod[codigo]
        valor = p[9] if valor is None else valor
        iva = p[10]
        base = valor / (iva/100 + 1)
        total_iva = r2((valor - base) * cantidad)
        sub = r2(cantidad * valor)
        total = r2(sub - total_iva)
        suma_total += total; suma_iva += total_iva; suma_sub += sub
        filas.append((numero, n, codigo, p[1], float(cantidad), float(cantidad) if efecto else 0.0, float(iva), total_iva, float(valor), total, sub, "-", json.dumps(seriales), "-"))
    desc = r2(descuento_pct/100*suma_sub)
    tf = r2(suma_sub - desc)
    factor = tf/suma_sub if suma_sub else 0
    imp = r2(suma_total*factor); imptt = r2(suma_iva*factor)
    efectivo = tf if modo == "Contado" else 0.0
    credito = tf if modo == "Credito" else 0.0
    f = ts(dia, hora)
    docs.setdefault(tipo, []).append((cc, {"salidas":"FACTURA","compras":"COMPRA","cotizac":"COTIZACION","cotizav":"COTIZACION","pedidos":"PEDIDO","consumos":"CONSUMO","traslados":"TRASLADO","mermas":"MERMA","devoluciones":"DEVOLUCION","consignaciones":"CONSIGNACION","reintegros":"REINTEGRO","produccion":"PRODUCCION"}[tipo], numero, "-", f, f, estado, aprobada,
        t1, nombre_tercero[t1], t2, nombre_tercero[t2], modo, efectivo, credito, r2(suma_sub), desc, imp, desc, imptt, tf, notas))
    items.setdefault(tipo, []).extend(filas)
    concepto = {"salidas":"Venta","compras":"Compra","consumos":"Consumo interno","mermas":"Merma",
                "devoluciones":"Devolucion de cliente","consignaciones":"Consignacion","reintegros":"Reintegro de consignacion",
                "traslados":"Traslado","produccion":"Produccion"}.get(tipo, tipo)
    for codigo, cantidad, valor, seriales in lineas:
        precio = prod[codigo][8]
        ser = ",".join(seriales)
        tn = nombre_tercero[t1]
        if efecto == "entra":
            mover(dia, hora, destino or cc, codigo, concepto, numero, tn, cantidad, 0, precio, ser)
        elif efecto == "sale":
            mover(dia, hora, cc, codigo, concepto, numero, tn, 0, cantidad, precio, ser)
        elif efecto == "traslado":
            mover(dia, hora, cc, codigo, "Traslado a " + destino, numero, tn, 0, cantidad, precio, ser)
            mover(dia, hora, destino, codigo, "Traslado desde " + cc, numero, tn, cantidad, 0, precio, ser)
    return tf

# Opening stock, then purchases.
apertura = [("01","TAL-500",2),("01","PUL-410",1),("01","MAR-16",6),("01","DES-6",4),("01","CIN-5",10),("01","TOR-14",40),
            ("01","CAB-12",300),("01","BOM-LED",20),("01","CIN-AIS",10),("01","CEM-50",15),("01","LIB-RETIE",5),
            ("02","MAR-16",4),("02","DES-6",3),("02","TOR-14",12),("02","BOM-LED",30),("02","CIN-AIS",6)]
for cc, codigo, n in apertura:
    ser = ",".join("%s-2610-%04d" % (codigo.replace("-", ""), i) for i in range(1, n + 1)) if prod[codigo][5] else ""
    mover("2026-11-01", "11:00", cc, codigo, "Saldo inicial", "INI-2026", "", n, 0, prod[codigo][8], ser)

ser_tal = ["TAL500-2611-%04d" % i for i in range(1, 7)]
ser_pul = ["PUL410-2611-%04d" % i for i in range(1, 5)]
cxp = []; cxc = []; caja = []
def cuenta(lista, cc, doc, dia, t1, total, pagado, estado, notas, vence_dias=30):
    f = ts(dia, "12:00")
    lista.append((cc, doc, f, f + vence_dias*86400, t1, nombre_tercero[t1], total, pagado, estado, notas))

t = documento("compras","01","01-FC-201","2026-11-02","11:15","860001234","004","CERRADA","Credito",
    [("TOR-14",150,6188,[])], "Factura proveedor 55821", efecto="entra")
cuenta(cxp,"01","01-FC-201","2026-11-02","860001234",t,t,"CANCELADA","Factura proveedor 55821")
t = documento("compras","01","01-FC-202","2026-11-05","14:40","830456789","004","CERRADA","Credito",
    [("CAB-12",1000,2201.5,[]),("BOM-LED",60,4998,[]),("CIN-AIS",50,3451,[])], "Factura proveedor EC-10344", efecto="entra")
cuenta(cxp,"01","01-FC-202","2026-11-05","830456789",t,2000000,"PARCIAL","Factura proveedor EC-10344")
t = documento("compras","01","01-FC-203","2026-11-16","10:50","900777888","004","CERRADA","Credito",
    [("TAL-500",6,249900,ser_tal),("PUL-410",4,309400,ser_pul),("MAR-16",35,22015,[]),("DES-6",20,24990,[]),("CIN-5",40,11662,[])],
    "Factura proveedor HP-7781", efecto="entra")
cuenta(cxp,"01","01-FC-203","2026-11-16","900777888",t,0,"ABIERTA","Factura proveedor HP-7781",45)
t = documento("compras","01","01-FC-204","2026-12-01","15:20","860001234","004","ABIERTA","Contado",
    [("CEM-50",80,33915,[])], "Pago contra entrega", efecto="entra")
caja_compra_204 = t

# Kits assembled from components.
documento("produccion","01","01-OP-1","2026-11-18","16:00","003","003","CERRADA","Contado",
    [("KIT-BAS",3,None,[])], "Armado de kits basicos", aprobada="SI")
for codigo in ("MAR-16","DES-6","CIN-5"):
    mover("2026-11-18","16:00","01",codigo,"Consumo en produccion","01-OP-1","Empleado Generico",0,3,prod[codigo][8])
mover("2026-11-18","16:00","01","KIT-BAS","Produccion","01-OP-1","Empleado Generico",3,0,prod["KIT-BAS"][8])

# Transfers to the north store.
documento("traslados","01","01-TR-4","2026-11-19","09:40","003","004","CERRADA","Contado",
    [("TAL-500",2,None,ser_tal[4:6]),("PUL-410",1,None,ser_pul[3:4]),("MAR-16",8,None,[]),("DES-6",8,None,[]),("CIN-5",6,None,[]),
     ("TOR-14",40,None,[]),("CAB-12",200,None,[]),("BOM-LED",20,None,[]),("CIN-AIS",10,None,[])],
    "Destino: 02 Almacen Norte", efecto="traslado", destino="02")
documento("traslados","01","01-TR-5","2026-12-02","09:30","003","004","ABIERTA","Contado",
    [("CAB-12",100,None,[])], "Destino: 02 Almacen Norte", efecto="traslado", destino="02", aprobada="NO")

# Sales.
ventas = [
 ("01","01-FV-1001","2026-11-20","10:05","001","004","CERRADA","Contado",[("MAR-16",2,None,[]),("CIN-5",1,None,[])],0),
 ("01","01-FV-1002","2026-11-21","11:30","900455120","004","CERRADA","Credito",[("CEM-50",10,None,[]),("TOR-14",30,11200,[]),("CAB-12",150,3000,[])],5),
 ("01","01-FV-1003","2026-11-24","15:45","71654321","004","CERRADA","Contado",[("TAL-500",1,None,ser_tal[0:1]),("BOM-LED",6,None,[])],0),
 ("01","01-FV-1004","2026-11-27","12:10","800201345","004","CERRADA","Credito",[("TOR-14",50,11000,[]),("CIN-AIS",20,5500,[]),("BOM-LED",30,8200,[])],0),
 ("01","01-FV-1005","2026-12-03","10:20","002","004","CERRADA","Contado",[("KIT-BAS",1,None,[]),("LIB-RETIE",1,None,[])],0),
 ("01","01-FV-1006","2026-12-05","16:30","900455120","004","ABIERTA","Credito",[("PUL-410",1,None,ser_pul[0:1]),("CAB-12",300,3000,[]),("CIN-AIS",10,None,[])],3),
 ("01","01-FV-1007","2026-12-09","11:45","001","003","CERRADA","Contado",[("MAR-16",1,None,[]),("DES-6",1,None,[]),("CEM-50",4,None,[])],0),
 ("02","02-FN-511","2026-11-25","13:00","001","004","CERRADA","Contado",[("BOM-LED",12,None,[]),("CIN-AIS",4,None,[])],0),
 ("02","02-FN-512","2026-12-04","17:00","71654321","004","CERRADA","Credito",[("TAL-500",1,None,ser_tal[4:5]),("TOR-14",4,None,[])],0),
]
for cc, num, dia, hora, t1, t2, estado, modo, lineas, dpct in ventas:
    t = documento("salidas", cc, num, dia, hora, t1, t2, estado, modo, lineas, descuento_pct=dpct, efecto="sale")
    if modo == "Credito":
        pagado = {"01-FV-1002": t, "01-FV-1004": 800000, "01-FV-1006": 0, "02-FN-512": 0}[num]
        est = "CANCELADA" if pagado == t else ("PARCIAL" if pagado else "ABIERTA")
        cuenta(cxc, cc, num, dia, t1, t, pagado, est, "Factura de venta")
    else:
        caja.append((cc, ts(dia, hora), "INGRESO", "Venta de contado " + num, t1, nombre_tercero[t1], num, t, 0))

# Returns, wastage, internal use, consignment.
documento("devoluciones","01","01-DV-1","2026-11-28","09:15","71654321","004","CERRADA","Contado",
    [("TAL-500",1,None,ser_tal[0:1])], "Garantia: no percute. Pasa a averias", efecto="entra", destino="03")
documento("mermas","01","01-ME-1","2026-11-26","18:00","003","003","CERRADA","Contado",
    [("BOM-LED",2,None,[])], "Bombillos rotos en descargue", efecto="sale")
documento("consumos","01","01-CO-1","2026-11-29","17:10","003","003","CERRADA","Contado",
    [("CIN-AIS",2,None,[])], "Uso en mantenimiento del local", efecto="sale")
documento("consignaciones","01","01-CS-1","2026-11-30","10:00","800201345","004","ABIERTA","Credito",
    [("TOR-14",10,11000,[])], "Consignacion para exhibicion", efecto="sale", aprobada="NO")
documento("reintegros","01","01-RI-1","2026-12-07","10:00","800201345","004","CERRADA","Contado",
    [("TOR-14",4,11000,[])], "Devuelve parte de la consignacion 01-CS-1", efecto="entra")
# Broken bulbs set apart for the supplier's warranty.
documento("traslados","01","01-TR-6","2026-12-08","14:00","003","003","CERRADA","Contado",
    [("BOM-LED",6,None,[])], "Destino: 03 Bodega de Averias. Garantia con el proveedor", efecto="traslado", destino="03")

# Quotations and orders: no stock movement.
documento("cotizac","01","01-COT-30","2026-12-02","11:00","900455120","004","CERRADA","Credito",
    [("CEM-50",40,33500,[]),("TOR-14",100,10900,[])], "Obra Torres del Parque", aprobada="SI")
documento("cotizac","01","01-COT-31","2026-12-10","15:00","800201345","004","ABIERTA","Credito",
    [("PUL-410",2,None,[]),("TAL-500",2,None,[]),("CIN-AIS",30,None,[])], "Vigencia 15 dias", aprobada="NO")
documento("cotizac","02","02-CN-4","2026-12-11","12:30","71654321","004","ABIERTA","Contado",
    [("KIT-ELEC",1,None,[])], "-", aprobada="NO")
documento("cotizav","01","01-CV-7","2026-12-09","09:00","830456789","004","ABIERTA","Credito",
    [("CAB-12",2000,2150,[]),("BOM-LED",100,4800,[])], "Solicitud de precios temporada", aprobada="NO")
documento("pedidos","01","01-PED-1","2026-11-26","10:00","800201345","004","CERRADO","Contado",
    [("TOR-14",50,11000,[]),("CIN-AIS",20,5500,[]),("BOM-LED",30,8200,[])], "Convertido en 01-FV-1004", aprobada="SI")
documento("pedidos","01","01-PED-2","2026-12-11","10:00","002","003","ABIERTO","Contado",
    [("MAR-16",3,None,[]),("CIN-5",3,None,[])], "-", aprobada="NO")
documento("pedidos","02","02-PN-1","2026-12-12","10:00","71654321","004","ABIERTO","Contado",
    [("BOM-LED",10,None,[])], "Recoge en tienda", aprobada="NO")

# Cash book: running balance in date order.
caja.append(("01", ts("2026-11-20","08:00"), "INGRESO", "Saldo inicial de caja", "003", "Empleado Generico", "-", 2500000, 0))
caja.append(("01", ts("2026-11-28","16:00"), "INGRESO", "Abono factura 01-FV-1004", "800201345", nombre_tercero["800201345"], "01-FV-1004", 800000, 0))
caja.append(("01", ts("2026-11-28","09:00"), "INGRESO", "Pago factura 01-FV-1002", "900455120", nombre_tercero["900455120"], "01-FV-1002", [c for c in cxc if c[1]=="01-FV-1002"][0][6], 0))
caja.append(("01", ts("2026-11-30","11:00"), "EGRESO", "Pago factura proveedor 01-FC-201", "860001234", nombre_tercero["860001234"], "01-FC-201", 0, [c for c in cxp if c[1]=="01-FC-201"][0][6]))
caja.append(("01", ts("2026-12-01","15:30"), "EGRESO", "Pago contra entrega 01-FC-204", "860001234", nombre_tercero["860001234"], "01-FC-204", 0, caja_compra_204))
caja.append(("01", ts("2026-12-06","17:30"), "EGRESO", "Servicios publicos noviembre", "", "", "-", 0, 412300))
caja.append(("01", ts("2026-12-10","18:00"), "EGRESO", "Consignacion bancaria", "", "", "-", 0, 1000000))
caja.sort(key=lambda c: c[1])
saldo = 0; filas_caja = []
for i, (cc, f, tipo, concepto, t1, tn, doc, e, s) in enumerate(caja, 1):
    saldo = r2(saldo + e - s)
    filas_caja.append((i, cc, f, tipo, concepto, t1, tn, doc, r2(e), r2(s), saldo))
# A real cash book never goes negative: put the initial base high enough.
assert min(f[10] for f in filas_caja) >= 0, min(f[10] for f in filas_caja)

cols_doc = ["cCostos","tipo","documento","docRef","fecha","fecha2","estado","aprobada","tercero1","tercero1name","tercero2","tercero2name",
            "modoPago","efectivo","credito","subTotal","descuento","impuesto","descuentoTT","impuestoTT","totalFactura","notas"]
cols_item = ["docRef","item","codigo","producto","cantidad","recibidas","iva","totalIva","valor","total","subTotal","estado","seriales","notas"]
for tipo in ["salidas","compras","cotizac","cotizav","pedidos","consumos","traslados","mermas","devoluciones","consignaciones","reintegros","produccion"]:
    ins(tipo, cols_doc, sorted(docs[tipo], key=lambda d: d[4]), "Documents: " + tipo)
    ins(tipo + "_items", cols_item, items[tipo])

ins("cxc", ["cCostos","documento","fecha","vence","tercero1","tercero1name","vrTotal","vrCancelado","estado","notas"], cxc, "Receivables")
ins("cxp", ["cCostos","documento","fecha","vence","tercero1","tercero1name","vrTotal","vrCancelado","estado","notas"], cxp, "Payables")
ins("caja", ["id","cCostos","fecha","tipo","concepto","tercero1","tercero1name","documento","entra","sale","saldo"], filas_caja, "Cash book")

kardex.sort(key=lambda k: k[1])
for k in kardex:
    clave = (k[2], k[0])
    stock[clave] = stock.get(clave, 0) + k[6] - k[7]
    assert stock[clave] >= 0, (clave, k[4])
    k[8] = stock[clave]
ins("kardex", ["id","codigo","fecha","cCostos","concepto","documento","tercero","entra","sale","saldo","precio","s1","s2","s3"],
    [(i,)+tuple(k) for i, k in enumerate(kardex, 1)], "Stock movements; saldo is the stock of the product in that warehouse after the movement")

exs_rows = []
ids = {}
for i, ((cc, codigo), s) in enumerate(sorted(stock.items()), 1):
    u = ubic.get((cc, codigo), ("", "", "", ""))
    ids[(cc, codigo)] = i
    exs_rows.append((i, codigo, cc, s) + u)
ins("exs", ["id","codigo","cCostos","exs","uBodega","uFila","uColumna","uNivel"], exs_rows, "Stock per warehouse and its shelf location (aisle, row, column, level)")

# Serial units in stock: bought minus sold/moved.
en = {}
for k in kardex:
    codigo, f, cc, concepto, doc, tn, e, s, saldo_, precio, ser = k[:11]
    for x in filter(None, ser.split(",")):
        if e: en[x] = (cc, codigo)
        elif s and en.get(x, (None,))[0] == cc: en.pop(x)
con = []
for i, (serial, (cc, codigo)) in enumerate(sorted(en.items()), 1):
    con.append((i, ids[(cc, codigo)], codigo, cc, serial, "Garantia 12 meses", "Lote 2611" if cc != "03" else "Revision tecnica"))
for (cc, codigo), s in stock.items():
    if prod[codigo][5]:
        assert sum(1 for c in con if c[2]==codigo and c[3]==cc) == s, (cc, codigo)
ins("exs_con", ["id","idExs","codigo","cCostos","s1","s2","s3"], con, "Serial-numbered units in stock, one row per unit")

with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "datos.sql"), "w") as f:
    f.write("\n".join(out))
