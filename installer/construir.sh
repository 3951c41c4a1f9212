#!/usr/bin/env bash
# Builds the Windows installer (NSIS) from a Windows build folder that holds
# OrvanServer.exe, orvanservicio.exe and sqlite3.dll; the version is the
# project's. Writes <folder>/OrvanServer-<version>-setup.exe and prints its
# path on standard output.
#
#   bash installer/construir.sh <windows build folder>
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
  echo "Uso: $0 <carpeta de la compilacion para Windows>" >&2
  exit 2
fi
compilado=$(cd "$1" && pwd)
for archivo in OrvanServer.exe orvanservicio.exe sqlite3.dll; do
  if [ ! -f "$compilado/$archivo" ]; then
    echo "Falta $compilado/$archivo" >&2
    exit 1
  fi
done
command -v makensis >/dev/null || { echo "Falta makensis (paquete nsis)" >&2; exit 1; }

version=$(sed -n 's/^project(OrvanServer VERSION \([0-9.]*\).*/\1/p' "$raiz/CMakeLists.txt")
[ -n "$version" ] || { echo "No se encontro la version en CMakeLists.txt" >&2; exit 1; }
# Windows version resources want four numbers.
IFS=. read -r v1 v2 v3 v4 <<<"$version"
version4="${v1:-0}.${v2:-0}.${v3:-0}.${v4:-0}"

salida="$compilado/OrvanServer-$version-setup.exe"
makensis -V2 -INPUTCHARSET UTF8 -DCOMPILADO="$compilado" -DVERSION="$version" \
  -DVERSION4="$version4" -DSALIDA="$salida" "$raiz/installer/orvanserver.nsi" >&2
echo "$salida"
