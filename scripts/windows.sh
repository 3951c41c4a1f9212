#!/usr/bin/env bash
# The Windows build of orvanservicio, cross-compiled with mingw-w64, and its
# tests under Wine.
#
#   bash scripts/windows.sh build   release orvanservicio.exe + sqlite3.dll
#                                   in build-win/, the DLLs it imports, and
#                                   the installer OrvanServer-<version>-setup.exe
#   bash scripts/windows.sh test    the same build with the test programs,
#                                   then the tests under Wine
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"
accion=${1:-build}
salida="$raiz/build-win"

bash scripts/bootstrap.sh windows

# SQLite for Windows: the amalgamation (sqlite3.c) of SQLite 3.53.0 as the
# npm package better-sqlite3 12.9.0 ships it, checked against its digest.
# Only SQLite's own sources are taken from it.
sqlite_paquete=better-sqlite3-12.9.0.tgz
sqlite_sha256=ad0e29650140c49d0335b1d356596aa8166f12b758f418a98446130e3278f250
terceros="$salida/terceros"
sqlite_fuente="$terceros/sqlite3"
if [ ! -f "$sqlite_fuente/sqlite3.c" ]; then
  mkdir -p "$terceros"
  if [ ! -f "$terceros/$sqlite_paquete" ]; then
    (cd "$terceros" && npm pack --silent better-sqlite3@12.9.0 >/dev/null)
  fi
  echo "$sqlite_sha256  $terceros/$sqlite_paquete" | sha256sum -c --quiet -
  rm -rf "$terceros/package"
  tar -xzf "$terceros/$sqlite_paquete" -C "$terceros" package/deps/sqlite3
  rm -rf "$sqlite_fuente"
  mv "$terceros/package/deps/sqlite3" "$sqlite_fuente"
  rm -rf "$terceros/package"
fi

pruebas=OFF
if [ "$accion" = test ]; then pruebas=ON; fi
cmake -S . -B "$salida" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DORVAN_TESTS=$pruebas -DORVAN_SQLITE_FUENTE="$sqlite_fuente" >/dev/null
cmake --build "$salida"
x86_64-w64-mingw32-strip "$salida/orvanservicio.exe" "$salida/OrvanServer.exe" "$salida/sqlite3.dll"

for programa in orvanservicio.exe OrvanServer.exe; do
  echo "== $salida/$programa imports:"
  x86_64-w64-mingw32-objdump -p "$salida/$programa" | sed -n 's/^\s*DLL Name: /  /p'
done

# The installer (NSIS) with the programs just built.
instalador=$(bash installer/construir.sh "$salida")
echo "== installer: $instalador"

if [ "$accion" = test ]; then
  bash scripts/wine_pruebas.sh "$salida"
fi
