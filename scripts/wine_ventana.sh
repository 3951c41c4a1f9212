#!/usr/bin/env bash
# The real OrvanServer.exe under Wine, in a throw-away Wine prefix, driven
# from outside through its window's messages by the probe
# tests/window/win32/ventana_sonda.exe:
#  - the first start shows the form and serves the demo database; a second
#    start exits 0 and brings the first window forward; --salir ends a
#    running window; --tray starts hidden with the tray icon; --carpeta opens
#    the data folder;
#  - "Instalar servicio" and "Quitar servicio" against Wine's service
#    manager. Wine has no elevation, so the window starts orvanservicio.exe
#    directly through ORVAN_LANZADOR. ProgramData is set machine-wide, so
#    the window and the service share one data folder as on Windows.
#
#   bash scripts/wine_ventana.sh <windows build folder>
#
# Needs a display (DISPLAY; scripts/wine_pruebas.sh starts Xvfb). Talks only
# to 127.0.0.1 on a free port. Prints PASS/FAIL per check and exits non-zero
# when any check fails.
set -euo pipefail

compilado=$(cd "${1:?usage: wine_ventana.sh <windows build folder>}" && pwd)
sonda_exe="$compilado/tests/window/win32/ventana_sonda.exe"
for archivo in OrvanServer.exe orvanservicio.exe sqlite3.dll; do
  [ -f "$compilado/$archivo" ] || { echo "Falta $compilado/$archivo" >&2; exit 2; }
done
[ -f "$sonda_exe" ] || { echo "Falta $sonda_exe (compile con ORVAN_TESTS=ON)" >&2; exit 2; }
[ -n "${DISPLAY:-}" ] || { echo "Falta DISPLAY: la ventana necesita una pantalla" >&2; exit 2; }
raiz=$(cd "$(dirname "$0")/.." && pwd)

export LC_ALL=C.UTF-8
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset ProgramData

WINEPREFIX=$(mktemp -d /tmp/orvan-wine.XXXXXX)
export WINEPREFIX
terminar() {
  # Ends every process of this prefix only (windows and service included).
  timeout 60 wineserver -k >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap terminar EXIT

pasadas=0
fallidas=0
pasa() { echo "PASS: $1"; pasadas=$((pasadas + 1)); }
falla() {
  echo "FAIL: $1"
  shift
  for detalle in "$@"; do printf '%s\n' "$detalle" | sed 's/^/      /'; done
  fallidas=$((fallidas + 1))
}

echo "== Preparando el prefijo de Wine $WINEPREFIX"
timeout 60 wineserver -p
timeout 300 wineboot -i >/dev/null 2>&1
# One data folder for the window and the service, as on Windows: a service
# under Wine takes ProgramData from the profile list's Public folder, so the
# machine's ProgramData goes there too. And a generous time for the service
# to connect (see scripts/wine_servicio.sh). Both are read when the prefix
# starts, so it starts again.
timeout 60 wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\ProfileList' \
  /v ProgramData /t REG_EXPAND_SZ /d 'C:\users\Public' /f >/dev/null 2>&1
timeout 60 wine reg add 'HKLM\System\CurrentControlSet\Control' /v ServicesPipeTimeout \
  /t REG_SZ /d 60000 /f >/dev/null 2>&1
timeout 60 wineserver -k || true
timeout 60 wineserver -w || true
timeout 60 wineserver -p
timeout 120 wine cmd /c exit >/dev/null 2>&1 || true
for i in $(seq 1 60); do
  arranque=$(WINEDEBUG=err+sc timeout 60 wine sc start RpcSs 2>&1 || true)
  case "$arranque" in
    *"service 1055"*) sleep 1 ;;
    *) break ;;
  esac
done

carpeta_unix="$WINEPREFIX/drive_c/Orván Ventana"
carpeta_win='C:\Orván Ventana'
mkdir -p "$carpeta_unix"
cp "$compilado/OrvanServer.exe" "$compilado/orvanservicio.exe" "$compilado/sqlite3.dll" \
  "$sonda_exe" "$carpeta_unix/"
ventana="$carpeta_win\\OrvanServer.exe"
sonda_win="$carpeta_win\\ventana_sonda.exe"
datos_unix="$WINEPREFIX/drive_c/users/Public/OrvanServer"
datos_win='C:\users\Public\OrvanServer'
log="$datos_unix/orvanserver.log"
puerto=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

mkdir -p "$datos_unix"
sh "$raiz/scripts/crear_demo.sh" "$datos_unix/kardex.db" >/dev/null
printf '[servidor]\r\nBaseDatos=%s\r\nPuerto=%s\r\nAutoIniciar=1\r\nBackupsActivo=0\r\n' \
  "$datos_win\\kardex.db" "$puerto" >"$datos_unix/orvanserver.ini"

# The probe; its output without CRs.
sonda() { timeout 120 wine "$sonda_win" "$@" 2>/dev/null | tr -d '\r'; }
# Starts the window in the background; PID_VENTANA is the wine process.
abrir() {
  ORVAN_LANZADOR="$carpeta_win\\orvanservicio.exe" wine "$ventana" "$@" >/dev/null 2>&1 &
  PID_VENTANA=$!
}
# Waits up to `segundos` for a control to show `texto`.
esperar_texto() {
  local control=$1 texto=$2 segundos=${3:-60} i
  for i in $(seq 1 "$segundos"); do
    [ "$(sonda texto "$control")" = "$texto" ] && return 0
    sleep 1
  done
  return 1
}
# Waits up to 60 s for the wine process of a window to end.
esperar_fin() {
  local pid=$1 i
  for i in $(seq 1 60); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 1
  done
  return 1
}
log_tiene() { [ -f "$log" ] && tr -d '\r' <"$log" | sed 's/^\[[^]]*\] //' | grep -qxF -- "$1"; }
esperar_log() {
  local i
  for i in $(seq 1 "${2:-60}"); do
    log_tiene "$1" && return 0
    sleep 1
  done
  return 1
}
ping_puente() {
  curl -s -m 10 -X POST -H 'Content-Type: application/json' --data '{"action":"ping"}' \
    "http://127.0.0.1:$puerto/proxy" || true
}
estado_servicio() {
  timeout 60 wine sc query OrvanServer 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *STATE *: *\([0-9]*\).*/\1/p' || true
}

echo "== Comprobaciones (puerto $puerto)"

# First start, shown, serving the database of its ini file.
abrir --ventana
if [ "$(sonda esperar visible 60; echo $?)" = 0 ] &&
  [ "$(sonda texto titulo)" = 'OrvanServer - puente SQLite para KardexOrvan' ]; then
  pasa "arranca y muestra su formulario TfrmPrincipal"
else
  falla "arranca y muestra su formulario" "$(sonda texto titulo)"
fi
if esperar_texto lblEstado "Activo - $puerto" && [ "$(ping_puente)" = '{"success":"Pong"}' ]; then
  pasa "con AutoIniciar sirve /proxy en su puerto"
else
  falla "con AutoIniciar sirve /proxy" "$(sonda texto lblEstado)" "$(tr -d '\r' <"$log" 2>/dev/null)"
fi

# Closing hides it; a second start brings it back and ends at once.
sonda cerrar >/dev/null
sonda esperar oculta 30 >/dev/null || true
set +e
timeout 120 wine "$ventana" >/dev/null 2>&1
rc=$?
set -e
if [ "$rc" = 0 ] && [ "$(sonda esperar visible 30; echo $?)" = 0 ] &&
  [ "$(sonda frente; echo $?)" = 0 ]; then
  pasa "un segundo arranque sale con 0 y trae al frente la ventana escondida"
else
  falla "segundo arranque" "rc $rc" "visible/frente: $(sonda esperar visible 1; echo $?)/$(sonda frente; echo $?)"
fi

# "Instalar servicio": the window's own server stops, the service takes the
# port, the window shows the service's state.
sonda pulsar btnInstalar >/dev/null
if esperar_texto lblEstado "Servicio activo - $puerto" 90 && [ "$(estado_servicio)" = 4 ] &&
  esperar_log "Servicio instalado y en ejecucion (puerto $puerto)." 30; then
  pasa "Instalar servicio: el servicio arranca y la ventana muestra Servicio activo"
else
  falla "Instalar servicio" "$(sonda texto lblEstado)" "estado: $(estado_servicio)" \
    "$(tr -d '\r' <"$log" 2>/dev/null | tail -n 15)"
fi
if log_tiene "Modo servicio. Base de datos: $datos_win\\kardex.db  puerto: $puerto" &&
  [ "$(ping_puente)" = '{"success":"Pong"}' ]; then
  pasa "el servicio sirve /proxy con la configuracion de la ventana (una carpeta de datos)"
else
  falla "el servicio sirve con la configuracion de la ventana" "$(tr -d '\r' <"$log" | tail -n 15)"
fi

# "Quitar servicio": two presses within six seconds.
sonda pulsar btnQuitar >/dev/null
esperar_log 'Para quitar el servicio, pulse otra vez "Quitar servicio" dentro de 6 segundos.' 20 || true
sonda pulsar btnQuitar >/dev/null
if esperar_log 'Servicio de Windows quitado.' 60 && [ -z "$(estado_servicio)" ] &&
  esperar_texto lblEstado Detenido 30; then
  pasa "Quitar servicio dos veces: el servicio se quita y la ventana queda Detenido"
else
  falla "Quitar servicio" "$(sonda texto lblEstado)" "estado: $(estado_servicio)" \
    "$(tr -d '\r' <"$log" | tail -n 15)"
fi

# --salir ends the running window (as the uninstaller does).
set +e
timeout 120 wine "$ventana" --salir >/dev/null 2>&1
rc=$?
set -e
if [ "$rc" = 0 ] && [ "$(sonda esperar ninguna 30; echo $?)" = 0 ] && esperar_fin "$PID_VENTANA"; then
  pasa "--salir cierra la ventana en marcha y sale con 0"
else
  falla "--salir" "rc $rc"
fi
set +e
timeout 60 wine "$ventana" --salir >/dev/null 2>&1
rc=$?
set -e
if [ "$rc" = 0 ]; then pasa "--salir sin ventana en marcha sale con 0"; else falla "--salir sin ventana" "rc $rc"; fi

# --tray: hidden, in the tray.
abrir --tray
if [ "$(sonda esperar oculta 60; echo $?)" = 0 ] && [ "$(sonda bandeja; echo $?)" = 0 ]; then
  pasa "--tray arranca escondida con el icono en la bandeja"
else
  falla "--tray" "oculta/bandeja: $(sonda esperar oculta 1; echo $?)/$(sonda bandeja; echo $?)"
fi
timeout 120 wine "$ventana" --salir >/dev/null 2>&1 || true
esperar_fin "$PID_VENTANA" || true

# --carpeta: opens the data folder, logs it, no window.
set +e
timeout 120 wine "$ventana" --CARPETA >/dev/null 2>&1
rc=$?
set -e
if [ "$rc" = 0 ] && esperar_log "--carpeta: abierta $datos_win" 10 &&
  [ "$(sonda esperar ninguna 1; echo $?)" = 0 ]; then
  pasa "--CARPETA abre la carpeta de datos sin ventana"
else
  falla "--carpeta" "rc $rc" "$(tr -d '\r' <"$log" | tail -n 3)"
fi

echo "Resumen: $pasadas PASS, $fallidas FAIL"
[ "$fallidas" = 0 ]
