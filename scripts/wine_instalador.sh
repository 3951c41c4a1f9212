#!/usr/bin/env bash
# The Windows installer and uninstaller under Wine, silent (/S):
#  - a fresh install puts the three programs in C:\Program Files\OrvanServer,
#    a Start-menu shortcut and the Programs and Features entry in place;
#  - the installed window starts, writes "OrvanServer iniciado" to the data
#    folder's log, serves, and leaves with OrvanServer.exe --salir;
#  - installing again while the window runs ends the window first;
#  - installing again while the service runs stops it, replaces the files
#    and starts it again;
#  - the uninstaller ends the window, removes the service, the programs,
#    the shortcut and the entry, and keeps both data folders as they were.
#
#   bash scripts/wine_instalador.sh <windows build folder>
#
# The folder must hold OrvanServer.exe, orvanservicio.exe and sqlite3.dll;
# the installer is built from them first (installer/construir.sh). Runs in
# $WINEPREFIX when set (scripts/wine_pruebas.sh passes its own), else in a
# throw-away prefix; starts Xvfb when there is no $DISPLAY. Talks only to
# 127.0.0.1. Prints PASS/FAIL per check, exits non-zero when any fails.
set -euo pipefail

if [ $# -ne 1 ] || [ ! -f "$1/orvanservicio.exe" ] || [ ! -f "$1/OrvanServer.exe" ]; then
  echo "Uso: $0 <carpeta con OrvanServer.exe, orvanservicio.exe y sqlite3.dll>" >&2
  exit 2
fi
compilado=$(cd "$1" && pwd)
raiz=$(cd "$(dirname "$0")/.." && pwd)
for programa in wine wineserver wineboot curl sqlite3 python3 timeout iconv makensis; do
  command -v "$programa" >/dev/null || { echo "Falta $programa" >&2; exit 2; }
done

export LC_ALL=C.UTF-8
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" # no Mono/Gecko prompts while the prefix is made
export ORVAN_PAUSA_MS=0
# The host's value would leak into Wine's environment and move the data folder.
unset ProgramData

trabajo=$(mktemp -d /tmp/orvan-instalador.XXXXXX)
prefijo_propio=0
if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX=$(mktemp -d /tmp/orvan-wine.XXXXXX)
  prefijo_propio=1
fi
export WINEPREFIX
xvfb_pid=""
ventana_pid=""

terminar() {
  # Only what this script started: the window's Wine process, our Xvfb, and
  # the prefix when it is ours (every process in it, the service included).
  if [ -n "$ventana_pid" ]; then kill "$ventana_pid" 2>/dev/null || true; fi
  if [ "$prefijo_propio" = 1 ]; then
    timeout 60 wineserver -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
  fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$trabajo"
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

# Polls `condicion` (a command) every second, at most `segundos` times.
esperar() {
  local segundos=$1 i
  shift
  for i in $(seq 1 "$segundos"); do
    "$@" && return 0
    sleep 1
  done
  return 1
}

puerto_libre() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
http_estado() {
  curl -s -m 10 -o /dev/null -w '%{http_code}' "http://127.0.0.1:$1/" || true
}
responde() { [ "$(http_estado "$1")" = 200 ]; }
no_responde() { [ "$(http_estado "$1")" = 000 ]; }

consulta_servicio() { timeout 60 wine sc query OrvanServer 2>/dev/null | tr -d '\r' || true; }
estado_servicio() { consulta_servicio | sed -n 's/^ *STATE *: *\([0-9]*\).*/\1/p'; }
servicio_en_marcha() { [ "$(estado_servicio)" = 4 ]; }
sin_servicio() { [ -z "$(estado_servicio)" ]; }

# Lines of a log file (CRs removed, time stamps cut) after line `desde`.
log_desde() {
  local archivo=$1 desde=$2
  [ -f "$archivo" ] || return 0
  tail -n +"$((desde + 1))" "$archivo" | tr -d '\r' | sed 's/^\[[^]]*\] //'
}
lineas() { if [ -f "$1" ]; then wc -l <"$1"; else echo 0; fi; }
# Whether the log has a line beginning with `texto` after line `desde`. (Read
# whole before grep: an early exit of grep -q would break the pipe.)
log_tiene() { grep -q -- "^$3" <<<"$(log_desde "$1" "$2")"; }

proceso_vivo() { kill -0 "$1" 2>/dev/null; }
proceso_terminado() { ! proceso_vivo "$1"; }

# The registry entry of Programs and Features as NAME=VALUE lines (reg.exe
# writes to a pipe in the OEM code page, 437 for the C locale).
entrada_desinstalar() {
  timeout 60 wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\OrvanServer' \
    /reg:64 2>/dev/null | iconv -f CP437 -t UTF-8 | tr -d '\r' |
    sed -n 's/^ *\([A-Za-z]*\) *REG_[A-Z_]* *\(.*\)$/\1=\2/p' || true
}

# Runs the installer silently; RC its exit code.
instalar() {
  set +e
  timeout 300 wine "$instalador_win" /S >"$trabajo/salida" 2>&1
  RC=$?
  set -e
}

# Starts the installed window with --ventana in the background and waits
# for a new "OrvanServer iniciado" line in the user's data folder's log.
abrir_ventana() {
  local antes
  antes=$(lineas "$log_ventana")
  wine "$programas_win\\OrvanServer.exe" --ventana >/dev/null 2>&1 &
  ventana_pid=$!
  esperar 120 log_tiene "$log_ventana" "$antes" 'OrvanServer iniciado'
}

# --- The display, the prefix and the installer ---

if [ -z "${DISPLAY:-}" ]; then
  command -v Xvfb >/dev/null || { echo "Falta Xvfb (paquete xvfb)" >&2; exit 2; }
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$trabajo/pantalla" >/dev/null 2>&1 &
  xvfb_pid=$!
  hay_pantalla() { [ -s "$trabajo/pantalla" ]; }
  esperar 30 hay_pantalla || { echo "Xvfb no arranco" >&2; exit 1; }
  DISPLAY=":$(head -n 1 "$trabajo/pantalla")"
  export DISPLAY
fi

echo "== Prefijo de Wine $WINEPREFIX (pantalla $DISPLAY)"
# A shared prefix may have its server running already.
timeout 60 wineserver -p || true
timeout 300 wineboot -i >/dev/null 2>&1
# A first start of a large program under a loaded machine can take longer
# than Wine's default 10 s for the service to connect; the SCM reads this
# value when it starts, so Wine is restarted once.
timeout 60 wine reg add 'HKLM\System\CurrentControlSet\Control' /v ServicesPipeTimeout \
  /t REG_SZ /d 60000 /f >/dev/null 2>&1
timeout 60 wineserver -k || true
timeout 60 wineserver -w || true
timeout 60 wineserver -p
timeout 120 wine cmd /c exit >/dev/null 2>&1 || true
# While the SCM is still starting the prefix's own services it refuses
# other starts with 1055; wait until it takes one.
for i in $(seq 1 60); do
  arranque=$(WINEDEBUG=err+sc timeout 60 wine sc start RpcSs 2>&1 || true)
  case "$arranque" in
    *"service 1055"*) sleep 1 ;;
    *) break ;;
  esac
done

instalador=$(bash "$raiz/installer/construir.sh" "$compilado")
cp "$instalador" "$WINEPREFIX/drive_c/instalar OrvanServer.exe"
instalador_win='C:\instalar OrvanServer.exe'
version=$(basename "$instalador" | sed 's/^OrvanServer-\(.*\)-setup\.exe$/\1/')

programas_win='C:\Program Files\OrvanServer'
programas_unix="$WINEPREFIX/drive_c/Program Files/OrvanServer"
acceso="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/OrvanServer.lnk"
# The window's data folder (the user's ProgramData), and the service's
# (LocalSystem's ProgramData is C:\users\Public under Wine).
datos_unix="$WINEPREFIX/drive_c/ProgramData/OrvanServer"
datos_win='C:\ProgramData\OrvanServer'
datos_servicio_unix="$WINEPREFIX/drive_c/users/Public/OrvanServer"
datos_servicio_win='C:\users\Public\OrvanServer'
log_ventana="$datos_unix/orvanserver.log"
log_servicio="$datos_servicio_unix/orvanserver.log"
puerto_ventana=$(puerto_libre)
puerto_servicio=$(puerto_libre)

# Data that must outlive the programs: a marker, a database and settings.
mkdir -p "$datos_unix" "$datos_servicio_unix"
for carpeta in "$datos_unix" "$datos_servicio_unix"; do
  printf 'no borrar\r\n' >"$carpeta/marca.txt"
  sh "$raiz/scripts/crear_demo.sh" "$carpeta/kardex.db" >/dev/null
done
printf '[servidor]\r\nBaseDatos=%s\r\nPuerto=%s\r\nAutoIniciar=1\r\nBackupsActivo=0\r\n[ui]\r\nIdioma=es\r\n' \
  "$datos_win\\kardex.db" "$puerto_ventana" >"$datos_unix/orvanserver.ini"
printf '[servidor]\r\nBaseDatos=%s\r\nPuerto=%s\r\nBackupsActivo=0\r\n' \
  "$datos_servicio_win\\kardex.db" "$puerto_servicio" >"$datos_servicio_unix/orvanserver.ini"

echo "== Comprobaciones (instalador $(basename "$instalador"), puertos $puerto_ventana y $puerto_servicio)"

# --- Fresh install ---

instalar
if [ "$RC" = 0 ] && [ -f "$programas_unix/OrvanServer.exe" ] &&
  [ -f "$programas_unix/orvanservicio.exe" ] && [ -f "$programas_unix/sqlite3.dll" ] &&
  [ -f "$programas_unix/desinstalar.exe" ] &&
  cmp -s "$programas_unix/orvanservicio.exe" "$compilado/orvanservicio.exe" &&
  cmp -s "$programas_unix/OrvanServer.exe" "$compilado/OrvanServer.exe" &&
  cmp -s "$programas_unix/sqlite3.dll" "$compilado/sqlite3.dll"; then
  pasa "instalacion silenciosa: los tres programas y el desinstalador en Program Files"
else
  falla "instalacion silenciosa" "(rc $RC)" "$(cat "$trabajo/salida")" "$(ls -la "$programas_unix" 2>&1)"
fi
if [ -f "$acceso" ]; then pasa "acceso directo en el menu Inicio"; else
  falla "acceso directo en el menu Inicio" "$(find "$WINEPREFIX/drive_c" -name '*.lnk' 2>/dev/null)"; fi
if sin_servicio; then pasa "la instalacion no registra el servicio"; else
  falla "la instalacion no registra el servicio" "$(consulta_servicio)"; fi

entrada=$(entrada_desinstalar)
entrada_ok=1
for esperado in \
  'DisplayName=OrvanServer' "DisplayVersion=$version" \
  "UninstallString=\"$programas_win\\desinstalar.exe\"" \
  "QuietUninstallString=\"$programas_win\\desinstalar.exe\" /S" \
  "InstallLocation=$programas_win" "DisplayIcon=$programas_win\\OrvanServer.exe,0" \
  'NoModify=0x1' 'NoRepair=0x1'; do
  grep -qxF -- "$esperado" <<<"$entrada" || entrada_ok=0
done
grep -q '^EstimatedSize=0x[0-9a-f]*[1-9a-f]' <<<"$entrada" || entrada_ok=0
grep -q '^Publisher=' <<<"$entrada" && entrada_ok=0
if [ "$entrada_ok" = 1 ]; then pasa "entrada de Programas y caracteristicas (vista de 64 bits)"; else
  falla "entrada de Programas y caracteristicas" "$entrada"; fi

# --- The installed window ---

if abrir_ventana; then pasa "la ventana instalada arranca: OrvanServer iniciado en el log"; else
  falla "la ventana instalada arranca" "$(log_desde "$log_ventana" 0)"; fi
if esperar 60 responde "$puerto_ventana"; then pasa "la ventana sirve en su puerto (AutoIniciar)"; else
  falla "la ventana sirve en su puerto" "$(log_desde "$log_ventana" 0)"; fi
set +e
timeout 120 wine "$programas_win\\OrvanServer.exe" --salir >/dev/null 2>&1
rc_salir=$?
set -e
if [ "$rc_salir" = 0 ] && esperar 60 proceso_terminado "$ventana_pid" && no_responde "$puerto_ventana"; then
  pasa "OrvanServer.exe --salir cierra la ventana y su servidor, codigo 0"
  ventana_pid=""
else
  falla "OrvanServer.exe --salir" "(rc $rc_salir)" "$(log_desde "$log_ventana" 0)"
fi

# --- Installing again while the window runs ---

ventana_abierta=0
abrir_ventana && proceso_vivo "$ventana_pid" && ventana_abierta=1
# An older copy in place: the installer must write the file again (it keeps
# the build's time stamp, not this one).
touch -d '2000-01-01' "$programas_unix/OrvanServer.exe"
instalar
if [ "$RC" = 0 ] && [ "$ventana_abierta" = 1 ] && esperar 30 proceso_terminado "$ventana_pid" &&
  [ "$(date -r "$programas_unix/OrvanServer.exe" +%Y)" != 2000 ] &&
  cmp -s "$programas_unix/OrvanServer.exe" "$compilado/OrvanServer.exe"; then
  pasa "reinstalar con la ventana abierta: la ventana se cierra y el programa se reemplaza"
  ventana_pid=""
else
  falla "reinstalar con la ventana abierta" "(rc $RC)" "$(cat "$trabajo/salida")"
fi

# --- Installing again while the service runs ---

set +e
timeout 180 wine "$programas_win\\orvanservicio.exe" --install >"$trabajo/salida" 2>&1
set -e
if esperar 90 servicio_en_marcha && esperar 60 responde "$puerto_servicio"; then
  pasa "servicio instalado desde Program Files, en marcha y sirviendo"
else
  falla "servicio instalado desde Program Files" "$(tr -d '\r' <"$trabajo/salida")" \
    "$(consulta_servicio)" "$(log_desde "$log_servicio" 0)"
fi
antes=$(lineas "$log_servicio")
instalar
if [ "$RC" = 0 ] && servicio_en_marcha && esperar 60 responde "$puerto_servicio" &&
  log_tiene "$log_servicio" "$antes" 'Servicio detenido' &&
  log_tiene "$log_servicio" "$antes" 'Modo servicio. Base de datos'; then
  pasa "reinstalar con el servicio en marcha: se detiene, se reemplazan los archivos y vuelve a arrancar"
else
  falla "reinstalar con el servicio en marcha" "(rc $RC)" "$(consulta_servicio)" \
    "$(log_desde "$log_servicio" "$antes")"
fi

# --- Uninstall, with the window open and the service running ---

ventana_abierta=0
abrir_ventana && proceso_vivo "$ventana_pid" && ventana_abierta=1
# The window saves its settings and both programs log as they stop, so the
# ini and the logs may change; nothing may go.
(cd "$WINEPREFIX/drive_c" && find ProgramData/OrvanServer users/Public/OrvanServer | sort) \
  >"$trabajo/datos_antes"
# The window's start-with-Windows entry (as its check box writes it), and
# another program's, which must stay.
clave_arranque='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
timeout 60 wine reg add "$clave_arranque" /v OrvanServer /t REG_SZ \
  /d "\"$programas_win\\OrvanServer.exe\" --tray" /f >/dev/null 2>&1
timeout 60 wine reg add "$clave_arranque" /v OtroPrograma /t REG_SZ /d 'C:\otro.exe' /f >/dev/null 2>&1
entradas_arranque() {
  timeout 60 wine reg query "$clave_arranque" 2>/dev/null | iconv -f CP437 -t UTF-8 | tr -d '\r' |
    sed -n 's/^ *\([A-Za-z]*\) *REG_[A-Z_]* *\(.*\)$/\1=\2/p' || true
}
arranque_antes=$(entradas_arranque)
# The uninstaller copies itself to a temporary folder, starts that copy and
# returns at once: the result is polled for.
set +e
timeout 120 wine "$programas_win\\desinstalar.exe" /S >"$trabajo/salida" 2>&1
RC=$?
set -e
programas_fuera() { [ ! -e "$programas_unix" ]; }
if [ "$RC" = 0 ] && esperar 180 programas_fuera; then
  pasa "desinstalacion silenciosa: la carpeta de los programas desaparece"
else
  falla "desinstalacion silenciosa" "(rc $RC)" "$(ls -la "$programas_unix" 2>&1)"
fi
if [ "$ventana_abierta" = 1 ] && esperar 30 proceso_terminado "$ventana_pid"; then
  pasa "la desinstalacion cierra la ventana"
  ventana_pid=""
else
  falla "la desinstalacion cierra la ventana"
fi
if sin_servicio && esperar 30 no_responde "$puerto_servicio"; then
  pasa "la desinstalacion quita el servicio y libera su puerto"
else
  falla "la desinstalacion quita el servicio" "$(consulta_servicio)"
fi
if [ ! -e "$acceso" ] && [ -z "$(entrada_desinstalar)" ]; then
  pasa "sin acceso directo ni entrada de Programas y caracteristicas"
else
  falla "sin acceso directo ni entrada" "$(ls -la "$acceso" 2>&1)" "$(entrada_desinstalar)"
fi
arranque_despues=$(entradas_arranque)
if grep -qxF "OrvanServer=\"$programas_win\\OrvanServer.exe\" --tray" <<<"$arranque_antes" &&
  ! grep -q '^OrvanServer=' <<<"$arranque_despues" &&
  grep -qxF 'OtroPrograma=C:\otro.exe' <<<"$arranque_despues"; then
  pasa "la desinstalacion quita el arranque con Windows de la ventana y deja los demas"
else
  falla "arranque con Windows" "antes:" "$arranque_antes" "despues:" "$arranque_despues"
fi
(cd "$WINEPREFIX/drive_c" && find ProgramData/OrvanServer users/Public/OrvanServer | sort) \
  >"$trabajo/datos_despues"
datos_ok=1
[ -n "$(comm -23 "$trabajo/datos_antes" "$trabajo/datos_despues")" ] && datos_ok=0
for carpeta in "$datos_unix" "$datos_servicio_unix"; do
  [ "$(cat "$carpeta/marca.txt" 2>/dev/null)" = "$(printf 'no borrar\r')" ] || datos_ok=0
  [ -s "$carpeta/orvanserver.log" ] || datos_ok=0
  [ "$(sqlite3 "$carpeta/kardex.db" 'PRAGMA integrity_check' 2>&1)" = ok ] || datos_ok=0
done
grep -q "^Puerto=$puerto_ventana" "$datos_unix/orvanserver.ini" || datos_ok=0
grep -q "^Puerto=$puerto_servicio" "$datos_servicio_unix/orvanserver.ini" || datos_ok=0
if [ "$datos_ok" = 1 ]; then
  pasa "las carpetas de datos se conservan: marca, ini, log y base"
else
  falla "las carpetas de datos se conservan" \
    "faltan: $(comm -23 "$trabajo/datos_antes" "$trabajo/datos_despues")" \
    "$(ls -la "$datos_unix" "$datos_servicio_unix" 2>&1)"
fi

echo "Resumen: $pasadas PASS, $fallidas FAIL"
[ "$fallidas" = 0 ]
