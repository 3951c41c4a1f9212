"""Shared pieces of the reliability runs: a private data folder with its
orvanserver.ini and demo database, the release orvanservicio started
headless on a loopback port, and a small HTTP client over raw sockets.

Everything talks to 127.0.0.1 only and every wait is bounded.
"""
import json
import os
import resource
import shutil
import signal
import socket
import sqlite3
import subprocess
import tempfile
import time

RAIZ = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
EXE_DEFECTO = os.path.join(RAIZ, "build-rel-release", "orvanservicio")
CLAVE = "clave-de-fiabilidad"


def puerto_libre():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    p = s.getsockname()[1]
    s.close()
    return p


class Servidor:
    """A data folder (ProgramData) with orvanserver.ini and kardex.db, and
    the orvanservicio process running on it. The folder goes away with
    cerrar() unless `conservar`."""

    def __init__(self, exe=EXE_DEFECTO, mcp=True, conservar=False):
        if not os.path.exists(exe):
            raise SystemExit("falta %s: compile con cmake -S . -B build-rel-release "
                             "-G Ninja -DCMAKE_BUILD_TYPE=Release -DORVAN_TESTS=OFF "
                             "-DORVAN_WINDOW=OFF && ninja -C build-rel-release orvanservicio" % exe)
        self.exe = exe
        self.conservar = conservar
        self.dir = tempfile.mkdtemp(prefix="orvan-fiab-")
        self.base = os.path.join(self.dir, "kardex.db")
        self.datos = os.path.join(self.dir, "OrvanServer")
        os.makedirs(self.datos)
        subprocess.run(["sh", os.path.join(RAIZ, "scripts", "crear_demo.sh"), self.base],
                       check=True, stdout=subprocess.DEVNULL)
        self.puerto = puerto_libre()
        ini = os.path.join(self.datos, "orvanserver.ini")
        with open(ini, "w", encoding="utf-8") as f:
            f.write("[servidor]\nBaseDatos=%s\nPuerto=%d\nBackups=%s\nAutoIniciar=1\n"
                    "BackupsActivo=1\n[mcp]\nActivo=%d\nToken=\n[ui]\nIdioma=es\n"
                    "[seguridad]\nPass=%s\n"
                    % (self.base, self.puerto, os.path.join(self.dir, "backs"),
                       1 if mcp else 0, CLAVE))
        os.chmod(ini, 0o600)
        self.log = os.path.join(self.datos, "orvanserver.log")
        self.proc = None
        self.arranques = 0

    def sql(self, texto):
        """Runs SQL on the database with Python's own sqlite3 (not the server)."""
        con = sqlite3.connect(self.base, timeout=30)
        try:
            cur = con.execute(texto)
            filas = cur.fetchall()
            con.commit()
            return filas
        finally:
            con.close()

    def iniciar(self, espera=15.0, descriptores=None):
        """Starts the server; `descriptores` sets its soft and hard limit on
        open descriptors (the server raises the soft one to the hard one)."""
        env = dict(os.environ, ProgramData=self.dir)
        self.salida = open(os.path.join(self.dir, "salida-%d.txt" % self.arranques), "wb")

        def limitar():
            if descriptores:
                resource.setrlimit(resource.RLIMIT_NOFILE, (descriptores, descriptores))

        self.proc = subprocess.Popen([self.exe, "--headless"], env=env, stdout=self.salida,
                                     stderr=subprocess.STDOUT, cwd=self.dir, preexec_fn=limitar)
        self.arranques += 1
        limite = time.time() + espera
        while time.time() < limite:
            if self.proc.poll() is not None:
                raise RuntimeError("orvanservicio terminó al arrancar (código %s)" % self.proc.returncode)
            try:
                r = pedir(self.puerto, "POST", "/proxy", b'{"action":"ping"}', espera=2)
                if r.estado == 200:
                    return
            except OSError:
                pass
            time.sleep(0.1)
        raise RuntimeError("orvanservicio no respondió en %.0f s" % espera)

    def vivo(self):
        return self.proc is not None and self.proc.poll() is None

    def matar(self):
        """SIGKILL: no chance to clean anything up."""
        if self.vivo():
            self.proc.send_signal(signal.SIGKILL)
        if self.proc is not None:
            self.proc.wait(timeout=10)

    def detener(self):
        if self.vivo():
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.matar()

    def rss_kib(self):
        """Resident set size of the server (VmRSS), and its peak (VmHWM)."""
        valores = {}
        with open("/proc/%d/status" % self.proc.pid) as f:
            for linea in f:
                if linea.startswith(("VmRSS:", "VmHWM:", "Threads:")):
                    clave, valor = linea.split(":", 1)
                    valores[clave] = int(valor.split()[0])
        return valores

    def reiniciar_pico(self):
        """Starts a new peak (VmHWM) from the present RSS (Linux clear_refs 5)."""
        try:
            with open("/proc/%d/clear_refs" % self.proc.pid, "w") as f:
                f.write("5")
            return True
        except OSError:
            return False

    def leer_log(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def cerrar(self):
        self.detener()
        if not self.conservar:
            shutil.rmtree(self.dir, ignore_errors=True)


class Respuesta:
    def __init__(self, estado, cabeceras, cuerpo, crudo):
        self.estado = estado
        self.cabeceras = cabeceras
        self.cuerpo = cuerpo
        self.crudo = crudo

    def json(self):
        return json.loads(self.cuerpo.decode("utf-8"))


def leer_hasta_cierre(s, espera):
    """Everything the peer sends until it closes (or `espera` s of silence)."""
    s.settimeout(espera)
    trozos = []
    while True:
        try:
            d = s.recv(65536)
        except socket.timeout:
            break
        except ConnectionResetError:
            break
        if not d:
            break
        trozos.append(d)
    return b"".join(trozos)


def analizar(crudo):
    """Splits a raw answer; status 0 when no status line came back."""
    if not crudo.startswith(b"HTTP/1."):
        return Respuesta(0, {}, b"", crudo)
    cabeza, _, cuerpo = crudo.partition(b"\r\n\r\n")
    lineas = cabeza.split(b"\r\n")
    try:
        estado = int(lineas[0].split(b" ")[1])
    except (IndexError, ValueError):
        return Respuesta(0, {}, b"", crudo)
    cabeceras = {}
    for l in lineas[1:]:
        k, _, v = l.partition(b":")
        cabeceras[k.strip().lower().decode("latin-1")] = v.strip().decode("latin-1")
    return Respuesta(estado, cabeceras, cuerpo, crudo)


def enviar_crudo(puerto, datos, espera=30.0, desde=None):
    """Sends raw bytes (from the loopback address `desde`, when given), then
    reads the answer until the server closes."""
    s = socket.create_connection(("127.0.0.1", puerto), timeout=espera,
                                 source_address=(desde, 0) if desde else None)
    try:
        s.sendall(datos)
        return analizar(leer_hasta_cierre(s, espera))
    finally:
        s.close()


def pedir(puerto, metodo, ruta, cuerpo=b"", cabeceras=None, espera=30.0, desde=None):
    cab = {"Host": "127.0.0.1", "Content-Length": str(len(cuerpo))}
    if cuerpo:
        cab["Content-Type"] = "application/json"
    cab.update(cabeceras or {})
    cabeza = "%s %s HTTP/1.1\r\n" % (metodo, ruta)
    cabeza += "".join("%s: %s\r\n" % kv for kv in cab.items()) + "\r\n"
    return enviar_crudo(puerto, cabeza.encode("latin-1") + cuerpo, espera, desde)


def proxy(puerto, objeto, espera=30.0, desde=None):
    return pedir(puerto, "POST", "/proxy", json.dumps(objeto).encode("utf-8"), espera=espera,
                 desde=desde)


def mcp(puerto, metodo, params=None, ident=1, espera=30.0):
    msg = {"jsonrpc": "2.0", "id": ident, "method": metodo}
    if params is not None:
        msg["params"] = params
    return pedir(puerto, "POST", "/mcp", json.dumps(msg).encode("utf-8"),
                 {"Accept": "application/json, text/event-stream"}, espera=espera)


def token(puerto):
    r = proxy(puerto, {"action": "login", "pass": CLAVE})
    if r.estado != 200:
        raise RuntimeError("login falló: %d %r" % (r.estado, r.cuerpo[:200]))
    return r.json()["token"]
