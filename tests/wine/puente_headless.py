#!/usr/bin/env python3
"""The Windows orvanservicio.exe, run headless under Wine, served to Linux
clients over loopback: status page, bridge actions (login, query,
transaction, order, download, restore) and the MCP endpoint. The data
folder and the database sit in folders whose names carry non-ASCII letters,
so every path goes through the wide-character calls.

  puente_headless.py <windows build folder>

Exits non-zero on the first failed check; prints one line per check.
"""
import base64
import http.client
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import zipfile

RAIZ = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CLAVE = "clave_de_prueba_win"


def puerto_libre():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    p = s.getsockname()[1]
    s.close()
    return p


def pedir(puerto, metodo, ruta, cuerpo=b"", cabeceras=None, espera=60):
    c = http.client.HTTPConnection("127.0.0.1", puerto, timeout=espera)
    c.request(metodo, ruta, body=cuerpo, headers=cabeceras or {})
    r = c.getresponse()
    datos = r.read()
    c.close()
    return r.status, dict(r.getheaders()), datos


def proxy(puerto, objeto):
    estado, _, datos = pedir(puerto, "POST", "/proxy", json.dumps(objeto).encode("utf-8"),
                             {"Content-Type": "application/json"})
    return estado, datos


def comprobar(condicion, nombre, detalle=""):
    if not condicion:
        print("FALLO: %s %s" % (nombre, detalle[:400] if isinstance(detalle, str) else detalle))
        sys.exit(1)
    print("ok: %s" % nombre)


def main():
    build = os.path.abspath(sys.argv[1])
    tmp = tempfile.mkdtemp(prefix="orvan-wine-")
    proc = None
    try:
        datos = os.path.join(tmp, "Datos ñandú")
        programa = os.path.join(tmp, "Programa á")
        os.makedirs(datos)
        os.makedirs(programa)
        for f in ("orvanservicio.exe", "sqlite3.dll"):
            shutil.copy(os.path.join(build, f), programa)
        base = os.path.join(datos, "kardex ñ.db")
        subprocess.run(["bash", os.path.join(RAIZ, "scripts", "crear_demo.sh"), base],
                       check=True, stdout=subprocess.DEVNULL)
        puerto = puerto_libre()
        winbase = subprocess.run(["winepath", "-w", base], check=True, capture_output=True,
                                 text=True).stdout.strip()
        # An ini beside the program makes its folder the data folder.
        ini = ("[servidor]\r\nBaseDatos=%s\r\nPuerto=%d\r\nBackupsActivo=1\r\n"
               "Backups=%s\r\n[mcp]\r\nActivo=1\r\n[seguridad]\r\nPass=%s\r\n"
               % (winbase, puerto, winbase.rsplit("\\", 1)[0] + "\\backs", CLAVE))
        with open(os.path.join(programa, "orvanserver.ini"), "w", encoding="utf-8", newline="") as f:
            f.write(ini)
        salida = open(os.path.join(tmp, "salida.txt"), "wb")
        proc = subprocess.Popen(["wine", os.path.join(programa, "orvanservicio.exe"), "--headless"],
                                stdout=salida, stderr=subprocess.STDOUT)
        limite = time.time() + 90
        while time.time() < limite:
            try:
                socket.create_connection(("127.0.0.1", puerto), timeout=1).close()
                break
            except OSError:
                if proc.poll() is not None:
                    break
                time.sleep(0.3)
        # The listener answers a moment before the start lines are printed:
        # wait for the last of them.
        limite = time.time() + 30
        while True:
            salida.flush()
            texto = open(os.path.join(tmp, "salida.txt"), "rb").read().decode("utf-8", "replace")
            if "Ctrl+C para terminar." in texto or proc.poll() is not None or time.time() > limite:
                break
            time.sleep(0.2)
        comprobar(proc.poll() is None, "headless escucha", texto)
        comprobar("OrvanServer escuchando en http://localhost:%d/" % puerto in texto and
                  "BD: " + winbase in texto, "lineas de arranque en UTF-8", texto)

        estado, cab, cuerpo = pedir(puerto, "GET", "/")
        pagina = cuerpo.decode("utf-8")
        comprobar(estado == 200 and "conectada" in pagina and "kardex ñ.db" in pagina,
                  "pagina de estado", pagina)
        comprobar(cab.get("Connection") == "close", "Connection: close")

        estado, cuerpo = proxy(puerto, {"action": "ping"})
        comprobar(estado == 200 and json.loads(cuerpo) == {"success": "Pong"}, "ping", cuerpo)
        estado, cuerpo = proxy(puerto, {"action": "login", "pass": "mala"})
        comprobar(estado == 401, "login con clave mala", cuerpo)
        estado, cuerpo = proxy(puerto, {"action": "login", "pass": CLAVE})
        comprobar(estado == 200, "login", cuerpo)
        token = json.loads(cuerpo)["token"]

        estado, cuerpo = proxy(puerto, {"action": "transaction", "token": token, "queries": [
            {"Query": "CREATE TABLE prueba_win(id INTEGER PRIMARY KEY, nombre TEXT, valor REAL)",
             "Parameters": {}},
            {"Query": "INSERT INTO prueba_win(nombre, valor) VALUES (@n, @v)",
             "Parameters": {"@n": "Año ñandú €", "@v": 2.5}}]})
        comprobar(estado == 200, "transaction", cuerpo)
        estado, cuerpo = proxy(puerto, {"action": "query", "token": token, "queries": [
            {"Query": "SELECT nombre, valor FROM prueba_win", "Parameters": {}}]})
        comprobar(estado == 200 and "Año ñandú €" in cuerpo.decode("utf-8") and b"2.5" in cuerpo,
                  "query devuelve UTF-8 y punto decimal", cuerpo)

        estado, cuerpo = proxy(puerto, {"action": "query", "token": token, "queries": [
            {"Query": "SELECT codigo FROM inventario ORDER BY codigo LIMIT 1", "Parameters": {}}]})
        codigo = json.loads(cuerpo)
        codigo = json.dumps(codigo)
        m = re.search(r'"codigo":\s*"([^"]+)"', codigo)
        comprobar(m is not None, "codigo de producto", codigo)
        estado, cuerpo = proxy(puerto, {"action": "crear_pedido", "token": token, "items": [
            {"codigo": m.group(1), "cantidad": 2, "valor": 11900, "iva": 19}]})
        comprobar(estado == 200 and json.loads(cuerpo).get("ok") is True, "crear_pedido", cuerpo)

        estado, cab, cuerpo = pedir(puerto, "POST", "/proxy",
                                    json.dumps({"action": "download", "token": token}).encode())
        comprobar(estado == 200 and cuerpo.startswith(b"SQLite format 3\x00") and
                  str(len(cuerpo)) == cab.get("Content-Length"), "download", str(estado))
        backs = os.path.join(datos, "backs")
        for _ in range(50):
            if not any(n.startswith(".tmp_") for n in os.listdir(backs)):
                break
            time.sleep(0.1)
        comprobar(not any(n.startswith(".tmp_") for n in os.listdir(backs)),
                  "download borra su copia temporal", str(os.listdir(backs)))
        zips = [n for n in os.listdir(backs) if n.startswith("kardex_") and n.endswith(".zip")]
        comprobar(len(zips) == 1, "respaldo diario .zip tras el login", str(os.listdir(backs)))
        with zipfile.ZipFile(os.path.join(backs, zips[0])) as z:
            comprobar(z.testzip() is None and z.namelist() == [zips[0][:-4] + ".db"],
                      "el .zip se lee y guarda la base", str(z.namelist()))

        # Restore the downloaded copy (which lacks nothing) after dropping a row.
        subprocess.run(["sqlite3", base, "DELETE FROM prueba_win"], check=True)
        estado, cuerpo = proxy(puerto, {"action": "restore", "token": token,
                                        "database_base64": base64.b64encode(cuerpo).decode()})
        comprobar(estado == 200 and json.loads(cuerpo).get("success") is True, "restore", cuerpo)
        cuenta = subprocess.run(["sqlite3", base, "SELECT COUNT(*) FROM prueba_win"], check=True,
                                capture_output=True, text=True).stdout.strip()
        comprobar(cuenta == "1", "restore devuelve la fila", cuenta)

        estado, _, cuerpo = pedir(puerto, "POST", "/mcp", json.dumps(
            {"jsonrpc": "2.0", "id": 1, "method": "tools/list"}).encode(),
            {"Content-Type": "application/json", "Accept": "application/json, text/event-stream"})
        herramientas = json.loads(cuerpo)["result"]["tools"]
        comprobar(estado == 200 and len(herramientas) == 16, "MCP tools/list: 16", cuerpo)
        estado, _, cuerpo = pedir(puerto, "POST", "/mcp", json.dumps(
            {"jsonrpc": "2.0", "id": 2, "method": "tools/call",
             "params": {"name": "consultar_sql", "arguments": {"sql": "SELECT nombre FROM prueba_win"}}}).encode(),
            {"Content-Type": "application/json"})
        comprobar(estado == 200 and "Año ñandú €" in cuerpo.decode("utf-8"), "MCP consultar_sql", cuerpo)
        estado, _, cuerpo = pedir(puerto, "POST", "/mcp", json.dumps(
            {"jsonrpc": "2.0", "id": 3, "method": "tools/call",
             "params": {"name": "consultar_sql", "arguments": {"sql": "DELETE FROM prueba_win"}}}).encode(),
            {"Content-Type": "application/json"})
        comprobar(json.loads(cuerpo)["result"]["isError"] is True, "MCP consultar_sql no escribe", cuerpo)

        log = open(os.path.join(programa, "orvanserver.log"), "rb").read().decode("utf-8")
        comprobar("Servidor escuchando en el puerto %d" % puerto in log and CLAVE not in log and
                  token not in log, "log sin secretos", log[-400:])

        # A second server on the same port is refused (exclusive bind).
        otra = subprocess.run(["wine", os.path.join(programa, "orvanservicio.exe"), "--headless"],
                              capture_output=True, timeout=120)
        comprobar(otra.returncode == 1 and ("El puerto %d está ocupado por otro programa" % puerto)
                  .encode("utf-8") in otra.stdout, "puerto ocupado", otra.stdout)
        print("puente_headless: todo correcto")
    finally:
        if proc is not None and proc.poll() is None:
            proc.kill()
            proc.wait(timeout=30)
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
