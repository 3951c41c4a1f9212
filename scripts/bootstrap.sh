#!/usr/bin/env bash
# Installs the Debian packages the project builds, tests and runs with.
# Idempotent and quiet when nothing is missing.
set -euo pipefail

PAQUETES=(
  build-essential cmake ninja-build ccache pkg-config
  libboost-dev nlohmann-json3-dev libsimpleini-dev zlib1g-dev
  libsqlite3-0 libsystemd-dev libgtest-dev libgmock-dev
  sqlite3 python3 curl locales tzdata unzip
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl1-mesa-dev fonts-dejavu-core fonts-liberation2
  clang libclang-rt-14-dev
)
# The Windows build (mingw-w64, posix threads; googletest's sources are
# built for Windows), its installer (NSIS) and its tests under Wine (a
# virtual display for the window). Installed with their recommended
# packages: Wine needs several of them at run time.
PAQUETES_WINDOWS=(
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine wine64 nsis xvfb
)

instalado() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
faltan=()
for p in "${PAQUETES[@]}"; do instalado "$p" || faltan+=("$p"); done
faltan_windows=()
for p in "${PAQUETES_WINDOWS[@]}"; do instalado "$p" || faltan_windows+=("$p"); done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#faltan[@]} -gt 0 ] || [ ${#faltan_windows[@]} -gt 0 ]; then
  $SUDO apt-get update -qq
fi
if [ ${#faltan[@]} -gt 0 ]; then
  echo "bootstrap: installing ${faltan[*]}"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${faltan[@]}" >/dev/null
fi
if [ ${#faltan_windows[@]} -gt 0 ]; then
  echo "bootstrap: installing ${faltan_windows[*]}"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${faltan_windows[@]}" >/dev/null
fi

# Number formats are tested under a Spanish locale as well as C.
if ! locale -a 2>/dev/null | grep -qi '^es_ES\.utf8$'; then
  echo "bootstrap: generating es_ES.UTF-8"
  if [ -f /etc/locale.gen ]; then
    $SUDO sed -i 's/^# *es_ES.UTF-8 UTF-8/es_ES.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^es_ES.UTF-8 UTF-8' /etc/locale.gen || echo 'es_ES.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
  else
    $SUDO localedef -i es_ES -f UTF-8 es_ES.UTF-8
  fi
fi

# Node and the pinned packages of the MCP client conformance test.
bash "$(dirname "$0")/mcp_client_setup.sh"
