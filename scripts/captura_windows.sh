#!/usr/bin/env bash
# Screenshots of the Windows window (OrvanServer.exe) under Wine, on a
# virtual X server of its own: the form in Spanish and in English with its
# server running on the demo database, after a login from a client.
#
#   bash scripts/captura_windows.sh [windows build folder]    (default build-win)
#
# Writes docs/ventana-windows-es.png and docs/ventana-windows-en.png. Not
# part of CI. The build folder needs the test programs (ORVAN_TESTS=ON) for
# the probe that drives the window. Needs Xvfb and ImageMagick's import.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
compilado=$(cd "${1:-$raiz/build-win}" && pwd)
sonda_exe="$compilado/tests/window/win32/ventana_sonda.exe"
for archivo in "$compilado/OrvanServer.exe" "$compilado/sqlite3.dll" "$sonda_exe"; do
  [ -f "$archivo" ] || { echo "Falta $archivo" >&2; exit 2; }
done
for programa in wine wineserver Xvfb import curl python3; do
  command -v "$programa" >/dev/null || { echo "Falta $programa" >&2; exit 2; }
done

export LC_ALL=C.UTF-8 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset ProgramData
trabajo=$(mktemp -d /tmp/orvan-captura.XXXXXX)
export WINEPREFIX="$trabajo/wine"
mkdir -p "$WINEPREFIX"

# A display of our own; Xvfb writes its number once it is ready.
Xvfb -displayfd 5 -screen 0 1280x1024x24 -nolisten tcp 5>"$trabajo/pantalla" 2>/dev/null &
xvfb=$!
terminar() {
  timeout 60 wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$trabajo"
}
trap terminar EXIT
for i in $(seq 1 100); do
  [ -s "$trabajo/pantalla" ] && break
  sleep 0.1
done
export DISPLAY=":$(head -n 1 "$trabajo/pantalla")"

echo "== Wine prefix $WINEPREFIX on $DISPLAY"
timeout 60 wineserver -p
timeout 300 wineboot -i >/dev/null 2>&1
# The form's fonts are Windows' own; the closest free ones stand in.
for fuente in 'Segoe UI=Liberation Sans' 'Consolas=Liberation Mono'; do
  timeout 60 wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "${fuente%%=*}" \
    /t REG_SZ /d "${fuente#*=}" /f >/dev/null 2>&1
done
timeout 60 wineserver -k || true
timeout 60 wineserver -w || true
timeout 60 wineserver -p

programa_unix="$WINEPREFIX/drive_c/Program Files/OrvanServer"
programa_win='C:\Program Files\OrvanServer'
mkdir -p "$programa_unix"
cp "$compilado/OrvanServer.exe" "$compilado/sqlite3.dll" "$sonda_exe" "$programa_unix/"
datos_unix="$WINEPREFIX/drive_c/ProgramData/OrvanServer"
mkdir -p "$datos_unix"
sh "$raiz/scripts/crear_demo.sh" "$datos_unix/kardex.db" >/dev/null
puerto=8080
python3 -c 'import socket; s=socket.socket(); s.bind(("0.0.0.0", 8080))' 2>/dev/null ||
  puerto=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
clave=mi_clave_de_prueba
printf '[servidor]\r\nBaseDatos=%s\r\nPuerto=%s\r\nAutoIniciar=1\r\nBackupsActivo=1\r\n[seguridad]\r\nPass=%s\r\n[ui]\r\nIdioma=es\r\n' \
  'C:\ProgramData\OrvanServer\kardex.db' "$puerto" "$clave" >"$datos_unix/orvanserver.ini"

sonda() { timeout 120 wine "$programa_win\\ventana_sonda.exe" "$@" 2>/dev/null | tr -d '\r'; }
esperar() {
  local i
  for i in $(seq 1 60); do
    eval "$1" && return 0
    sleep 1
  done
  echo "No llego: $1" >&2
  return 1
}

wine "$programa_win\\OrvanServer.exe" --ventana >/dev/null 2>&1 &
sonda esperar visible 60
esperar '[ "$(sonda texto lblEstado)" = "Activo - $puerto" ]'
curl -s -m 10 -X POST "http://127.0.0.1:$puerto/proxy" -H 'Content-Type: application/json' \
  -d "{\"action\":\"login\",\"pass\":\"$clave\"}" >/dev/null
esperar 'sonda texto memoLog | grep -q "\[login\] -> 200"'

captura() {
  local titulo=$1 destino=$2
  sleep 1  # the last repaint after the texts changed
  import -window "$titulo" "$destino"
  echo "== $destino"
}
captura 'OrvanServer - puente SQLite para KardexOrvan' "$raiz/docs/ventana-windows-es.png"
sonda idioma 1
esperar '[ "$(sonda texto lblEstado)" = "Running - $puerto" ]'
captura 'OrvanServer - SQLite bridge for KardexOrvan' "$raiz/docs/ventana-windows-en.png"
sonda pulsar miSalir >/dev/null
