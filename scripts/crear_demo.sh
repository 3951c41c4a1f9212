#!/bin/sh
# Builds the demo database (schema and data, in one transaction) with the
# sqlite3 command-line tool when the file does not exist yet.
# Usage: scripts/crear_demo.sh <ruta-kardex.db>
set -eu

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "Uso: $0 <ruta-kardex.db>" >&2
  exit 2
fi
destino=$1
if [ -e "$destino" ]; then
  exit 0
fi
if ! command -v sqlite3 >/dev/null 2>&1; then
  echo "Falta la herramienta sqlite3 (paquete sqlite3)." >&2
  exit 1
fi

demo=$(cd "$(dirname "$0")/../data/demo" && pwd)
carpeta=$(dirname "$destino")
mkdir -p "$carpeta"
# Build beside the target and move into place, so a failure leaves no
# half-filled database behind.
temporal=$(mktemp "$carpeta/.kardex-demo.XXXXXX")
trap 'rm -f "$temporal"' EXIT
rm -f "$temporal"
{
  echo ".bail on"
  echo "BEGIN;"
  cat "$demo/schema.sql" "$demo/datos.sql"
  echo "COMMIT;"
} | sqlite3 "$temporal"
mv "$temporal" "$destino"
trap - EXIT
echo "Base de demostracion creada: $destino"
