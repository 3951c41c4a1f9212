#!/usr/bin/env bash
# Tests of the Windows build under Wine, in a Wine prefix of its own:
#  1. the test programs built for Windows (CTest, through wine);
#  2. orvanservicio.exe --headless served to Linux clients: the bridge, the
#     MCP endpoint and the status page (tests/wine/puente_headless.py), then
#     the official MCP SDK client and Inspector (tests/mcp_client);
#  3. the Windows service under Wine's service manager
#     (scripts/wine_servicio.sh);
#  4. the window OrvanServer.exe, started and driven from outside, with the
#     service installed and removed from it (scripts/wine_ventana.sh);
#  5. the installer and uninstaller, silent, in this prefix
#     (scripts/wine_instalador.sh).
# Programs that open windows draw on a virtual X server (Xvfb) of this run.
# Usage: scripts/wine_pruebas.sh <windows build folder>
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: wine_pruebas.sh <windows build folder>}" && pwd)

WINEPREFIX=$(mktemp -d /tmp/orvan-wine.XXXXXX)
export WINEPREFIX WINEDEBUG=-all
# No Mono or Gecko installers in a test prefix.
export WINEDLLOVERRIDES="mscoree,mshtml="
# The display, before anything of Wine starts; Xvfb writes its number once
# it is ready.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$WINEPREFIX.pantalla" >/dev/null 2>&1 &
xvfb_pid=$!
fin() {
  wineserver -k 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$WINEPREFIX" "$WINEPREFIX.pantalla"
}
trap fin EXIT
for i in $(seq 1 100); do
  [ -s "$WINEPREFIX.pantalla" ] && break
  sleep 0.1
done
[ -s "$WINEPREFIX.pantalla" ] || { echo "Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(head -n 1 "$WINEPREFIX.pantalla")"
export DISPLAY

echo "== Wine prefix $WINEPREFIX (display $DISPLAY)"
# One wineserver for the whole run, so each program starts quickly; the
# prefix and Wine's own background services are started here with their
# output detached, or they would hold CTest's pipes open.
wineserver -p </dev/null >/dev/null 2>&1
timeout 300 wine cmd /c exit </dev/null >/dev/null 2>&1 || true

echo "== test programs under Wine"
ctest --test-dir "$build" --output-on-failure --no-tests=error

echo "== headless bridge"
timeout 600 python3 "$raiz/tests/wine/puente_headless.py" "$build"

echo "== MCP SDK client against the Windows build"
ORVAN_WIN_BUILD="$build" timeout 900 bash "$raiz/tests/mcp_client/run_test.sh" \
  "$raiz/scripts/wine_orvanservicio.sh"

echo "== Windows service"
bash "$raiz/scripts/wine_servicio.sh" "$build"

echo "== Windows window"
bash "$raiz/scripts/wine_ventana.sh" "$build"

echo "== Windows installer"
bash "$raiz/scripts/wine_instalador.sh" "$build"
echo "wine_pruebas: all passed"
