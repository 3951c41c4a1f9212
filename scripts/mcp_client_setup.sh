#!/usr/bin/env bash
# Installs Node and the pinned Node packages of the MCP client conformance
# test (tests/mcp_client: the official MCP client SDK and the MCP Inspector
# CLI, versions fixed by package-lock.json). Idempotent and quiet when
# everything is in place.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cliente="$raiz/tests/mcp_client"

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "mcp_client_setup: installing nodejs npm"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
fi

# npm ci only when the installed tree was not made from this lock file.
huella=$(sha256sum "$cliente/package-lock.json" | cut -d" " -f1)
marca="$cliente/node_modules/.orvan-lock-sha256"
if [ ! -f "$marca" ] || [ "$(cat "$marca")" != "$huella" ]; then
  echo "mcp_client_setup: npm ci in tests/mcp_client"
  (cd "$cliente" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error >/dev/null)
  echo "$huella" >"$marca"
fi
