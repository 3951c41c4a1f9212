#!/usr/bin/env bash
# The Windows service host (orvanservicio.exe --service, --install,
# --registrar, --uninstall) against Wine's real Service Control Manager, in a
# throw-away Wine prefix.
#
#   bash scripts/wine_servicio.sh <windows-build-folder>
#
# The folder must hold orvanservicio.exe and sqlite3.dll. The program is
# copied into a folder whose name has a space and an accent (the registered
# command line must quote it, and the path must survive UTF-8 conversions).
# Talks only to 127.0.0.1 on a free port. Prints PASS/FAIL per check and
# exits non-zero when any check fails.
set -euo pipefail

if [ $# -ne 1 ] || [ ! -f "$1/orvanservicio.exe" ] || [ ! -f "$1/sqlite3.dll" ]; then
  echo "Uso: $0 <carpeta con orvanservicio.exe y sqlite3.dll>" >&2
  exit 2
fi
compilado=$(cd "$1" && pwd)
raiz=$(cd "$(dirname "$0")/.." && pwd)
for programa in wine wineserver wineboot curl sqlite3 python3 timeout iconv; do
  command -v "$programa" >/dev/null || { echo "Falta $programa" >&2; exit 2; }
done

export LC_ALL=C.UTF-8
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" # no Mono/Gecko prompts while the prefix is made
export ORVAN_PAUSA_MS=0
# The host's value would leak into Wine's environment and move the data folder.
unset ProgramData

WINEPREFIX=$(mktemp -d /tmp/orvan-wine.XXXXXX)
export WINEPREFIX
trabajo="$WINEPREFIX/.prueba"
mkdir -p "$trabajo"

terminar() {
  # Ends every process of this prefix only (the service included).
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

# Runs a Windows program; SALIDA gets its standard output without CRs, RC
# its exit code (124 when it timed out).
correr() {
  set +e
  timeout 180 wine "$@" >"$trabajo/salida" 2>"$trabajo/errores"
  RC=$?
  set -e
  SALIDA=$(tr -d '\r' <"$trabajo/salida")
}

# Compares the whole console output and the exit code of the last run.
comprobar_salida() {
  local nombre=$1 esperado=$2 rc=$3
  if [ "$SALIDA" = "$esperado" ] && [ "$RC" = "$rc" ]; then
    pasa "$nombre"
  else
    falla "$nombre" "esperado (rc $rc):" "$esperado" "obtenido (rc $RC):" "$SALIDA"
  fi
}

consulta() { timeout 60 wine sc query OrvanServer 2>/dev/null | tr -d '\r' || true; }
estado() { consulta | sed -n 's/^ *STATE *: *\([0-9]*\).*/\1/p'; }
codigo_salida() { consulta | sed -n 's/^ *WIN32_EXIT_CODE *: *\([0-9]*\).*/\1/p'; }

# Waits up to 90 s for the service state (1 STOPPED, 4 RUNNING).
esperar_estado() {
  local buscado=$1 i
  for i in $(seq 1 90); do
    [ "$(estado)" = "$buscado" ] && return 0
    sleep 1
  done
  return 1
}

http_estado() {
  curl -s -m 10 -o /dev/null -w '%{http_code}' "http://127.0.0.1:$puerto/" || true
}

# Log lines added since `desde` lines, without the time stamp.
log_desde() {
  local desde=$1
  [ -f "$log_servicio" ] || return 0
  tail -n +"$((desde + 1))" "$log_servicio" | tr -d '\r' | sed 's/^\[[^]]*\] //'
}
lineas_log() { if [ -f "$log_servicio" ]; then wc -l <"$log_servicio"; else echo 0; fi; }

# Whether the log has the line `texto` after line `desde`. (Read whole
# before grep: an early exit of grep -q would break the pipe.)
log_tiene() { grep -qxF -- "$2" <<<"$(log_desde "$1")"; }

# Waits up to 30 s until the log has `texto` after line `desde`.
esperar_log() {
  local desde=$1 texto=$2 i
  for i in $(seq 1 30); do
    log_tiene "$desde" "$texto" && return 0
    sleep 1
  done
  return 1
}

# Line number of the first log line equal to `texto` after line `desde`;
# empty when there is none.
posicion() {
  local lineas
  lineas=$(grep -nxF -- "$2" <<<"$(log_desde "$1")" || true)
  printf '%s\n' "${lineas%%:*}" | sed -n 1p
}

echo "== Preparando el prefijo de Wine $WINEPREFIX"
timeout 60 wineserver -p
timeout 300 wineboot -i >/dev/null 2>&1
# A first start of a large program under a loaded machine can take longer
# than Wine's default 10 s for the service to connect; the SCM reads this
# value when it starts, so the server is restarted once.
timeout 60 wine reg add 'HKLM\System\CurrentControlSet\Control' /v ServicesPipeTimeout \
  /t REG_SZ /d 60000 /f >/dev/null 2>&1
timeout 60 wineserver -k || true
timeout 60 wineserver -w || true
timeout 60 wineserver -p
timeout 120 wine cmd /c exit >/dev/null 2>&1 || true
# While the SCM is still starting the prefix's own services it refuses other
# starts with 1055; wait until it takes one (RpcSs runs on demand anyway).
for i in $(seq 1 60); do
  arranque=$(WINEDEBUG=err+sc timeout 60 wine sc start RpcSs 2>&1 || true)
  case "$arranque" in
    *"service 1055"*) sleep 1 ;;
    *) break ;;
  esac
done

carpeta_unix="$WINEPREFIX/drive_c/Orván Servicio"
carpeta_win='C:\Orván Servicio'
mkdir -p "$carpeta_unix"
cp "$compilado/orvanservicio.exe" "$compilado/sqlite3.dll" "$carpeta_unix/"
programa="$carpeta_win\\orvanservicio.exe"
comando="\"$programa\" --service"
registro_instalador='Registro: C:\ProgramData\OrvanServer\orvanserver.log'
puerto=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
log_servicio=""

echo "== Comprobaciones (puerto $puerto)"

# --service typed in a console: not started by the SCM.
correr "$programa" --service
comprobar_salida "--service desde la consola: las dos lineas con Error: 1063, codigo 1" \
  "$(printf '%s\n' 'Este parametro solo funciona cuando lo arranca el Administrador de servicios.' \
    'Error: 1063')" 1

# A copy under another name in a folder without orvanservicio.exe.
mkdir -p "$WINEPREFIX/drive_c/Otra Carpeta"
cp "$compilado/orvanservicio.exe" "$WINEPREFIX/drive_c/Otra Carpeta/copia.exe"
correr 'C:\Otra Carpeta\copia.exe' --install
comprobar_salida "--install sin orvanservicio.exe en su carpeta: No se encontro, codigo 1" \
  'No se encontro C:\Otra Carpeta\orvanservicio.exe' 1

# --registrar on a fresh system: registered with automatic start, not started.
correr "$programa" --registrar
comprobar_salida "--registrar: registrado sin iniciar" \
  "$(printf '%s\n' 'Servicio registrado con arranque automatico (sin iniciarlo).' \
    "$registro_instalador")" 0
if [ "$(estado)" = 1 ]; then pasa "--registrar: el SCM lo muestra STOPPED"; else
  falla "--registrar: el SCM lo muestra STOPPED" "$(consulta)"; fi
# reg.exe writes to a pipe in the OEM code page (437 for the C locale).
timeout 60 wine reg query 'HKLM\System\CurrentControlSet\Services\OrvanServer' 2>/dev/null |
  iconv -f CP437 -t UTF-8 | tr -d '\r' | sed -n 's/^ *\([A-Za-z]*\) *REG_[A-Z_]* *\(.*\)$/\1=\2/p' >"$trabajo/registro"
registro_ok=1
for esperado in \
  "ImagePath=$comando" \
  'DisplayName=OrvanServer (puente SQLite para KardexOrvan)' \
  'Description=Servidor HTTP local que emula proxy.php sobre kardex.db (KardexOrvan).' \
  'Type=0x10' 'Start=0x2' 'ErrorControl=0x1' 'ObjectName=LocalSystem'; do
  grep -qxF "$esperado" "$trabajo/registro" || registro_ok=0
done
if [ "$registro_ok" = 1 ]; then pasa "registro del servicio: ruta entre comillas, auto, LocalSystem, descripcion"
else falla "registro del servicio" "$(cat "$trabajo/registro")"; fi

# First start without any ini: tells where the service keeps its data (the
# folder LocalSystem resolves, which under Wine differs from the user's).
touch "$trabajo/marca"
sleep 1
timeout 120 wine sc start OrvanServer >/dev/null 2>&1 || true
for i in $(seq 1 60); do
  log_servicio=$(find "$WINEPREFIX/drive_c" -name orvanserver.log -newer "$trabajo/marca" 2>/dev/null |
    head -n 1 || true)
  [ -n "$log_servicio" ] && break
  sleep 1
done
if [ -z "$log_servicio" ]; then
  falla "el servicio arrancado por el SCM escribe su log" "$(consulta)"
  echo "Resumen: $pasadas PASS, $fallidas FAIL"
  exit 1
fi
datos_unix=$(dirname "$log_servicio")
datos_win="C:$(printf '%s' "${datos_unix#"$WINEPREFIX/drive_c"}" | tr '/' '\\')"
echo "INFO: carpeta de datos del servicio: $datos_win"
if esperar_log 0 'El servicio no pudo iniciar: No existe la base de datos: ' &&
  esperar_estado 1 && [ "$(codigo_salida)" = 1 ]; then
  pasa "sin base de datos configurada: log y STOPPED con WIN32_EXIT_CODE 1"
else
  falla "sin base de datos configurada" "$(consulta)" "$(log_desde 0)"
fi

# An ini naming a missing database; --install updates the stopped service
# and tries to start it.
falta="$datos_win\\no_existe.db"
printf '[servidor]\r\nBaseDatos=%s\r\nPuerto=%s\r\nBackupsActivo=0\r\n' "$falta" "$puerto" \
  >"$datos_unix/orvanserver.ini"
antes=$(lineas_log)
correr "$programa" --install
primera=$(printf '%s\n' "$SALIDA" | sed -n 1p)
arranque=$(printf '%s\n' "$SALIDA" | sed -n 2p)
if [ "$RC" = 0 ] && [ "$primera" = "El servicio ya estaba instalado; ruta actualizada a $comando" ] &&
  [ "$(printf '%s\n' "$SALIDA" | wc -l)" = 3 ] &&
  [ "$(printf '%s\n' "$SALIDA" | sed -n 3p)" = "$registro_instalador" ] &&
  { [ "$arranque" = 'Servicio instalado y en ejecucion.' ] ||
    [[ "$arranque" == 'Servicio instalado, pero no arranco (error '*'). Revise el log.' ]]; }; then
  pasa "--install con la base ausente: ruta actualizada (sin parada), codigo 0"
  echo "INFO: el arranque respondio: $arranque"
else
  falla "--install con la base ausente" "(rc $RC)" "$SALIDA"
fi
if esperar_log "$antes" "El servicio no pudo iniciar: No existe la base de datos: $falta" &&
  log_tiene "$antes" "No existe la base de datos: $falta" &&
  log_tiene "$antes" "Modo servicio. Base de datos: $falta  puerto: $puerto" &&
  esperar_estado 1 && [ "$(codigo_salida)" = 1 ]; then
  pasa "ini con base ausente: lineas del log y STOPPED con WIN32_EXIT_CODE 1"
else
  falla "ini con base ausente" "$(consulta)" "$(log_desde "$antes")"
fi

# --uninstall of a stopped service.
correr "$programa" --uninstall
comprobar_salida "--uninstall de un servicio detenido" 'Servicio detenido y eliminado.' 0

# The demo database and a good ini; a fresh --install creates and starts it.
sh "$raiz/scripts/crear_demo.sh" "$datos_unix/kardex.db" >/dev/null
printf '[servidor]\r\nBaseDatos=%s\r\nPuerto=%s\r\nBackupsActivo=0\r\n' \
  "$datos_win\\kardex.db" "$puerto" >"$datos_unix/orvanserver.ini"
antes=$(lineas_log)
correr "$programa" --install
comprobar_salida "--install nuevo: instalado y en ejecucion" \
  "$(printf '%s\n' 'Servicio instalado y en ejecucion.' "$registro_instalador")" 0
if esperar_estado 4; then pasa "el SCM lo muestra RUNNING"; else
  falla "el SCM lo muestra RUNNING" "$(consulta)" "$(log_desde "$antes")"; fi

# Requests served by the service.
codigo=""
for i in $(seq 1 30); do
  codigo=$(http_estado)
  [ "$codigo" = 200 ] && break
  sleep 1
done
if [ "$codigo" = 200 ]; then pasa "GET / (pagina de estado) responde 200"; else
  falla "GET / responde 200" "codigo: $codigo" "$(log_desde "$antes")"; fi
respuesta=$(curl -s -m 10 -w '\n%{http_code}' -X POST -H 'Content-Type: application/json' \
  --data '{"action":"ping"}' "http://127.0.0.1:$puerto/proxy" || true)
if [ "$respuesta" = "$(printf '%s\n%s' '{"success":"Pong"}' 200)" ]; then
  pasa "POST /proxy ping responde 200 {\"success\":\"Pong\"}"
else
  falla "POST /proxy ping" "$respuesta"
fi
if log_tiene "$antes" "Modo servicio. Base de datos: $datos_win\\kardex.db  puerto: $puerto"; then
  pasa "log: Modo servicio con la base y el puerto"
else
  falla "log: Modo servicio" "$(log_desde "$antes")"
fi

# Stop through the SCM.
antes=$(lineas_log)
timeout 120 wine sc stop OrvanServer >/dev/null 2>&1 || true
if esperar_estado 1 && [ "$(codigo_salida)" = 0 ]; then
  pasa "sc stop: STOPPED con WIN32_EXIT_CODE 0"
else
  falla "sc stop: STOPPED con WIN32_EXIT_CODE 0" "$(consulta)"
fi
esperar_log "$antes" 'Servicio detenido' || true
servidor=$(posicion "$antes" 'Servidor detenido')
servicio=$(posicion "$antes" 'Servicio detenido')
if [ -n "$servidor" ] && [ -n "$servicio" ] && [ "$servidor" -lt "$servicio" ]; then
  pasa "log: Servidor detenido y luego Servicio detenido"
else
  falla "log: Servidor detenido y luego Servicio detenido" "$(log_desde "$antes")"
fi
if [ "$(http_estado)" = 000 ]; then pasa "tras la parada el puerto ya no responde"; else
  falla "tras la parada el puerto ya no responde"; fi

# --install on a stopped installed service: path update, no stop, start.
correr "$programa" --install
comprobar_salida "--install con el servicio detenido: ruta actualizada y arrancado" \
  "$(printf '%s\n' "El servicio ya estaba instalado; ruta actualizada a $comando" \
    'Servicio instalado y en ejecucion.' "$registro_instalador")" 0
esperar_estado 4 || true

# --install while it runs: the running service is stopped and started again.
antes=$(lineas_log)
correr "$programa" --install
comprobar_salida "--install en ejecucion: ruta actualizada, detenido y arrancado de nuevo" \
  "$(printf '%s\n' "El servicio ya estaba instalado; ruta actualizada a $comando" \
    'Se detuvo el servicio para aplicar la nueva ruta.' 'Servicio instalado y en ejecucion.' \
    "$registro_instalador")" 0
codigo=""
if esperar_estado 4; then
  for i in $(seq 1 30); do
    codigo=$(http_estado)
    [ "$codigo" = 200 ] && break
    sleep 1
  done
fi
if [ "$codigo" = 200 ] && log_tiene "$antes" 'Servicio detenido'; then
  pasa "tras la actualizacion: detenido en orden, RUNNING y sirviendo otra vez"
else
  falla "tras la actualizacion" "$(consulta)" "codigo: $codigo" "$(log_desde "$antes")"
fi

# --uninstall while it runs.
antes=$(lineas_log)
correr "$programa" --uninstall
comprobar_salida "--uninstall en ejecucion: detenido y eliminado" 'Servicio detenido y eliminado.' 0
if [ -z "$(estado)" ] && log_tiene "$antes" 'Servicio detenido' &&
  [ "$(http_estado)" = 000 ]; then
  pasa "tras --uninstall: el SCM no lo conoce, se detuvo en orden y el puerto quedo libre"
else
  falla "tras --uninstall" "$(consulta)" "$(log_desde "$antes")"
fi

correr "$programa" --uninstall
comprobar_salida "--uninstall sin servicio: no esta instalado, codigo 0" \
  'El servicio no esta instalado.' 0

echo "Resumen: $pasadas PASS, $fallidas FAIL"
[ "$fallidas" = 0 ]
