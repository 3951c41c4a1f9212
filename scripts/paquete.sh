#!/usr/bin/env bash
# The Debian packages, made with CPack from the release build (build-release/,
# the one scripts/run.sh uses, here with the Qt window as well):
#
#   bash scripts/paquete.sh
#
# builds what the release build still lacks (nothing when it is up to date;
# no tests), then leaves in build-release/paquetes/
#   orvanserver_<version>_<arch>.deb          orvanservicio, man page, README
#   orvanserver-ventana_<version>_<arch>.deb  the window, desktop entry, icon
# and prints their paths. scripts/ci_paquete.sh checks them (lintian, files,
# dependencies, a headless run of the unpacked program).
# ORVAN_WERROR=ON makes any compiler warning an error (CI).
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
cd "$raiz"

bash scripts/bootstrap.sh paquete
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVAN_TESTS=OFF -DORVAN_WINDOW=ON \
  ${ORVAN_WERROR:+-DORVAN_WERROR="$ORVAN_WERROR"} >/dev/null
cmake --build build-release
if [ ! -x build-release/OrvanServer ]; then
  echo "paquete: the window was not built (Qt 6 Widgets not found)" >&2
  exit 1
fi

salida="$raiz/build-release/paquetes"
rm -f "$salida"/*.deb
registro=$(mktemp)
trap 'rm -f "$registro"' EXIT
# CPack's progress only when it fails.
if ! (cd build-release && cpack -G DEB) >"$registro" 2>&1; then
  cat "$registro" >&2
  exit 1
fi
ls -1 "$salida"/*.deb
