#!/usr/bin/env bash
# Installs the Debian packages one use of the tree needs, by purpose, so a
# machine that only runs the bridge never pulls in Qt, Wine or Node:
#
#   bash scripts/bootstrap.sh run       build and run orvanservicio (scripts/run.sh)
#   bash scripts/bootstrap.sh test      run + the test suite: GoogleTest, Qt, locales,
#                                       Node and the MCP client's packages (scripts/test.sh)
#   bash scripts/bootstrap.sh fuzz      run + clang for the fuzz harnesses (fuzz/)
#   bash scripts/bootstrap.sh windows   test + mingw-w64, Wine, NSIS, Xvfb (scripts/windows.sh)
#   bash scripts/bootstrap.sh paquete   run + Qt for the window, lintian (scripts/paquete.sh)
#
# Several groups may be named at once; none means all of them. Idempotent
# and quiet when nothing is missing.
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)

# Building orvanservicio and the demo database (sqlite3's command line).
# libsqlite3-0 is what the program loads at run time.
PAQUETES_RUN=(
  build-essential cmake ninja-build ccache pkg-config
  libboost-dev nlohmann-json3-dev libsimpleini-dev zlib1g-dev libsystemd-dev
  libsqlite3-0 sqlite3
)
# Building the Qt window.
PAQUETES_QT=(qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev)
# The test suite: GoogleTest, the window under Qt's offscreen platform (its
# translations and fonts the layout is checked with), outside clients
# (Python, curl, unzip; Node comes with the MCP client below), dates under
# two zones, numbers under es_ES.
PAQUETES_TEST=(
  libgtest-dev libgmock-dev python3 curl unzip locales tzdata
  qt6-translations-l10n fonts-dejavu-core fonts-liberation2
)
# The libFuzzer harnesses, built with clang.
PAQUETES_FUZZ=(clang libclang-rt-14-dev)
# The Windows build (mingw-w64, posix threads; googletest's sources are
# built for Windows), its installer (NSIS) and its tests under Wine (a
# virtual display for the window). Installed with their recommended
# packages: Wine needs several of them at run time.
PAQUETES_WINDOWS=(
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest wine wine64 nsis xvfb
)
# The Debian packages: dpkg-shlibdeps reads the binaries' dependencies (it
# asks file(1) which files are programs), lintian checks the result.
PAQUETES_PAQUETE=(lintian file curl python3)

uso() {
  echo "uso: $0 [run|test|fuzz|windows|paquete]..." >&2
  exit 2
}

grupos=("$@")
if [ ${#grupos[@]} -eq 0 ]; then grupos=(run test fuzz windows paquete); fi
sin_recomendados=()
con_recomendados=()
locale_es=0
cliente_mcp=0
for grupo in "${grupos[@]}"; do
  case "$grupo" in
    run) sin_recomendados+=("${PAQUETES_RUN[@]}") ;;
    test)
      sin_recomendados+=("${PAQUETES_RUN[@]}" "${PAQUETES_QT[@]}" "${PAQUETES_TEST[@]}")
      locale_es=1
      cliente_mcp=1
      ;;
    fuzz) sin_recomendados+=("${PAQUETES_RUN[@]}" "${PAQUETES_FUZZ[@]}") ;;
    windows)
      sin_recomendados+=("${PAQUETES_RUN[@]}" "${PAQUETES_QT[@]}" "${PAQUETES_TEST[@]}")
      con_recomendados+=("${PAQUETES_WINDOWS[@]}")
      locale_es=1
      cliente_mcp=1
      ;;
    paquete) sin_recomendados+=("${PAQUETES_RUN[@]}" "${PAQUETES_QT[@]}" "${PAQUETES_PAQUETE[@]}") ;;
    *) uso ;;
  esac
done

# The packages of a list that are not installed yet, each once (one
# dpkg-query for the whole list: it keeps the no-op run short).
faltantes() {
  [ $# -gt 0 ] || return 0
  local instalados
  instalados=$(dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null |
    sed -n 's/ install ok installed$//p' || true)
  printf '%s\n' "$@" | sort -u | grep -vxF -f <(printf '%s\n' "$instalados") || true
}
mapfile -t faltan < <(faltantes "${sin_recomendados[@]}")
mapfile -t faltan_con < <(faltantes "${con_recomendados[@]}")

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
# apt-get's own chatter (debconf notes included) only when it fails.
apt_callado() {
  local registro
  registro=$(mktemp)
  if ! $SUDO env DEBIAN_FRONTEND=noninteractive apt-get "$@" >"$registro" 2>&1; then
    cat "$registro" >&2
    rm -f "$registro"
    return 1
  fi
  rm -f "$registro"
}

if [ ${#faltan[@]} -gt 0 ] || [ ${#faltan_con[@]} -gt 0 ]; then
  apt_callado update -qq
fi
if [ ${#faltan[@]} -gt 0 ]; then
  echo "bootstrap: installing ${faltan[*]}"
  apt_callado install -y -qq --no-install-recommends "${faltan[@]}"
fi
if [ ${#faltan_con[@]} -gt 0 ]; then
  echo "bootstrap: installing ${faltan_con[*]}"
  apt_callado install -y -qq "${faltan_con[@]}"
fi

# Number formats are tested under a Spanish locale as well as C.
if [ "$locale_es" -eq 1 ] && ! locale -a 2>/dev/null | grep -qi '^es_ES\.utf8$'; then
  echo "bootstrap: generating es_ES.UTF-8"
  if [ -f /etc/locale.gen ]; then
    $SUDO sed -i 's/^# *es_ES.UTF-8 UTF-8/es_ES.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^es_ES.UTF-8 UTF-8' /etc/locale.gen || echo 'es_ES.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
  else
    $SUDO localedef -i es_ES -f UTF-8 es_ES.UTF-8
  fi
fi

# Node (when no node and npm are on PATH) and the pinned packages of the MCP
# client conformance test; the Windows build fetches SQLite with npm too.
if [ "$cliente_mcp" -eq 1 ]; then
  bash "$aqui/mcp_client_setup.sh"
fi
