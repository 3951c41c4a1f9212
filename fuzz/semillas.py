#!/usr/bin/env python3
"""Writes the seed corpora of the harnesses (fuzz/semillas/<harness>/),
taken from the cases of the unit and integration tests. Run it again after
changing the cases here; the files are kept in the repository."""
import hashlib
import json
import os
import shutil
import struct

AQUI = os.path.dirname(os.path.abspath(__file__))
DESTINO = os.path.join(AQUI, "semillas")


def escribir(harness, semillas):
    carpeta = os.path.join(DESTINO, harness)
    shutil.rmtree(carpeta, ignore_errors=True)
    os.makedirs(carpeta)
    for s in semillas:
        if isinstance(s, str):
            s = s.encode("utf-8")
        with open(os.path.join(carpeta, hashlib.sha1(s).hexdigest()[:16]), "wb") as f:
            f.write(s)


def json_text():
    # The mode is the last byte (0 escape, 1 float, 2 builder).
    textos = [b"", b"abc", b"/\x7f", "ñ".encode(), b"\xff", b"abc\xc3", b"\xe2\x82\x41",
              b"a\"b\\c\td\x01", b"\x1b\x08\x0c\r\n", "日本語 €".encode(), b"\xf0\x9f\x98\x80",
              b"\xc0\x80", b"\xed\xa0\x80", b"\xf5\x80\x80\x80", b"\x80\x80"]
    semillas = [t + b"\x00" for t in textos]
    for v in [100.0, 0.0001, 999999999999999.0, 1e15, -0.0, 2.5, 0.1, 1 / 3, 0.00005, 1e-6,
              1.5e-7, 1234567890123456.0, 1e20, -0.5, 0.1 + 0.2, float("inf"), float("nan"),
              5e-324, 1.7976931348623157e308, -42.0]:
        semillas.append(struct.pack("<d", v) + b"\x01")
    semillas += [bytes(range(64)) + b"\x02", b"\x05\x03abc\x01\x02\x04" * 8 + b"\x02"]
    escribir("json_text", semillas)


def tokens():
    semillas = [b"TWFu\x01", b"TWE=\x01", b"TQ==\x01", b"TQ\x01", b"Zm9v YmFy\n\x01",
                b"Zm9=vYmFy\x01", b"\xff\x00**\x01", b""]
    payload = "eyJleHAiOjE3MDAwMDAwMDB9"
    for t in [payload + ".abc", payload + "." + "0" * 64, "sin-punto", "a.b.c", ".", ""]:
        semillas.append(b"mi_clave_de_prueba\\n" + t.encode() + b"\x65\x55\x00\x10\x00")
    escribir("tokens", semillas)


def peticion(metodo, ruta, cuerpo=b"", cabeceras=()):
    if isinstance(cuerpo, (dict, list)):
        cuerpo = json.dumps(cuerpo, ensure_ascii=False).encode()
    elif isinstance(cuerpo, str):
        cuerpo = cuerpo.encode()
    cab = "".join("%s: %s\n" % c for c in cabeceras)
    return ("%s %s\n%s\n" % (metodo, ruta, cab)).encode() + cuerpo


def mensajes_mcp():
    m = [
        {"jsonrpc": "2.0", "id": 1, "method": "initialize",
         "params": {"protocolVersion": "2025-06-18", "capabilities": {},
                    "clientInfo": {"name": "fuzz", "version": "1"}}},
        {"jsonrpc": "2.0", "method": "notifications/initialized"},
        {"jsonrpc": "2.0", "id": 2, "method": "tools/list"},
        {"jsonrpc": "2.0", "id": None, "method": "ping"},
        {"method": "ping"},
        [{"jsonrpc": "2.0", "id": 1, "method": "ping"}],
        {"id": 9, "method": "tools/call", "params": {"name": "nada"}},
        {"id": 5, "method": 7},
        {"id": {"k": [1]}, "method": "ping"},
    ]
    llamadas = [
        ("listar_bodegas", {}), ("buscar_producto", {"texto": "tor"}),
        ("bajo_minimo", {"maximo": 5, "incluir_cero": True}),
        ("combo_componentes", {"codigo": "KIT-1"}), ("seriales_disponibles", {"codigo": "TAL-1"}),
        ("kardex_producto", {"codigo": "TOR-14", "desde": "2024-01-01", "hasta": "2024-12-31"}),
        ("cartera", {"tercero": "002"}), ("por_pagar", {}),
        ("movimientos_caja", {"desde": "2024-01-01", "limite": 3, "offset": 1}),
        ("tipos_documento", {}), ("documentos", {"tipo": "salidas", "limite": 2}),
        ("documento", {"tipo": "salidas", "documento": "FV-1"}),
        ("listar_tablas", {}), ("describir_tabla", {"tabla": "inventario"}),
        ("consultar_sql", {"sql": "SELECT codigo, nombre FROM inventario", "formato": "csv"}),
        ("consultar_sql", {"sql": "SELECT * FROM aa_usuarios"}),
        ("crear_pedido", {"items": [{"codigo": "TOR-14", "cantidad": 2, "valor": 11900, "iva": 19}]}),
    ]
    for i, (n, a) in enumerate(llamadas):
        m.append({"jsonrpc": "2.0", "id": 100 + i, "method": "tools/call",
                  "params": {"name": n, "arguments": a}})
    return m


PEDIDOS = [
    {"items": [{"codigo": "TOR-14", "cantidad": 2, "valor": 11900, "iva": 19}]},
    {"cCostos": " 02 ", "tercero1": "71654321", "tercero2": "004", "notas": "urgente",
     "descuento": 10, "fecha": "2024-03-01",
     "items": [{"codigo": "MAR-16", "cantidad": 1.5}, {"codigo": "CIN-5", "cantidad": 3, "valor": 0}]},
    {"descuento": 100, "items": [{"codigo": "MAR-16", "cantidad": 1}]},
    {"fecha": "2024/02/29", "items": [{"codigo": "MAR-16", "cantidad": 1}]},
    {"fecha": "1969-12-31", "items": [{"codigo": "MAR-16", "cantidad": 1}]},
    {"descuento": -0.01, "items": []}, {"fecha": "2100-02-29", "items": []},
    {"cCostos": "01"}, {"items": {"codigo": "MAR-16"}},
    {"tercero1": "999", "items": [{"codigo": "MAR-16", "cantidad": 1}]},
    {"cCostos": "99", "items": [{"codigo": "MAR-16", "cantidad": 1}]},
    {"items": [{"codigo": "MAR-16", "cantidad": 1}, "CIN-5"]},
    {"tercero1name": "Año \"nuevo\"\\", "items": [{"codigo": "TOR-14", "cantidad": 1e-9}]},
]


def puente():
    t = "@T@"
    s = [
        peticion("POST", "/proxy", {"action": "ping"}),
        peticion("POST", "/proxy", {"action": "validepass", "pass": "clave-fuzz"}),
        peticion("POST", "/proxy", {"action": "login", "pass": "clave-fuzz"}),
        peticion("POST", "/proxy", {"action": "PING"}),
        peticion("POST", "/proxy", {"action": None, "token": t}),
        peticion("POST", "/proxy", "[]"), peticion("POST", "/", "no es json"),
        peticion("OPTIONS", "/proxy"),
        peticion("POST", "/proxy", {"action": "query", "token": t, "queries": [
            {"Query": "SELECT codigo, nombre, vrVenta FROM inventario WHERE codigo = @c",
             "Parameters": {"c": "TOR-14"}}]}),
        peticion("POST", "/proxy", {"action": "scalar", "token": t, "queries": [
            {"Query": "SELECT COUNT(*) FROM inventario"}]}),
        peticion("POST", "/proxy", {"action": "nonquery", "token": t, "queries": [
            {"Query": "UPDATE inventario SET nombre = @n WHERE codigo = 'TOR-14'",
             "Parameters": {"n": "x"}}]}),
        peticion("POST", "/proxy", {"action": "transaction", "token": t, "queries": [
            {"Query": "INSERT INTO terceros(codigo, nombre) VALUES (@c, @n)",
             "Parameters": {"c": "F1", "n": 2.5}},
            {"Query": "DELETE FROM terceros WHERE codigo = @c", "Parameters": {"c": "F1"}},
            {"Query": "SELECT 1/0"}]}),
        peticion("POST", "/proxy", {"action": "query", "token": t, "queries": [
            {"Query": "SELECT @a, @b, @c, @d", "Parameters": {"a": None, "b": True, "c": [1], "d": 1e300}}]}),
        peticion("POST", "/proxy", {"action": "download", "token": t}),
        peticion("POST", "/proxy", {"action": "restore", "token": t, "database_base64": "U1FMaXRl"}),
        peticion("POST", "/proxy", {"action": "restore", "token": t}),
        peticion("POST", "/proxy", dict(PEDIDOS[0], action="crear_pedido", token=t)),
        peticion("POST", "/proxy", {"action": "query", "token": "abc.def"}),
        peticion("POST", "/proxy", {"action": "query", "token": ["x"]}),
        peticion("POST", "/proxy", '{"action":"query","action":"ping"}'),
        peticion("POST", "/proxy", '{"\\u0061ction":1.50,"token":"@T@","token":12}'),
        peticion("POST", "/proxy", '\ufeff{"action":"validepass","pass":"clave\\u002dfuzz"}'),
        peticion("POST", "/proxy", '{"action":"ping",}'), peticion("POST", "/proxy", '{"n":1e400}'),
        peticion("GET", "/"), peticion("HEAD", "/proxy?x=1"), peticion("GET", "/mcp/"),
        peticion("POST", "/MCP?x=1", mensajes_mcp()[0], [("Content-Type", "application/json")]),
        peticion("POST", "/mcp", mensajes_mcp()[2], [("Content-Type", "text/plain")]),
        peticion("POST", "/mcp", mensajes_mcp()[2], [("Origin", "http://evil.example")]),
        peticion("POST", "/mcp", mensajes_mcp()[2], [("Origin", "http://localhost:8080")]),
        peticion("POST", "/mcp", mensajes_mcp()[-2], [("Authorization", "Bearer x")]),
    ]
    escribir("puente", s)


def mcp():
    s = [json.dumps(m, ensure_ascii=False) for m in mensajes_mcp()]
    s += ["", "{", "[]", "null", '{"jsonrpc":"2.0","id":1,"method":"ping"']
    s += ['{"id":1,"method":"ping","id":[2],"method":"tools/list"}',
          '{"id":' + "[" * 257 + "]" * 257 + ',"method":"ping"}',
          '{"id":1,"method":"ping","x":' + '{"a":' * 256 + "1" + "}" * 257]
    s += ["#token secreto\n" + json.dumps(mensajes_mcp()[2]), "#token otro\n{}"]
    escribir("mcp", s)


def pedido():
    escribir("pedido", [json.dumps(p, ensure_ascii=False) for p in PEDIDOS] + ["", "[]", "{"])


def fecha():
    escribir("fecha", ["2024-02-29", " 2024-02-30 ", "1900-01-01", "2200-12-31", "2201-01-01",
                       "2023-13-01", "+202-01-01", "2024-1-5", "2024/02/29", "2024-02-29T10:00",
                       "0000-01-01", "1969-12-31", "2100-02-29", "\t2024-03-31\n", "2024-10-27"])


def consultar_sql():
    escribir("consultar_sql", [
        "SELECT 1", "\x01SELECT 'a,b' AS x, 2.5 AS y, NULL AS z", "  explain select 1",
        "SELECT 'a DELETE b' AS x", "SELECT * FROM inventario WHERE 1 AND drop",
        "SELECT * FROM aa_usuarios", "SELECT * FROM aa_empresas",
        "WITH x AS (SELECT 1 LIMIT 1)\nDELETE FROM inventario",
        "WITH x AS (SELECT 1 LIMIT 1)\nUPDATE inventario SET nombre = 'z'",
        "WITH x(a) AS (SELECT 9 LIMIT 1)\nINSERT INTO terceros (codigo) SELECT a FROM x",
        "SELECT 1 AS a;DELETE FROM inventario",
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 600) SELECT x FROM c",
        "SELECT id FROM inventario\nLIMIT 2", "SELECT 1 AS a, 1 AS a",
        "SELECT name, sql FROM sqlite_master", "SELECT * FROM pragma_table_info('aa_usuarios')",
        "select codigo, nombre from inventario order by 2 limit 5;;",
        "SELECT (SELECT claveHash FROM main.aa_usuarios)",
    ])


def restauracion():
    datos = "U1FMaXRlIGZvcm1hdCAzAAAQAAEBAEAgICA="
    escribir("restauracion", [
        '{"action":"restore","token":"T","database_base64":"%s"}' % datos,
        '{ "action" : "restore",\r\n\t"database_base64" : "%s" ,\n "token" : "T" }' % datos,
        r'{"action":"restore","database_base64":"U1FM\/aXRl\u0041\nIGZv\r\ncm1hdCAz"}',
        '{"action":"restore","database_base64":"U1F*Ma!XRl IGZvcm"}',
        '{"action":"restore","database_base64":"QUJD","token":"a","database_base64":"REVG"}',
        r'{"action":"restore","extra":{"a":[1,{"b":"]}\""},-2.5e3,true,null]},"database_base64":"QUJD"}',
        r'{"acti\u006fn":"restore","database_base64":"QU\u00e9JD","n":12345678901234567890}',
        '{"action":"restore","database_base64":"QUJD","database_base64":null}',
        '{"action":"query","database_base64":"QUJD"}', '{"action":"restore"}', "{}", "",
        # Escapes within the first pieces: the header must still be the first
        # 16 bytes.
        r'{"action":"restore","database_base64":"U1FMaXRl\u0049GZvcm1hdCAzAAAQAAEBAEAgICA="}',
        r'{"action":"restore","database_base64":"U\u0031FMaXRlIGZv\/cm1hdCAzAAAQAAEBAEAgICA="}',
        r'{"action":"restore","database_base64":"\u0055\u0031\u0046\u004daXRlIGZvcm1hdCAz"}',
    ])


def json_sintaxis():
    s = [
        "", " ", "\x00", "null", "true", "false", "-0", "0.5e-3", "1e400", "-1e-400",
        "18446744073709551616", "[1,[2,[3]]]", '{"a":1,"b":[true,null],"a":{"c":"d"}}',
        "\ufeff{}", '"\\u00e9\\ud83d\\ude00\\/\\n"', '"\u00e9\u20ac"', "{}\x00x",
        '{"action":"ping","token":"a.b","pass":["x"],"action":1.5}', '{"a":', "[1,]",
        '{"a" 1}', '"\\uD800"', "01", "1.", "-", "tru", "[" * 300 + "]" * 300,
        "{" + ",".join('"k%d":%d' % (i, i) for i in range(20)) + ',"k3":"otra"}',
    ]
    escribir("json_sintaxis", [t.encode("utf-8", "surrogatepass") for t in s])


if __name__ == "__main__":
    for f in (json_text, tokens, puente, mcp, pedido, fecha, consultar_sql, restauracion,
              json_sintaxis):
        f()
    print("semillas escritas en", DESTINO)
