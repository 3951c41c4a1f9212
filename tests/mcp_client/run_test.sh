#!/usr/bin/env bash
# Runs the official MCP client SDK and the MCP Inspector CLI against a real
# orvanservicio on a fresh demo database: once without a token, once with
# one. Everything lives in a temporary folder; the server listens on a free
# loopback port and is stopped by its PID at the end.
# Usage: tests/mcp_client/run_test.sh <path-to-orvanservicio>
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)
raiz=$(cd "$aqui/../.." && pwd)
exe=$(realpath "${1:?usage: run_test.sh <orvanservicio>}")

if [ ! -f "$aqui/node_modules/@modelcontextprotocol/sdk/package.json" ] ||
   [ ! -f "$aqui/node_modules/@modelcontextprotocol/inspector/package.json" ]; then
  echo "FALLO: faltan los paquetes de Node; ejecute scripts/mcp_client_setup.sh (npm ci)" >&2
  exit 1
fi

tmp=$(mktemp -d)
pid=""
parar() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
  fi
}
trap 'parar; rm -rf "$tmp"' EXIT

bash "$raiz/scripts/crear_demo.sh" "$tmp/kardex.db" >/dev/null

arrancar() {
  local token=$1
  parar
  puerto=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
  mkdir -p "$tmp/OrvanServer"
  cat >"$tmp/OrvanServer/orvanserver.ini" <<INI
[servidor]
BaseDatos=$tmp/kardex.db
Puerto=$puerto
BackupsActivo=0
[mcp]
Activo=1
Token=$token
[seguridad]
Pass=clave_de_prueba
INI
  ProgramData="$tmp" "$exe" --headless >"$tmp/servidor.out" 2>&1 &
  pid=$!
  url="http://127.0.0.1:$puerto/mcp"
  for _ in $(seq 1 100); do
    if curl -s -o /dev/null --max-time 2 -X POST -H "Authorization: Bearer $token" \
        -d '{"id":1,"method":"ping"}' "$url"; then
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    sleep 0.1
  done
  echo "FALLO: el servidor no respondio en $url" >&2
  cat "$tmp/servidor.out" >&2
  exit 1
}

cd "$aqui"

echo "== SDK client, no token"
arrancar ""
MCP_URL="$url" MCP_TOKEN="" node --test cliente.test.mjs

echo "== MCP Inspector CLI, tools/list"
timeout 120 ./node_modules/.bin/mcp-inspector --cli "$url" --method tools/list >"$tmp/inspector.json"
node -e '
  const tools = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8")).tools;
  const names = tools.map((t) => t.name);
  console.log(names.join(", "));
  if (names.length !== 16) { console.error("FALLO: se esperaban 16 herramientas"); process.exit(1); }
' "$tmp/inspector.json"

echo "== SDK client, with a token"
arrancar "t0ken-de-prueba"
MCP_URL="$url" MCP_TOKEN="t0ken-de-prueba" node --test cliente.test.mjs
if grep -q "t0ken-de-prueba" "$tmp/OrvanServer/orvanserver.log"; then
  echo "FALLO: el token aparece en el log" >&2
  exit 1
fi
echo "mcp_client: all passed"
